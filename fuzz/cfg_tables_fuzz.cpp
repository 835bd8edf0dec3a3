// The cfg text files read at start-up: the key table of "cfg\init.ini" (with the per-user folder its
// "UserDataDirectory" names, which must stay below the application-data folder) and the gallery, scene-replay,
// music-room and voice-type tables, each queried the way the menus query them. The input holds the five
// files in that order, separated by NUL bytes; an empty part leaves its file out.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "adventure/config_data.h"
#include "base/appframe/initializer_script.h"
#include "base/auxiliary/path_functions.h"
#include "base/auxiliary/string_functions.h"
#include "fuzz/fuzz_game_folder.h"
#include "platform/win_shell.h"

using namespace VuskGameSDK4th;
using GameLibrary::CConfigData;

namespace {

const char* const kFiles[] = {"cfg/init.ini", "cfg/cg_view.ini", "cfg/play_view.ini", "cfg/sound_view.ini",
                              "cfg/voice_type.ini"};

// The data folder must be the application-data folder, a backslash and a name none of whose parts is "..";
// a trail byte 0x5C is part of its character, never a separator.
void CheckDataFolder(const std::string& value) {
  const std::string base = Base::Auxiliary::CollapseBackslashes(
      Base::Auxiliary::GetSpecialFolderPath(CSIDL_APPDATA) + "\\");
  const std::string folder = Base::Auxiliary::GetUserDataDirectory(value);
  if (folder.compare(0, base.size(), base) != 0 || folder.size() == base.size()) {
    std::fprintf(stderr, "data folder %s is not below %s\n", folder.c_str(), base.c_str());
    __builtin_trap();
  }
  std::string part;
  for (size_t i = base.size(); i <= folder.size(); ++i) {
    const unsigned char c = i < folder.size() ? static_cast<unsigned char>(folder[i]) : '\\';
    if (c == '\\' || c == '/') {
      if (part == ".." || (i == base.size() && part.empty() && i < folder.size())) {
        std::fprintf(stderr, "data folder %s leaves %s\n", folder.c_str(), base.c_str());
        __builtin_trap();
      }
      part.clear();
    } else if (Base::Auxiliary::IsSJISLeadByte(c) && i + 1 < folder.size()) {
      part.push_back(static_cast<char>(c));
      part.push_back(folder[++i]);
    } else {
      part.push_back(static_cast<char>(c));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzzfile::KeepArtifactsInStartFolder(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzzfile::InGameFolder folder("cfg_tables_fuzz");
  const std::vector<std::string> parts = fuzzfile::Split(data, size, std::size(kFiles));
  for (size_t i = 0; i < parts.size(); ++i) {
    if (parts[i].empty())
      std::remove(kFiles[i]);
    else if (!fuzzfile::WriteText(kFiles[i], parts[i]))
      return 0;
  }

  Base::AppFrame::CInitializerScript init;
  init.Load("cfg\\init.ini");
  for (const char* key : {"WindowWidth", "WindowHeight", "FPS", "AppName", "DebugMode", "WindowTitle"}) {
    init.GetString(key);
    init.GetInt(key);
    init.GetFloat(key);
  }
  CheckDataFolder(init.GetString("UserDataDirectory"));

  CConfigData config(init);
  config.Reset();
  const int pages = config.GetCgPageCount();
  for (int page = -1; page <= pages && page < 64; ++page) {
    const int count = config.GetCgCountInPage(page);
    for (int n = -1; n <= count && n < 64; ++n) config.GetCgEntry(page, n);
    config.GetPlayViewCountInPage(page);
  }
  for (const auto& entry : config.GetCgTable())
    for (const auto& item : entry.m_Items) {
      config.SetCgSeen(item.m_Picture);
      config.SetCgSeen(item.m_UnlockName);
    }
  for (int i = -1; i <= config.GetSoundViewCount(); ++i) {
    config.SetSoundHeard(config.GetSoundViewName(i));
    config.GetSoundViewImage(i);
  }
  config.IsSoundViewAllLocked();
  for (const auto& type : config.GetVoiceTypeTable())
    for (const std::string& prefix : type.m_Prefixes) {
      config.GetVoiceType(prefix);
      config.GetVoiceType("voice\\" + prefix + "01");
    }
  return 0;
}

// The settings record ("cfg.sav") and the already-read record ("read.sav"): forged contents, and forged
// files through the whole load.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "adventure/config_data.h"
#include "adventure/record_archive.h"
#include "fuzz/fuzz_file.h"

using namespace VuskGameSDK4th::GameLibrary;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static CConfigData* config = new CConfigData;
  if (size == 0) return 0;
  if (data[0] & 1) {
    static const std::string path = fuzzfile::ProcessPath("adv_settings_load_fuzz", ".sav");
    static const std::string aside = path + ".damaged";
    static const bool cleaned = [] {
      std::atexit([] {
        std::remove(path.c_str());
        std::remove(aside.c_str());
      });
      return true;
    }();
    (void)cleaned;
    if (!fuzzfile::Write(path, data + 1, size - 1)) return 0;
    config->LoadFrom(path, path);
    // A file that does not load is kept aside under the first free name: removed, so that every input finds the
    // folder as the first did (else each later input probes a longer row of names, and the row fills).
    std::remove(aside.c_str());
    return 0;
  }
  for (int pass = 0; pass < 2; ++pass) {
    CRecordArchive archive(true);
    archive.SerializeBytes(const_cast<uint8_t*>(data + 1), static_cast<uint32_t>(size - 1));
    archive.SetStoring(false);
    if (pass == 0) {
      config->Serialize(archive);
      if (archive.IsDamaged()) config->Reset();
    } else {
      config->GetReadChecker().Load(archive);
      const auto scripts = config->GetReadChecker().GetScripts();
      for (const auto& script : scripts)
        for (const auto& range : script.m_Ranges) {
          config->GetReadChecker().SetRead(script.m_Name, range.m_First, false);
          config->GetReadChecker().SetRead(script.m_Name, range.m_Last + 1, true);
        }
    }
  }
  return 0;
}

// Loading a compiled adventure script of 10,000 commands and a full save record, each against a plain read
// of the same file's bytes (and, for the packed save, against reading and unpacking it alone).

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/file/file_impl.h"
#include "adventure/game_data.h"
#include "adventure/script_command_control.h"
#include "base/file/archive.h"
#include "tools/adv_script.h"

using namespace VuskGameSDK4th::GameLibrary;

namespace {

const std::filesystem::path& Folder() {
  static const std::filesystem::path folder = [] {
    auto path = std::filesystem::temp_directory_path() / ("adventure_load_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(path);
    // The engine reads only inside its data folder: the fixtures' folder stands for the game's.
    VuskGameSDK4th::Base::File::SetDataRoot(path.string());
    return path;
  }();
  return folder;
}

// A chapter-like script: messages with speaker, text and voice, waits and picture loads, linked in order.
const std::string& ScriptPath() {
  static const std::string path = [] {
    std::vector<advscript::Record> records;
    for (uint32_t n = 0; n < 10000; ++n) {
      advscript::Record r;
      r.id = n + 1;
      r.next = n + 1 < 10000 ? n + 2 : 0;
      r.code = n % 3 == 0 ? 5 : n % 3 == 1 ? 2 : 10;
      r.args[0] = static_cast<int32_t>(n);
      if (r.code == 5) {
        r.strings[0] = "speaker";
        r.strings[1] = "A line of the story, about as long as one in a real chapter " + std::to_string(n);
        r.strings[2] = "voice" + std::to_string(n);
      } else if (r.code == 10) {
        r.strings[0] = "bg\\" + std::to_string(n % 50) + ".bmp";
      }
      records.push_back(r);
    }
    const auto bytes = advscript::WriteScript(records);
    FILE* f = std::fopen((Folder() / "script.txt").c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    // A script is named from the game folder, which the program runs in (a name outside it is refused).
    return std::string("script.txt");
  }();
  return path;
}

// Every store filled, a screen of layers, a full backlog and every sound channel in use.
const std::string& SavePath() {
  static const std::string path = [] {
    CGameData data;
    for (int i = 0; i < CGameData::kSenarioStrings; ++i) data.SetLocalSenarioString(i, "senario " + std::to_string(i));
    for (int i = 0; i < CGameData::kSystemStrings; ++i) data.SetLocalSystemString(i, "system " + std::to_string(i));
    for (int i = 0; i < CGameData::kSenarioData; ++i) data.SetLocalSenarioData(i, i * 7);
    for (int i = 0; i < CGameData::kSystemData; ++i) data.SetLocalSystemData(i, i * 13);
    TalkManagerData& talk = data.GetTalkManagerData();
    for (int n = 0; n < 20; ++n) {
      GraphicsData layer;
      layer.m_bUse = true;
      layer.m_Id = n * 100;
      layer.m_FileName = "cg\\layer" + std::to_string(n) + ".bmp";
      talk.m_CgImage.m_Layers.push_back(layer);
    }
    for (int n = 0; n < 60; ++n) {
      MSG_INFO message;
      message.m_Name = "speaker";
      message.m_Text = "A line of the backlog " + std::to_string(n);
      message.m_Voice = "voice\\v" + std::to_string(n) + ".ogg";
      talk.m_Message.m_Log.push_back(message);
    }
    for (auto& group : talk.m_Sound.m_Sound)
      for (SOUND_DATA& channel : group) channel.m_FileName = "bgm\\track.ogg";
    const std::string file = (Folder() / "save001.sav").string();
    data.SaveFile(file.c_str());
    return file;
  }();
  return path;
}

std::vector<char> ReadWhole(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  std::vector<char> bytes(std::filesystem::file_size(path));
  if (f != nullptr) {
    const size_t got = std::fread(bytes.data(), 1, bytes.size(), f);
    bytes.resize(got);
    std::fclose(f);
  }
  return bytes;
}

void BM_ScriptPlainRead(benchmark::State& state) {
  const std::string& path = ScriptPath();
  for (auto _ : state) benchmark::DoNotOptimize(ReadWhole(path));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(path)));
}

void BM_ScriptLoad(benchmark::State& state) {
  const std::string& path = ScriptPath();
  CScriptCommandControl control(nullptr);
  for (auto _ : state) {
    if (!control.Load(path)) state.SkipWithError("the script did not load");
    benchmark::DoNotOptimize(control.GetCommandCount());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(path)));
}

void BM_SavePlainRead(benchmark::State& state) {
  const std::string& path = SavePath();
  for (auto _ : state) benchmark::DoNotOptimize(ReadWhole(path));
}

void BM_SaveUnpackOnly(benchmark::State& state) {
  const std::string& path = SavePath();
  for (auto _ : state) {
    VuskGameSDK4th::Base::File::CArchive archive(false);
    if (!archive.Load(path.c_str())) state.SkipWithError("the save did not unpack");
    benchmark::DoNotOptimize(archive.GetBuffer().data());
  }
}

void BM_SaveLoad(benchmark::State& state) {
  const std::string& path = SavePath();
  CGameData data;
  for (auto _ : state) {
    if (!data.LoadFile(path.c_str())) state.SkipWithError("the save did not load");
    benchmark::DoNotOptimize(data.m_bExists);
  }
}

BENCHMARK(BM_ScriptPlainRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SavePlainRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveUnpackOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveLoad)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(Folder());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::current_path(previous);
  std::error_code ignored;
  std::filesystem::remove_all(Folder(), ignored);
  return 0;
}

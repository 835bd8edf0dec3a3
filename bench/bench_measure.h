#pragma once
// What the benchmarks measure beside the library's own timers: the wall clock and the process's processor
// time in milliseconds, and its peak memory. (<chrono> cannot be compiled with the engine's Shift-JIS
// execution text: its unit names use a micro sign.)

#include <benchmark/benchmark.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

namespace benchmeasure {

inline double NowMs() {
  std::timespec now{};
  std::timespec_get(&now, TIME_UTC);
  return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

/// Processor time of every thread of the process.
inline double ProcessCpuMs() {
  std::timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

/// The peak resident memory of the program so far, in MiB (0 where the system does not tell).
inline double PeakMib() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "VmHWM:") {
      double kib = 0;
      status >> kib;
      return kib / 1024.0;
    }
    std::getline(status, key);
  }
  return 0;
}

/// A benchmark program's whole run, for programs that write a data folder as they go: the folder (empty
/// when nothing made it) is removed once every benchmark has run, from outside it.
inline int RunThenRemove(int argc, char** argv, const std::filesystem::path& folder) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (!folder.empty()) {
    std::error_code ignored;
    std::filesystem::current_path(std::filesystem::temp_directory_path(), ignored);
    std::filesystem::remove_all(folder, ignored);
  }
  return 0;
}

}  // namespace benchmeasure

#pragma once
// A sound that plays nothing and writes each call into a shared trace, one line per call prefixed with the
// sound's number; a test decides when a sound stops playing. A manager opens its sounds on its loader thread,
// so the trace is written under a lock.

#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "adventure/talk_sound_factory.h"

namespace adventuretest {

/// Held by whoever writes or takes a trace.
inline std::mutex& FakeSoundTraceLock() {
  static std::mutex lock;
  return lock;
}

class FakeSound : public VuskGameSDK4th::Base::Sound::CSoundEx {
 public:
  FakeSound(std::vector<std::string>* trace, int number) : CSoundEx(nullptr, nullptr), m_trace(trace), m_number(number) {}
  ~FakeSound() override = default;

  bool Open(const char* name) override {
    m_file = name;
    m_playing = false;
    return Log("Open", name);
  }
  void Close() override {
    m_file.clear();
    m_playing = false;
    Log("Close");
  }
  bool Play(bool loop, double start) override {
    m_playing = true;
    return Log("Play", loop, start);
  }
  bool Stop() override {
    m_playing = false;
    return Log("Stop");
  }
  bool PlayRepeat(int count, double start) override {
    m_playing = true;
    return Log("PlayRepeat", count, start);
  }
  bool FadeIn(int count, int ms, double start) override {
    m_playing = true;
    return Log("FadeIn", count, ms, start);
  }
  bool FadeOut(int ms) override { return Log("FadeOut", ms); }
  bool FadeVolume(int level, int ms) override { return Log("FadeVolume", level, ms); }
  bool FadePan(int level, int ms) override { return Log("FadePan", level, ms); }
  bool SetVolumeLevel(int level) override { return Log("SetVolumeLevel", level); }
  bool SetPanLevel(int level) override { return Log("SetPanLevel", level); }
  bool IsPlay() override { return m_playing; }
  double GetCurrentPos() override { return position; }

  /// The sound reaches its end.
  void End() { m_playing = false; }
  const std::string& File() const { return m_file; }

  double position = 0.0;

 private:
  template <class... Values>
  bool Log(const char* what, const Values&... values) {
    std::ostringstream line;
    line << '#' << m_number << ' ' << what;
    ((line << ' ' << values), ...);
    std::lock_guard<std::mutex> hold(FakeSoundTraceLock());
    m_trace->push_back(line.str());
    return true;
  }

  std::vector<std::string>* m_trace;
  int m_number;
  std::string m_file;
  bool m_playing = false;
};

/// Makes numbered fake sounds that write into one trace and stay reachable through `made`.
struct FakeSounds {
  std::vector<std::string> trace;
  std::vector<FakeSound*> made;

  VuskGameSDK4th::GameLibrary::SoundFactory Factory() {
    return [this] {
      auto sound = std::make_unique<FakeSound>(&trace, static_cast<int>(made.size()));
      made.push_back(sound.get());
      return std::unique_ptr<VuskGameSDK4th::Base::Sound::CSoundEx>(std::move(sound));
    };
  }
  /// The calls since the last Take.
  std::vector<std::string> Take() {
    std::vector<std::string> calls;
    std::lock_guard<std::mutex> hold(FakeSoundTraceLock());
    calls.swap(trace);
    return calls;
  }
};

}  // namespace adventuretest

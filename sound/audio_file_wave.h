#pragma once
// RIFF WAVE PCM. The layout read is the simple one the game's files have: "RIFF" at 0, the 16 format
// bytes at 20 (the "fmt " chunk right after "WAVE"), and a "data" tag found in 4-byte steps from 36.

#include <memory>
#include <string>

#include "sound/audio_file.h"
#include "sound/sound_file.h"

namespace VuskGameSDK4th::Base::Sound {

class CAudioFileWAVE : public IAudioFile {
 public:
  CAudioFileWAVE() = default;
  ~CAudioFileWAVE() override;
  CAudioFileWAVE(const CAudioFileWAVE&) = delete;
  CAudioFileWAVE& operator=(const CAudioFileWAVE&) = delete;

  bool Open(const char* name) override;
  void Close() override;
  double GetLength() override;
  const WAVEFORMATEX* GetFormat() override;
  double GetCurrentPos() override;
  bool SetCurrentPos(double seconds) override;
  uint32_t Read(void* buffer, uint32_t bytes, bool loop, bool& end) override;
  uint32_t GetFileSize() override;
  bool IsOpen() override;
  int GetType() override { return kTypeWave; }
  std::string GetOpenFailure() override { return m_OpenFailure; }

 private:
  /// Closes with `why` as the open's failure; false.
  bool _Refuse(const char* why);
  /// Null once the data is found, else why it is not.
  const char* _FindData();
  uint32_t _Position();

  std::unique_ptr<ISoundFile> m_File;
  WAVEFORMATEX m_Format{};
  uint32_t m_DataSize = 0;
  uint32_t m_DataStart = 0;
  std::string m_OpenFailure;
};

}  // namespace VuskGameSDK4th::Base::Sound

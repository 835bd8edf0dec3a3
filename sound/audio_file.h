#pragma once
// A sound file handed out as 16-bit (or the WAVE's own) PCM with its format, length and position in
// seconds. The decoder is chosen by the extension: ".ogg" is Ogg Vorbis, anything else RIFF WAVE.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/dsound.h"

namespace VuskGameSDK4th::Base::Sound {

class IAudioFile {
 public:
  static constexpr int kTypeWave = 1;
  static constexpr int kTypeOgg = 2;

  virtual bool Open(const char* name) = 0;
  virtual void Close() = 0;
  virtual double GetLength() = 0;
  /// Null while closed.
  virtual const WAVEFORMATEX* GetFormat() = 0;
  virtual double GetCurrentPos() = 0;
  virtual bool SetCurrentPos(double seconds) = 0;
  /// Bytes actually written to `buffer`. Reaching the end of the sound goes on from its start when
  /// `loop`, else stops there with `end` set (the next read starts from the beginning). A sound that
  /// gives no bytes at all from its start also ends the read, looping or not.
  virtual uint32_t Read(void* buffer, uint32_t bytes, bool loop, bool& end) = 0;
  virtual uint32_t GetFileSize() = 0;
  virtual bool IsOpen() = 0;
  virtual int GetType() = 0;
  virtual ~IAudioFile() = default;
  /// Why the last Open gave false, in words for the run log: the file is not there, or what its bytes lack
  /// to be a sound this reader plays. Empty after an Open that succeeded; Close leaves it.
  virtual std::string GetOpenFailure() = 0;
};

class CAudioFile : public IAudioFile {
 public:
  CAudioFile() = default;
  ~CAudioFile() override;
  CAudioFile(const CAudioFile&) = delete;
  CAudioFile& operator=(const CAudioFile&) = delete;

  bool Open(const char* name) override;
  /// Closes this file and takes over `other`'s decoder as it stands (open or not, at its position);
  /// `other` is left closed. Saves reading and decoding the same file a second time.
  void TakeOver(CAudioFile& other);
  void Close() override;
  double GetLength() override;
  const WAVEFORMATEX* GetFormat() override;
  double GetCurrentPos() override;
  bool SetCurrentPos(double seconds) override;
  uint32_t Read(void* buffer, uint32_t bytes, bool loop, bool& end) override;
  uint32_t GetFileSize() override;
  bool IsOpen() override;
  int GetType() override;
  std::string GetOpenFailure() override { return m_OpenFailure; }

 private:
  std::unique_ptr<IAudioFile> m_Decoder;
  std::string m_OpenFailure;
};

}  // namespace VuskGameSDK4th::Base::Sound

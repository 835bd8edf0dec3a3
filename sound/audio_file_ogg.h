#pragma once
// Ogg Vorbis through vorbisfile, reading through the engine's files (so sounds may come from packs).
// Decoded as 16-bit signed little-endian PCM with the stream's own channels and rate.

#include <memory>
#include <string>

#include "sound/audio_file.h"
#include "sound/sound_file.h"

struct OggVorbis_File;

namespace VuskGameSDK4th::Base::Sound {

class CAudioFileOGG : public IAudioFile {
 public:
  CAudioFileOGG();
  ~CAudioFileOGG() override;
  CAudioFileOGG(const CAudioFileOGG&) = delete;
  CAudioFileOGG& operator=(const CAudioFileOGG&) = delete;

  /// Refuses a stream that cannot seek.
  bool Open(const char* name) override;
  void Close() override;
  double GetLength() override;
  const WAVEFORMATEX* GetFormat() override;
  double GetCurrentPos() override;
  bool SetCurrentPos(double seconds) override;
  uint32_t Read(void* buffer, uint32_t bytes, bool loop, bool& end) override;
  uint32_t GetFileSize() override;
  bool IsOpen() override;
  int GetType() override { return kTypeOgg; }
  std::string GetOpenFailure() override { return m_OpenFailure; }

  // The decoder's callbacks; `source` is this object.
  static size_t _ReadCallback(void* buffer, size_t size, size_t count, void* source);
  static int _SeekCallback(void* source, int64_t offset, int origin);
  static int _CloseCallback(void* source);
  static long _TellCallback(void* source);

 private:
  /// Closes with `why` as the open's failure; false.
  bool _Refuse(const char* why);

  std::unique_ptr<ISoundFile> m_File;
  std::unique_ptr<OggVorbis_File> m_Vorbis;
  bool m_Opened = false;  // the decoder state is live (ov_clear needed)
  // A seek failed inside the decoder: its state can no longer be trusted, so reads end and positions
  // read 0 until the file is opened again.
  bool m_Broken = false;
  // Nothing has been decoded since the decoder was opened or set back to the start: a seek to 0 would
  // change nothing and only build the decoder's tables again, so it is left out.
  bool m_AtStart = false;
  // The format block is packed; callers read its fields in place, so it keeps their natural alignment.
  alignas(4) WAVEFORMATEX m_Format{};
  std::string m_OpenFailure;
};

}  // namespace VuskGameSDK4th::Base::Sound

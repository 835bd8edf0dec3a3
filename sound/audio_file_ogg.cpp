#include "sound/audio_file_ogg.h"

#include <ogg/ogg.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>
#include <vector>

#include "base/auxiliary/debug_print.h"
#include "base/auxiliary/path_functions.h"

namespace VuskGameSDK4th::Base::Sound {
namespace {

// ov_read's documented error results other than a hole end the read; a run of holes this long is
// treated as damage too, so a broken stream can never keep a reader busy.
constexpr int kMaxHolesInARow = 64;

// ov_open_callbacks' documented failures, as the run log names them.
const char* OpenResultWords(int result) {
  switch (result) {
    case OV_EREAD: return "Ogg Vorbis ファイルを読めません";
    case OV_ENOTVORBIS: return "Ogg Vorbis ファイルではありません";
    case OV_EVERSION: return "Ogg Vorbis ファイルの版に対応していません";
    case OV_EBADHEADER: return "Ogg Vorbis ファイルが壊れています (ヘッダが不正です)";
    default: return "Ogg Vorbis ファイルを開けませんでした";
  }
}

// Whether the file starts as an Ogg Vorbis stream does: an Ogg page whose first packet is the Vorbis
// identification header. A file that does and still does not open was cut short or damaged after its start.
bool StartsAsOggVorbis(ISoundFile& file) {
  uint8_t head[27 + 255 + 7];
  if (!file.Seek(0, 0)) return false;
  const uint32_t got = file.Read(head, 1, sizeof(head));
  if (got < 27 || std::memcmp(head, "OggS", 4) != 0) return false;
  const uint32_t packet = 27u + head[26];
  return got >= packet + 7 && std::memcmp(head + packet, "\x01vorbis", 7) == 0;
}

// Whether the stream ends as a whole one does: with a whole page that closes it (the end-of-stream flag)
// and no page cut short after it. A file broken off anywhere after its headers fails that, whether the
// break falls between pages or inside one. Only the file's tail is read, and its position is given back
// (the decoder reads on from where it left it). A tail that holds no page at all says nothing either way.
bool EndsCut(ISoundFile& file) {
  // A page is at most 65307 bytes: a tail of two holds the last whole page even behind a cut one.
  constexpr uint32_t kMaxPage = 27 + 255 + 255 * 255;
  const uint32_t size = file.GetSize();
  const uint32_t window = std::min(size, 2 * kMaxPage);
  const uint32_t position = file.Tell();
  std::vector<unsigned char> tail(window);
  const bool read = window > 0 && file.Seek(static_cast<int32_t>(size - window), 0) &&
                    file.Read(tail.data(), 1, window) == window;
  file.Seek(static_cast<int32_t>(position), 0);
  if (!read) return false;
  ogg_sync_state sync;
  ogg_sync_init(&sync);
  char* buffer = ogg_sync_buffer(&sync, static_cast<long>(window));
  if (buffer == nullptr) {
    ogg_sync_clear(&sync);
    return false;
  }
  std::memcpy(buffer, tail.data(), window);
  ogg_sync_wrote(&sync, static_cast<long>(window));
  // Whole pages (their checksums right) are taken one after another; bytes that are none are skipped.
  size_t at = 0;
  size_t lastEnd = 0;
  bool anyPage = false;
  bool closes = false;
  ogg_page page;
  for (;;) {
    const long n = ogg_sync_pageseek(&sync, &page);
    if (n > 0) {
      at += static_cast<size_t>(n);
      lastEnd = at;
      anyPage = true;
      closes = ogg_page_eos(&page) != 0;
    } else if (n < 0) {
      at += static_cast<size_t>(-n);
    } else {
      break;
    }
  }
  ogg_sync_clear(&sync);
  if (!anyPage) return false;
  // What is left right behind the last whole page and starts as a page does is a page cut short. Other
  // bytes after a closing page are left to whoever put them there.
  static const char kCapture[] = "OggS";
  const size_t left = window - lastEnd;
  const bool cutPage =
      at == lastEnd && left > 0 && std::memcmp(&tail[lastEnd], kCapture, std::min<size_t>(left, 4)) == 0;
  return !closes || cutPage;
}

// A cut file is told once in the process, however often it is opened or played round: the names told.
std::mutex g_toldLock;
std::set<std::string>& Told() {
  // Never destroyed: a sound may be opened on another thread while the process ends.
  static auto* const told = new std::set<std::string>();
  return *told;
}

bool ToldCut(const char* name) {
  std::lock_guard<std::mutex> guard(g_toldLock);
  return Told().count(name) != 0;
}

void TellCut(const char* name, double seconds) {
  {
    std::lock_guard<std::mutex> guard(g_toldLock);
    if (!Told().insert(name).second) return;
  }
  const std::string file = Auxiliary::PathForPeople(name);
  if (seconds > 0.0)
    Auxiliary::DebugPrint("CAudioFileOGG::Open() Ogg Vorbis ファイルが途中で切れています (最後のページがありません)。"
                          "切れるところまでの %.3f 秒を再生します<%s>",
                          seconds, file.c_str());
  else
    Auxiliary::DebugPrint("CAudioFileOGG::Open() Ogg Vorbis ファイルが途中で切れています (最後のページがありません)。"
                          "音のデータは残っていません<%s>",
                          file.c_str());
}

}  // namespace

size_t CAudioFileOGG::_ReadCallback(void* buffer, size_t size, size_t count, void* source) {
  auto* self = static_cast<CAudioFileOGG*>(source);
  if (!self->m_File || size == 0 || count > 0xFFFFFFFFu / size) return 0;
  return self->m_File->Read(buffer, static_cast<uint32_t>(size), static_cast<uint32_t>(count));
}

int CAudioFileOGG::_SeekCallback(void* source, int64_t offset, int origin) {
  auto* self = static_cast<CAudioFileOGG*>(source);
  if (!self->m_File) return -1;
  // The file layer takes 32-bit offsets; sound files stay far below 2 GiB.
  return self->m_File->Seek(static_cast<int32_t>(offset), origin) ? 0 : -1;
}

int CAudioFileOGG::_CloseCallback(void* source) {
  auto* self = static_cast<CAudioFileOGG*>(source);
  if (self->m_File) self->m_File->Close();
  return 0;
}

long CAudioFileOGG::_TellCallback(void* source) {
  auto* self = static_cast<CAudioFileOGG*>(source);
  return self->m_File ? static_cast<long>(self->m_File->Tell()) : -1;
}

CAudioFileOGG::CAudioFileOGG() : m_Vorbis(std::make_unique<OggVorbis_File>()) {}

CAudioFileOGG::~CAudioFileOGG() { Close(); }

bool CAudioFileOGG::Open(const char* name) {
  Close();
  m_OpenFailure.clear();
  m_File = OpenSoundFile(name);
  if (!m_File) return _Refuse(kNoSoundFile);
  ov_callbacks callbacks{};
  callbacks.read_func = &CAudioFileOGG::_ReadCallback;
  callbacks.seek_func = &CAudioFileOGG::_SeekCallback;
  callbacks.close_func = &CAudioFileOGG::_CloseCallback;
  callbacks.tell_func = &CAudioFileOGG::_TellCallback;
  if (const int result = ov_open_callbacks(this, m_Vorbis.get(), nullptr, 0, callbacks); result != 0) {
    // A failed open leaves nothing to clear; the file is ours to close.
    const bool cut = (result == OV_ENOTVORBIS || result == OV_EREAD) && StartsAsOggVorbis(*m_File);
    m_File->Close();
    m_File.reset();
    return _Refuse(cut ? "Ogg Vorbis ファイルが途中で切れているか壊れています (ヘッダに続くデータが足りないか読めません)"
                       : OpenResultWords(result));
  }
  m_Opened = true;
  if (!ov_seekable(m_Vorbis.get())) return _Refuse("Ogg Vorbis ファイルをシークできません");
  vorbis_info* info = ov_info(m_Vorbis.get(), -1);
  if (!info || info->channels <= 0 || info->channels > 255 || info->rate <= 0)
    return _Refuse("Ogg Vorbis ファイルが壊れています (チャンネル数かサンプリング周波数がありえない値です)");
  m_Format.wFormatTag = WAVE_FORMAT_PCM;
  m_Format.nChannels = static_cast<WORD>(info->channels);
  m_Format.nSamplesPerSec = static_cast<DWORD>(info->rate);
  m_Format.wBitsPerSample = 16;
  m_Format.nBlockAlign = static_cast<WORD>(info->channels * 2);
  m_Format.nAvgBytesPerSec = m_Format.nBlockAlign * m_Format.nSamplesPerSec;
  m_Format.cbSize = 0;
  // Opening leaves the decoder at the first sample unless the stream starts later; only then is the seek
  // to the start of any use.
  if (ov_pcm_tell(m_Vorbis.get()) != 0 && ov_pcm_seek(m_Vorbis.get(), 0) != 0)
    return _Refuse("Ogg Vorbis ファイルが壊れています (最初の音に戻れません)");
  m_AtStart = true;
  // A file broken off after its headers opens and plays as far as its whole pages go; the log says it is cut,
  // once: a file told already is not read for it again.
  if (!ToldCut(name) && EndsCut(*m_File)) TellCut(name, GetLength());
  return true;
}

bool CAudioFileOGG::_Refuse(const char* why) {
  m_OpenFailure = why;
  Close();
  return false;
}

void CAudioFileOGG::Close() {
  if (m_Opened) ov_clear(m_Vorbis.get());
  m_Opened = false;
  m_Broken = false;
  m_AtStart = false;
  m_File.reset();
  m_Format = {};
}

double CAudioFileOGG::GetLength() {
  if (!m_Opened) return 0.0;
  double total = ov_time_total(m_Vorbis.get(), -1);
  return total > 0.0 ? total : 0.0;
}

const WAVEFORMATEX* CAudioFileOGG::GetFormat() { return m_Opened ? &m_Format : nullptr; }

double CAudioFileOGG::GetCurrentPos() {
  if (!m_Opened || m_Broken) return 0.0;
  double at = ov_time_tell(m_Vorbis.get());
  return at > 0.0 ? at : 0.0;
}

bool CAudioFileOGG::SetCurrentPos(double seconds) {
  if (!m_Opened || m_Broken || !(seconds >= 0.0) || seconds > GetLength()) return false;
  if (seconds == 0.0 && m_AtStart) return true;
  if (ov_time_seek(m_Vorbis.get(), seconds) == 0) {
    m_AtStart = seconds == 0.0;
    return true;
  }
  m_AtStart = false;
  m_Broken = true;
  return false;
}

uint32_t CAudioFileOGG::Read(void* buffer, uint32_t bytes, bool loop, bool& end) {
  end = false;
  if (!m_Opened || !buffer || bytes == 0) return 0;
  if (m_Broken) {
    end = true;
    return 0;
  }
  char* out = static_cast<char*>(buffer);
  uint32_t got = 0;
  bool fromStart = false;  // nothing decoded since the last seek back to the start
  int holes = 0;
  while (got < bytes) {
    int section = 0;
    uint32_t rest = bytes - got;
    int ask = rest > 0x40000000u ? 0x40000000 : static_cast<int>(rest);
    long result = ov_read(m_Vorbis.get(), out + got, ask, 0, 2, 1, &section);
    m_AtStart = false;
    if (result > 0) {
      got += static_cast<uint32_t>(result);
      fromStart = false;
      holes = 0;
      continue;
    }
    if (result == OV_HOLE && ++holes < kMaxHolesInARow) continue;
    if (result == 0 && loop && !fromStart) {
      // End of the stream: go on from its start, unless the start itself gives nothing.
      if (ov_pcm_seek(m_Vorbis.get(), 0) != 0) {
        m_Broken = true;
        end = true;
        break;
      }
      m_AtStart = true;
      fromStart = true;
      continue;
    }
    end = true;
    break;
  }
  return got;
}

uint32_t CAudioFileOGG::GetFileSize() { return m_File ? m_File->GetSize() : 0; }

bool CAudioFileOGG::IsOpen() { return m_Opened && m_File; }

}  // namespace VuskGameSDK4th::Base::Sound

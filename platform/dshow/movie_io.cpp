// The movie layer's seams: how a movie's bytes are opened, where its one failure line goes, and the
// file-name conversions between the ANSI code page and UTF-16.

#include <cstdio>
#include <mutex>

#include "platform/dshow/dshow.h"
#include "platform/dshow/movie_internal.h"
#include "platform/path_translation.h"
#include "platform/text_encoding.h"
#include "platform/win_debug.h"

namespace platform {
namespace {

class PlainFileReader : public IMovieReader {
 public:
  explicit PlainFileReader(FILE* file) : m_file(file) {}
  ~PlainFileReader() override { std::fclose(m_file); }
  size_t Read(void* buffer, size_t size) override { return std::fread(buffer, 1, size, m_file); }
  bool Seek(uint64_t position) override {
    return position <= static_cast<uint64_t>(INT64_MAX) && fseeko(m_file, static_cast<off_t>(position), SEEK_SET) == 0;
  }
  uint64_t Size() override {
    const off_t here = ftello(m_file);
    if (here < 0 || fseeko(m_file, 0, SEEK_END) != 0) return 0;
    const off_t end = ftello(m_file);
    fseeko(m_file, here, SEEK_SET);
    return end < 0 ? 0 : static_cast<uint64_t>(end);
  }

 private:
  FILE* m_file;
};

std::mutex g_mutex;
MovieOpener g_opener;
std::function<void(const char*)> g_sink;

}  // namespace

void SetMovieOpener(MovieOpener opener) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_opener = std::move(opener);
}

void SetMovieLogSink(std::function<void(const char* line)> sink) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_sink = std::move(sink);
}

namespace dshow {

std::unique_ptr<IMovieReader> OpenMovie(const std::string& name) {
  MovieOpener opener;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    opener = g_opener;
  }
  if (opener) return opener(name);
  FILE* file = std::fopen(TranslatePath(name).c_str(), "rb");
  if (!file) return nullptr;
  return std::make_unique<PlainFileReader>(file);
}

void LogMovie(const std::string& line) {
  std::function<void(const char*)> sink;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    sink = g_sink;
  }
  if (sink)
    sink(line.c_str());
  else
    OutputDebugStringA(line.c_str());
}

}  // namespace dshow

std::string WideToAnsi(LPCWSTR wide) {
  std::string utf8;
  if (!wide) return utf8;
  for (size_t i = 0; wide[i]; ++i) {
    uint32_t c = wide[i];
    if (c >= 0xD800 && c <= 0xDBFF && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (wide[i + 1] - 0xDC00);
      ++i;
    }
    if (c < 0x80) {
      utf8 += static_cast<char>(c);
    } else if (c < 0x800) {
      utf8 += static_cast<char>(0xC0 | (c >> 6));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      utf8 += static_cast<char>(0xE0 | (c >> 12));
      utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      utf8 += static_cast<char>(0xF0 | (c >> 18));
      utf8 += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return Utf8ToSjis(utf8);
}

}  // namespace platform

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR src, int srcLength, LPWSTR dst, int dstLength) {
  if (!src || (codePage != CP_ACP && codePage != 65001)) return 0;
  const size_t length = srcLength < 0 ? std::char_traits<char>::length(src) + 1 : static_cast<size_t>(srcLength);
  const std::string_view text(src, length);
  const std::string utf8 = codePage == CP_ACP ? platform::SjisToUtf8(text) : std::string(text);
  std::u16string wide;
  for (size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    uint32_t c = b;
    size_t n = 1;
    if (b >= 0xF0 && i + 3 < utf8.size() + 0) {
      c = ((b & 0x07u) << 18) | ((utf8[i + 1] & 0x3Fu) << 12) | ((utf8[i + 2] & 0x3Fu) << 6) | (utf8[i + 3] & 0x3Fu);
      n = 4;
    } else if (b >= 0xE0 && i + 2 < utf8.size()) {
      c = ((b & 0x0Fu) << 12) | ((utf8[i + 1] & 0x3Fu) << 6) | (utf8[i + 2] & 0x3Fu);
      n = 3;
    } else if (b >= 0xC0 && i + 1 < utf8.size()) {
      c = ((b & 0x1Fu) << 6) | (utf8[i + 1] & 0x3Fu);
      n = 2;
    } else if (b >= 0x80) {
      c = 0xFFFD;
    }
    i += n;
    if (c >= 0x10000) {
      c -= 0x10000;
      wide += static_cast<char16_t>(0xD800 + (c >> 10));
      wide += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      wide += static_cast<char16_t>(c);
    }
  }
  if (dstLength == 0) return static_cast<int>(wide.size());
  if (!dst || wide.size() > static_cast<size_t>(dstLength)) return 0;
  std::copy(wide.begin(), wide.end(), dst);
  return static_cast<int>(wide.size());
}

#include "graphics/graphics2d/image_file_bmp.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <new>

#include "base/auxiliary/debug_print.h"
#include "base/auxiliary/little_endian.h"
#include "base/auxiliary/path_functions.h"
#include "base/auxiliary/string_functions.h"
#include "base/file/file.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics2D {
namespace {

constexpr uint32_t kFileHeaderSize = 14;
constexpr uint32_t kInfoHeaderSize = 40;

using Auxiliary::ReadLE16;
using Auxiliary::ReadLE32;

// The last row buffers a thread's pictures gave back, kept for its next pictures. A scene change loads
// picture after picture, each one's rows dropped once it is a texture; large blocks go back to the system
// when freed, so without these every picture would fault in fresh pages for its rows and its plane.
constexpr int kSpareBuffers = 2;
constexpr int64_t kLargestSpare = 8 * 1024 * 1024;
struct SpareBuffers {
  std::unique_ptr<uint8_t[]> bytes[kSpareBuffers];
  int64_t sizes[kSpareBuffers] = {};
};
thread_local SpareBuffers t_Spare;

// At least `bytes` bytes (contents undefined): the smallest spare buffer that holds them, else new ones.
std::unique_ptr<uint8_t[]> Allocate(int64_t bytes, int64_t* size) {
  int best = -1;
  for (int i = 0; i < kSpareBuffers; ++i) {
    if (t_Spare.bytes[i] && t_Spare.sizes[i] >= bytes && (best < 0 || t_Spare.sizes[i] < t_Spare.sizes[best])) best = i;
  }
  if (best >= 0) {
    *size = t_Spare.sizes[best];
    t_Spare.sizes[best] = 0;
    return std::move(t_Spare.bytes[best]);
  }
  *size = bytes;
  return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[static_cast<size_t>(bytes)]);
}

// Keeps a buffer for the thread's next pictures in place of the smallest spare (or an empty slot), unless
// it is too large to keep or smaller than every spare; otherwise frees it.
void GiveBack(std::unique_ptr<uint8_t[]>& buffer, int64_t& size) {
  if (buffer && size <= kLargestSpare) {
    int slot = 0;
    for (int i = 1; i < kSpareBuffers; ++i) {
      if (!t_Spare.bytes[i] || (t_Spare.bytes[slot] && t_Spare.sizes[i] < t_Spare.sizes[slot])) slot = i;
    }
    if (!t_Spare.bytes[slot] || t_Spare.sizes[slot] < size) {
      t_Spare.bytes[slot] = std::move(buffer);
      t_Spare.sizes[slot] = size;
    }
  }
  buffer.reset();
  size = 0;
}

// The lines of pictures that cannot be used. A scene script may ask for the same missing pictures at every
// frame, many of them at once (each part of a screen its own file): each one's line is written once, then
// counted. The texts of as many pictures as a scene plausibly asks for are kept, and no more (each is one
// name and a reason, so the whole stays within some hundred kilobytes): past that, the picture refused
// longest ago makes room and is written again when it comes back.
constexpr size_t kKeptRefusals = 256;

Auxiliary::CRepeatedLine& RefusedPictures() {
  static Auxiliary::CRepeatedLine lines(kKeptRefusals);
  return lines;
}

}  // namespace

CImageFileBMP::~CImageFileBMP() { Close(); }

int32_t CImageFileBMP::CalcPitch(int32_t bitCount, int32_t width) {
  switch (bitCount) {
    case 8: return (width + 3) & ~3;
    case 24: return (width * 3 + 3) & ~3;
    case 32: return width * 4;
    default: return 0;
  }
}

std::string CImageFileBMP::MakeAlphaFileName(const std::string& fileName) {
  const std::string path = Auxiliary::SlashToBackslash(fileName);
  std::string folder, name, baseName, extension;
  Auxiliary::SplitDirectory(path, folder, name);
  Auxiliary::SplitFileName(path, baseName, extension);
  std::string alpha = folder;
  if (!alpha.empty()) alpha += '\\';
  alpha += baseName;
  alpha += ".alp";
  return Auxiliary::CollapseBackslashes(alpha);
}

void CImageFileBMP::Close() {
  m_pBits = nullptr;
  m_pAlphaBits = nullptr;
  GiveBack(m_OwnBits, m_OwnBitsSize);
  GiveBack(m_OwnAlphaBits, m_OwnAlphaBitsSize);
  m_BitsFile.reset();
  m_AlphaFile.reset();
  m_Width = m_Height = m_BitCount = 0;
  m_FileName.clear();
}

bool CImageFileBMP::Fail(const char* reason) {
  RefusedPictures().Print("CImageFileBMP::Open() %s<%s>", reason, Auxiliary::PathForPeople(m_OpeningName).c_str());
  Close();
  return false;
}

bool CImageFileBMP::Open(const char* fileName) {
  Close();
  m_OpeningName = fileName != nullptr ? fileName : "";
  auto opened = std::make_unique<File::CFile>();
  File::CFile& file = *opened;
  if (fileName == nullptr || file.Load(fileName) != 1) return Fail("ファイルを開けませんでした");
  const int64_t fileSize = file.GetSize();
  // The format's sizes and offsets are 32-bit: a file of 4 GiB or more (which the file layer gives as this
  // size) is no picture, and its low 32 bits must not pass for a small one.
  if (fileSize == 0xFFFFFFFF) return Fail("ファイルが大きすぎます (4 GiB 以上)");

  uint8_t head[kFileHeaderSize + kInfoHeaderSize] = {};
  if (file.Read(head, sizeof head, 1) != 1) return Fail("ヘッダが足りません");
  if (ReadLE16(head) != 0x4D42) return Fail("BMPファイルではありません");
  const uint8_t* info = head + kFileHeaderSize;
  const int64_t infoSize = ReadLE32(info);
  const int64_t width = static_cast<int32_t>(ReadLE32(info + 4));
  const int64_t height = static_cast<int32_t>(ReadLE32(info + 8));
  const int32_t bitCount = ReadLE16(info + 14);
  const uint32_t compression = ReadLE32(info + 16);
  const uint32_t colorsUsed = ReadLE32(info + 32);

  if (infoSize < kInfoHeaderSize) return Fail("ヘッダが壊れています");
  // The pixels begin right after the information header, whatever its size says: a size that puts them past
  // the end of the file is named, so that the refusal says why.
  if (kFileHeaderSize + infoSize > fileSize) {
    char reason[160];
    std::snprintf(reason, sizeof reason, "ヘッダが壊れています (画像データの位置 0x%llX がファイルの大きさ 0x%llX を越えます)",
                  static_cast<unsigned long long>(kFileHeaderSize + infoSize), static_cast<unsigned long long>(fileSize));
    return Fail(reason);
  }
  if (bitCount != 8 && bitCount != 24 && bitCount != 32) return Fail("対応していない色数です");
  // Top-down files (negative height) are refused rather than shown upside down.
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return Fail("画像サイズが不正です");

  int64_t dataOffset = kFileHeaderSize + infoSize;
  if (compression == 3 && bitCount == 32) {
    // Bit fields are accepted only when they describe the plain B, G, R, X byte order. A 40-byte header
    // is followed by the three masks; larger headers hold them inside.
    uint8_t masks[12];
    const int64_t maskOffset = kFileHeaderSize + kInfoHeaderSize;
    if (maskOffset + 12 > fileSize || !file.Seek(static_cast<int32_t>(maskOffset), 0) ||
        file.Read(masks, sizeof masks, 1) != 1)
      return Fail("ヘッダが壊れています");
    if (ReadLE32(masks) != 0xFF0000u || ReadLE32(masks + 4) != 0xFF00u || ReadLE32(masks + 8) != 0xFFu)
      return Fail("対応していない圧縮形式です");
    if (infoSize == kInfoHeaderSize) dataOffset += 12;
  } else if (compression != 0) {
    return Fail("対応していない圧縮形式です");
  }

  // The palette follows the information header; files written with fewer than 256 entries say so in the
  // colour count, and the pixels start right after the entries they have.
  uint8_t palette[256 * 4] = {};
  if (bitCount == 8) {
    if (colorsUsed > 256) return Fail("ヘッダが壊れています");
    const int64_t entries = colorsUsed == 0 ? 256 : colorsUsed;
    if (dataOffset + entries * 4 > fileSize || !file.Seek(static_cast<int32_t>(dataOffset), 0) ||
        file.Read(palette, static_cast<uint32_t>(entries * 4), 1) != 1)
      return Fail("パレットが足りません");
    dataOffset += entries * 4;
  }

  const int64_t filePitch = CalcPitch(bitCount, static_cast<int32_t>(width));
  const int64_t dataSize = filePitch * height;
  if (dataOffset + dataSize > fileSize) return Fail("画像データが足りません");
  // A file held in memory is read in place (the offset limit is the one a seek there would have).
  const uint8_t* memory = dataOffset <= INT32_MAX ? file.GetMemory() : nullptr;
  std::unique_ptr<uint8_t[]> raw;
  int64_t rawSize = 0;
  const uint8_t* rows = memory != nullptr ? memory + dataOffset : nullptr;
  if (rows == nullptr) {
    raw = Allocate(dataSize, &rawSize);
    if (!raw) return Fail("メモリの確保に失敗しました");
    if (!file.Seek(static_cast<int32_t>(dataOffset), 0) ||
        file.Read(raw.get(), static_cast<uint32_t>(dataSize), 1) != 1) {
      GiveBack(raw, rawSize);
      return Fail("画像データが足りません");
    }
    file.Close();
    rows = raw.get();
  }

  m_Width = static_cast<int32_t>(width);
  m_Height = static_cast<int32_t>(height);
  if (bitCount == 8) {
    // Expanded to 24 bits, rows in the file's order; the padding bytes of each row are zeroed.
    const int64_t pitch = CalcPitch(24, m_Width);
    m_OwnBits = Allocate(pitch * height, &m_OwnBitsSize);
    if (!m_OwnBits) {
      GiveBack(raw, rawSize);
      return Fail("メモリの確保に失敗しました");
    }
    for (int64_t row = 0; row < height; ++row) {
      const uint8_t* s = rows + row * filePitch;
      uint8_t* d = m_OwnBits.get() + row * pitch;
      for (int64_t x = 0; x < width; ++x, d += 3) std::memcpy(d, palette + 4 * s[x], 3);
      std::memset(d, 0, static_cast<size_t>(pitch - width * 3));
    }
    m_pBits = m_OwnBits.get();
    m_BitCount = 24;
    GiveBack(raw, rawSize);
  } else if (raw) {
    m_OwnBits = std::move(raw);
    m_OwnBitsSize = rawSize;
    m_pBits = m_OwnBits.get();
    m_BitCount = bitCount;
  } else {
    m_BitsFile = std::move(opened);
    m_pBits = rows;
    m_BitCount = bitCount;
  }
  LoadAlphaPlane();
  m_FileName = m_OpeningName;
  return true;
}

void CImageFileBMP::LoadAlphaPlane() {
  const std::string alphaName = MakeAlphaFileName(m_OpeningName);
  auto opened = std::make_unique<File::CFile>();
  File::CFile& file = *opened;
  if (file.Load(alphaName.c_str()) != 1) return;  // no plane: an opaque picture
  const int64_t planeSize = static_cast<int64_t>(CalcAlphaPitch(m_Width)) * m_Height;
  std::unique_ptr<uint8_t[]> plane;
  int64_t planeBytes = 0;
  if (file.GetSize() >= planeSize) {
    // A plane held in memory is used in place.
    if (const uint8_t* memory = file.GetMemory()) {
      m_AlphaFile = std::move(opened);
      m_pAlphaBits = memory;
      return;
    }
    plane = Allocate(planeSize, &planeBytes);
  }
  if (!plane || file.Read(plane.get(), static_cast<uint32_t>(planeSize), 1) != 1) {
    // A short plane is left out and the picture shown opaque, as with no plane at all.
    RefusedPictures().Print("CImageFileBMP::Open() αファイルのサイズが足りないため使用しません<%s>",
                            Auxiliary::PathForPeople(alphaName).c_str());
    GiveBack(plane, planeBytes);
    return;
  }
  m_OwnAlphaBits = std::move(plane);
  m_OwnAlphaBitsSize = planeBytes;
  m_pAlphaBits = m_OwnAlphaBits.get();
}

bool CImageFileBMP::Draw(HDC dc, int32_t x, int32_t y, int32_t sx, int32_t sy, int32_t w, int32_t h) {
  if (!m_pBits) return false;
  if (w == 0 && h == 0) {
    w = m_Width;
    h = m_Height;
  }
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = m_Width;
  bi.bmiHeader.biHeight = m_Height;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = static_cast<WORD>(m_BitCount);
  bi.bmiHeader.biCompression = BI_RGB;
  // The source row counts from the bottom of the stored picture, so sy (from the top) is turned around.
  return SetDIBitsToDevice(dc, x, y, static_cast<DWORD>(w), static_cast<DWORD>(h), sx, m_Height - h - sy, 0,
                           static_cast<UINT>(m_Height), m_pBits, &bi, DIB_RGB_COLORS) > 0;
}

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics2D

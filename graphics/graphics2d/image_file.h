#pragma once
// Picture files: the reader interface, and CImageFile, the front every loader uses, which picks a reader
// by the file's extension. Pictures are BMP rows (bottom row first, as stored) with an optional 8-bit
// alpha plane from a ".alp" file beside them (top row first).

#include <cstdint>
#include <memory>
#include <string>

#include "platform/win_gdi_dib.h"
#include "platform/win_types.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics2D {

class IImageFile {
 public:
  IImageFile() = default;
  IImageFile(const IImageFile&) = delete;
  IImageFile& operator=(const IImageFile&) = delete;

  /// True when the picture was read; a damaged file is refused with one log line.
  virtual bool Open(const char* fileName) = 0;
  virtual void Close() = 0;
  /// The pixel rows, bottom row first; null when nothing is held.
  virtual const uint8_t* GetBits() const = 0;
  /// The alpha plane, top row first; null when the picture has none.
  virtual const uint8_t* GetAlphaBits() const = 0;
  /// 24 or 32 (an 8-bit file is held as 24).
  virtual int32_t GetBitCount() const = 0;
  virtual SIZE GetSize() const = 0;
  virtual int32_t GetPitch() const = 0;
  virtual int32_t GetAlphaPitch() const = 0;
  /// Copies the picture (or the part sx, sy, w, h counted from its top; w = h = 0: all of it) to (x, y) of a
  /// device context; true when any line was copied.
  virtual bool Draw(HDC dc, int32_t x, int32_t y, int32_t sx, int32_t sy, int32_t w, int32_t h) = 0;
  virtual bool IsValid() const = 0;
  virtual const std::string& GetFileName() const = 0;
  virtual ~IImageFile() = default;
};

class CImageFile : public IImageFile {
 public:
  CImageFile() = default;
  ~CImageFile() override;

  /// Chooses the reader by the extension ("bmp", in any case); any other extension is refused.
  bool Open(const char* fileName) override;
  void Close() override;
  const uint8_t* GetBits() const override;
  const uint8_t* GetAlphaBits() const override;
  int32_t GetBitCount() const override;
  SIZE GetSize() const override;
  int32_t GetPitch() const override;
  int32_t GetAlphaPitch() const override;
  bool Draw(HDC dc, int32_t x, int32_t y, int32_t sx, int32_t sy, int32_t w, int32_t h) override;
  bool IsValid() const override;
  const std::string& GetFileName() const override;

 private:
  std::unique_ptr<IImageFile> m_pReader;
};

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics2D

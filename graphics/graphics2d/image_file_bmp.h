#pragma once
// The BMP reader: uncompressed 8-, 24- and 32-bit files (8-bit pictures are expanded to 24 bits through their
// palette), plus the raw ".alp" alpha plane of the same name. Files are outside data: every size is checked
// against the file before anything is allocated or read.

#include <cstdint>
#include <memory>
#include <string>

#include "base/file/file.h"
#include "graphics/graphics2d/image_file.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics2D {

class CImageFileBMP : public IImageFile {
 public:
  /// The largest picture side accepted; no texture or surface of the engine could hold more.
  static constexpr int32_t kMaxSide = 16384;

  CImageFileBMP() = default;
  ~CImageFileBMP() override;

  bool Open(const char* fileName) override;
  void Close() override;
  const uint8_t* GetBits() const override { return m_pBits; }
  const uint8_t* GetAlphaBits() const override { return m_pAlphaBits; }
  int32_t GetBitCount() const override { return m_pBits ? m_BitCount : 0; }
  SIZE GetSize() const override { return m_pBits ? SIZE{m_Width, m_Height} : SIZE{0, 0}; }
  int32_t GetPitch() const override { return m_pBits ? CalcPitch(m_BitCount, m_Width) : 0; }
  int32_t GetAlphaPitch() const override { return m_pAlphaBits ? CalcAlphaPitch(m_Width) : 0; }
  bool Draw(HDC dc, int32_t x, int32_t y, int32_t sx, int32_t sy, int32_t w, int32_t h) override;
  bool IsValid() const override { return m_pBits != nullptr; }
  const std::string& GetFileName() const override { return m_FileName; }

  /// Bytes per row: 8 bits width, 24 bits width x 3, both rounded up to 4; 32 bits width x 4; else 0.
  static int32_t CalcPitch(int32_t bitCount, int32_t width);
  /// Alpha rows have no padding.
  static int32_t CalcAlphaPitch(int32_t width) { return width; }
  /// The ".alp" name of a picture: its folder, base name and ".alp", with '\' separators.
  static std::string MakeAlphaFileName(const std::string& fileName);

 private:
  bool Fail(const char* reason);
  void LoadAlphaPlane();

  int32_t m_Width = 0;
  int32_t m_Height = 0;
  int32_t m_BitCount = 0;
  // The pixels and the plane: rows of their own, or the bytes of a file held in memory (a pack entry),
  // kept open rather than copied out.
  const uint8_t* m_pBits = nullptr;
  const uint8_t* m_pAlphaBits = nullptr;
  std::unique_ptr<uint8_t[]> m_OwnBits;
  std::unique_ptr<uint8_t[]> m_OwnAlphaBits;
  int64_t m_OwnBitsSize = 0;  // the bytes the own buffers hold (at least the rows need)
  int64_t m_OwnAlphaBitsSize = 0;
  std::unique_ptr<File::CFile> m_BitsFile;
  std::unique_ptr<File::CFile> m_AlphaFile;
  std::string m_FileName;
  std::string m_OpeningName;  // the name being opened, for the log line of a refusal
};

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics2D

#include "graphics/graphics2d/image_file.h"

#include "base/auxiliary/path_functions.h"
#include "base/auxiliary/string_functions.h"
#include "graphics/graphics2d/image_file_bmp.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics2D {

CImageFile::~CImageFile() { Close(); }

bool CImageFile::Open(const char* fileName) {
  Close();
  if (fileName == nullptr) return false;
  std::string baseName, extension;
  Auxiliary::SplitFileName(fileName, baseName, extension);
  if (Auxiliary::StringToLower(extension) != "bmp") return false;
  m_pReader = std::make_unique<CImageFileBMP>();
  return m_pReader->Open(fileName);
}

void CImageFile::Close() {
  if (m_pReader) m_pReader->Close();
  m_pReader.reset();
}

const uint8_t* CImageFile::GetBits() const { return m_pReader ? m_pReader->GetBits() : nullptr; }
const uint8_t* CImageFile::GetAlphaBits() const { return m_pReader ? m_pReader->GetAlphaBits() : nullptr; }
int32_t CImageFile::GetBitCount() const { return m_pReader ? m_pReader->GetBitCount() : 0; }
SIZE CImageFile::GetSize() const { return m_pReader ? m_pReader->GetSize() : SIZE{0, 0}; }
int32_t CImageFile::GetPitch() const { return m_pReader ? m_pReader->GetPitch() : 0; }
int32_t CImageFile::GetAlphaPitch() const { return m_pReader ? m_pReader->GetAlphaPitch() : 0; }

bool CImageFile::Draw(HDC dc, int32_t x, int32_t y, int32_t sx, int32_t sy, int32_t w, int32_t h) {
  return m_pReader ? m_pReader->Draw(dc, x, y, sx, sy, w, h) : false;
}

bool CImageFile::IsValid() const { return m_pReader ? m_pReader->IsValid() : false; }

const std::string& CImageFile::GetFileName() const {
  static const std::string empty;
  return m_pReader ? m_pReader->GetFileName() : empty;
}

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics2D

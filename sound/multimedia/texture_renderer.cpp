#include "sound/multimedia/texture_renderer.h"

#include <algorithm>
#include <cstring>

namespace VuskGameSDK4th::Base::Multimedia {

using Graphics::Graphics3D::CD3DTexture;

namespace {
constexpr int kFormatA8R8G8B8 = 21;
constexpr int kFormatA1R5G5B5 = 25;
constexpr int kManagedPool = 1;
}  // namespace

// The pixel loops below branch on nothing but the frame's size: a fuzzing build's comparison hooks on their
// counters tell a fuzzer nothing, and were most of a movie input's time. The memory checks stay.
#if defined(__clang__)
#define PIXEL_LOOP_UNTRACED __attribute__((no_sanitize("coverage")))
#else
#define PIXEL_LOOP_UNTRACED
#endif

PIXEL_LOOP_UNTRACED
bool CopyFrameToTexture(const uint8_t* source, size_t sourceLength, int width, int height, int sourcePitch,
                        bool topDown, uint8_t* bits, int32_t pitch, int textureWidth, int textureHeight,
                        int format) {
  if (format != kFormatA8R8G8B8 && format != kFormatA1R5G5B5) return false;
  if (!source || !bits || width <= 0 || height <= 0 || sourcePitch < width * 3) return false;
  // A frame shorter than its rows is dropped whole rather than read past its end.
  if (sourceLength < static_cast<size_t>(sourcePitch) * static_cast<size_t>(height - 1) + static_cast<size_t>(width) * 3)
    return false;
  const int columns = std::min(width, textureWidth);
  const int rows = std::min(height, textureHeight);
  if (columns <= 0 || rows <= 0) return false;
  for (int r = 0; r < rows; ++r) {
    // Stored row r is the picture's row r counted from the top (top-down) or from the bottom (bottom-up).
    const int sourceRow = topDown ? r : height - 1 - r;
    const uint8_t* s = source + static_cast<size_t>(sourceRow) * sourcePitch;
    uint8_t* d = bits + static_cast<ptrdiff_t>(r) * pitch;
    if (format == kFormatA8R8G8B8) {
      auto* out = reinterpret_cast<uint32_t*>(d);
      int x = 0;
      // Four pixels (twelve bytes) at a time, then the rest singly.
      for (; x + 4 <= columns; x += 4, s += 12) {
        out[x] = 0xFF000000u | uint32_t{s[2]} << 16 | uint32_t{s[1]} << 8 | s[0];
        out[x + 1] = 0xFF000000u | uint32_t{s[5]} << 16 | uint32_t{s[4]} << 8 | s[3];
        out[x + 2] = 0xFF000000u | uint32_t{s[8]} << 16 | uint32_t{s[7]} << 8 | s[6];
        out[x + 3] = 0xFF000000u | uint32_t{s[11]} << 16 | uint32_t{s[10]} << 8 | s[9];
      }
      for (; x < columns; ++x, s += 3) out[x] = 0xFF000000u | uint32_t{s[2]} << 16 | uint32_t{s[1]} << 8 | s[0];
    } else {
      auto* out = reinterpret_cast<uint16_t*>(d);
      for (int x = 0; x < columns; ++x, s += 3)
        out[x] = static_cast<uint16_t>(0x8000u | (s[2] >> 3) << 10 | (s[1] >> 3) << 5 | (s[0] >> 3));
    }
  }
  return true;
}

bool WriteSampleToTexture(IMediaSample* sample, int width, int height, int sourcePitch, bool topDown, uint8_t* bits,
                          int32_t pitch, int textureWidth, int textureHeight, int format) {
  if (!sample || !bits) return false;
  void* offered = nullptr;
  if (format == kFormatA8R8G8B8 && width <= textureWidth && height <= textureHeight &&
      SUCCEEDED(sample->QueryInterface(IID_IMediaSamplePicture, &offered)) && offered) {
    auto* picture = static_cast<IMediaSamplePicture*>(offered);
    const HRESULT hr = picture->WriteArgb(bits, pitch, width, height);
    picture->Release();
    if (hr == S_OK) return true;
  }
  BYTE* bytes = nullptr;
  const LONG length = sample->GetActualDataLength();
  if (length <= 0 || FAILED(sample->GetPointer(&bytes)) || !bytes) return false;
  return CopyFrameToTexture(bytes, static_cast<size_t>(length), width, height, sourcePitch, topDown, bits, pitch,
                            textureWidth, textureHeight, format);
}

CTextureRenderer::CTextureRenderer(LPUNKNOWN owner, HRESULT* hr)
    : CBaseVideoRenderer(CLSID_TextureRenderer, nullptr, owner, hr) {}

CTextureRenderer::~CTextureRenderer() = default;

HRESULT CTextureRenderer::CheckMediaType(const CMediaType* type) {
  if (!type) return E_POINTER;
  if (!(*type->FormatType() == FORMAT_VideoInfo)) return E_INVALIDARG;
  if (!(*type->Type() == MEDIATYPE_Video)) return E_FAIL;
  if (!(*type->Subtype() == MEDIASUBTYPE_RGB24)) return E_FAIL;
  // A format block too short to hold the header is no video type at all.
  if (!type->Format() || type->FormatLength() < sizeof(VIDEOINFOHEADER)) return E_INVALIDARG;
  return S_OK;
}

HRESULT CTextureRenderer::SetMediaType(const CMediaType* type) {
  VIDEOINFOHEADER info;
  std::memcpy(&info, type->Format(), sizeof(info));
  m_Width = info.bmiHeader.biWidth;
  m_bTopDown = info.bmiHeader.biHeight < 0;
  m_Height = info.bmiHeader.biHeight < 0 ? -info.bmiHeader.biHeight : info.bmiHeader.biHeight;
  m_SourcePitch = (m_Width * 3 + 3) & ~3;
  // Whatever the creations give: a texture that fell back to another format or failed just gets no frames.
  for (CD3DTexture& texture : m_Texture) texture.Create(m_Width, m_Height, kFormatA8R8G8B8, kManagedPool, false);
  return S_OK;
}

bool CTextureRenderer::_Write(CD3DTexture* target, const uint8_t* bytes, size_t length, bool* copied) {
  *copied = false;
  // The size and format are read under the texture's lock, as the game thread may release the texture (a
  // device loss, the movie's end) while this streaming thread writes a frame.
  return target->WriteLocked([&](uint8_t* bits, int32_t pitch) {
    const SIZE size = target->GetSize();
    const int format = target->GetFormat();
    *copied = CopyFrameToTexture(bytes, length, m_Width, m_Height, m_SourcePitch, m_bTopDown, bits, pitch, size.cx,
                                 size.cy, format);
  });
}

HRESULT CTextureRenderer::DoRenderSample(IMediaSample* sample) {
  CD3DTexture* target;
  {
    Thread::CCriticalLock lock(&m_Lock);
    if (m_bBackReady) m_Index = m_Index + 1 == 2 ? 0 : m_Index + 1;
    m_bBackReady = false;
    target = &m_Texture[1 - m_Index];
  }
  if (!sample || sample->GetActualDataLength() <= 0) return E_FAIL;
  int format = 0;
  bool copied = false;
  // Size and format under the texture's lock, as in _Write.
  const bool locked = target->WriteLocked([&](uint8_t* bits, int32_t pitch) {
    const SIZE size = target->GetSize();
    format = target->GetFormat();
    copied = WriteSampleToTexture(sample, m_Width, m_Height, m_SourcePitch, m_bTopDown, bits, pitch, size.cx, size.cy,
                                  format);
  });
  if (!locked) {
    BYTE* bytes = nullptr;
    if (SUCCEEDED(sample->GetPointer(&bytes)) && bytes)
      m_Unwritten.assign(bytes, bytes + sample->GetActualDataLength());
    return E_FAIL;
  }
  m_Unwritten.clear();
  if (copied) {
    Thread::CCriticalLock lock(&m_Lock);
    m_bBackReady = true;
  }
  // A short frame is dropped; a format that takes no frames simply shows nothing.
  return copied || (format != kFormatA8R8G8B8 && format != kFormatA1R5G5B5) ? S_OK : E_FAIL;
}

HRESULT CTextureRenderer::EndOfStream() {
  if (!m_Unwritten.empty()) {
    // The last frame met a locked texture: one more try now that no frame follows it.
    CD3DTexture* target;
    {
      Thread::CCriticalLock lock(&m_Lock);
      target = &m_Texture[1 - m_Index];
    }
    bool copied = false;
    if (_Write(target, m_Unwritten.data(), m_Unwritten.size(), &copied) && copied) {
      Thread::CCriticalLock lock(&m_Lock);
      m_bBackReady = true;
    }
    m_Unwritten.clear();
  }
  Thread::CCriticalLock lock(&m_Lock);
  if (m_bBackReady) {
    m_Index = 1 - m_Index;
    // The texture behind now holds the frame before: the next frame of a new run is written over it first.
    m_bBackReady = false;
  }
  return S_OK;
}

CD3DTexture* CTextureRenderer::GetTexture() {
  Thread::CCriticalLock lock(&m_Lock);
  return &m_Texture[m_Index];
}

}  // namespace VuskGameSDK4th::Base::Multimedia

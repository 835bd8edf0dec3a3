#pragma once
// The engine's video renderer: takes 24-bit RGB frames and writes each one into one of two textures while
// the game draws the other (the graph's own frames converted from the decoded picture straight into it).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/thread/critical_section.h"
#include "graphics/graphics3d/d3d_texture.h"
#include "platform/dshow/dshow.h"

namespace VuskGameSDK4th::Base::Multimedia {

/// {71771540-2017-11CF-AE26-0020AFD79767}
inline constexpr CLSID CLSID_TextureRenderer = {0x71771540, 0x2017, 0x11CF, {0xAE, 0x26, 0x00, 0x20, 0xAF, 0xD7, 0x97, 0x67}};

/// Copies one 24-bit frame (blue, green, red bytes; rows `sourcePitch` apart, the bottom row first unless
/// `topDown`) into locked texture pixels of format 21 (A8R8G8B8, opaque) or 25 (A1R5G5B5), upright: the frame's
/// top row lands in texture row 0. At most `textureWidth` x `textureHeight` pixels are written and never more
/// rows than `sourceLength` holds. False (nothing written) for any other format or a frame shorter than its
/// rows.
bool CopyFrameToTexture(const uint8_t* source, size_t sourceLength, int width, int height, int sourcePitch,
                        bool topDown, uint8_t* bits, int32_t pitch, int textureWidth, int textureHeight,
                        int format);

/// Writes a sample's frame into locked texture pixels, as CopyFrameToTexture writes the frame's bytes (the
/// frame `width` x `height`, its bytes' rows `sourcePitch` apart, bottom row first unless `topDown`): straight
/// from the decoded picture when the sample offers that (the graph's own samples) and the texture is
/// A8R8G8B8 and holds the whole frame, else from the sample's bytes. False when nothing was written.
bool WriteSampleToTexture(IMediaSample* sample, int width, int height, int sourcePitch, bool topDown, uint8_t* bits,
                          int32_t pitch, int textureWidth, int textureHeight, int format);

class CTextureRenderer : public CBaseVideoRenderer {
 public:
  /// `owner` is unused (null); `hr` receives the base's result.
  CTextureRenderer(LPUNKNOWN owner, HRESULT* hr);

  HRESULT CheckMediaType(const CMediaType* type) override;
  HRESULT SetMediaType(const CMediaType* type) override;
  HRESULT DoRenderSample(IMediaSample* sample) override;
  /// Brings the last frame handed over to the front: the one-frame delay ends with the stream.
  HRESULT EndOfStream() override;

  /// The texture that may be drawn (the one not being written).
  Graphics::Graphics3D::CD3DTexture* GetTexture();

  int GetWidth() const { return m_Width; }
  int GetHeight() const { return m_Height; }
  int GetSourcePitch() const { return m_SourcePitch; }

 protected:
  ~CTextureRenderer() override;

 private:
  // Copies a frame into the texture; false when the texture cannot be locked. `copied`: the frame landed.
  bool _Write(Graphics::Graphics3D::CD3DTexture* target, const uint8_t* bytes, size_t length, bool* copied);

  int m_Width = 0;
  int m_Height = 0;
  int m_SourcePitch = 0;
  bool m_bTopDown = false;
  Graphics::Graphics3D::CD3DTexture m_Texture[2];
  int m_Index = 0;
  // Whether the texture behind the shown one holds the last frame handed over. A frame whose copy failed (its
  // texture was locked elsewhere, or the frame was short) leaves the shown frame in front, so the picture never
  // steps back to the older frame still in that texture.
  bool m_bBackReady = true;
  Thread::CCriticalSection m_Lock;
  // A frame whose texture could not be locked, kept on the streaming thread until a later frame lands: at the
  // end of the stream it is written again, so the last frame still reaches the screen.
  std::vector<uint8_t> m_Unwritten;
};

}  // namespace VuskGameSDK4th::Base::Multimedia

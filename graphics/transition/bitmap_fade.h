#pragma once
// The rule-image fade (transition 2): the old scene vanishes pixel by pixel in the order a grey picture
// gives, low rule values first, with a softness that sets how wide the fading band is. The adventure
// engine loads the rule before it starts the transition; the rule then lives in one process-wide record
// (for the processor path) and one process-wide texture (for the pixel-shader path).

#include <cstdint>
#include <memory>

#include "graphics/blit/pixel/blit_info.h"
#include "graphics/graphics2d/surface.h"
#include "graphics/transition/trans3d_base.h"
#include "platform/win_types.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics2D {

/// One byte a rule pixel, rows top-down, rows padded to a multiple of four bytes.
class CBitmapFadeInfo {
 public:
  CBitmapFadeInfo() = default;
  virtual ~CBitmapFadeInfo();
  CBitmapFadeInfo(const CBitmapFadeInfo&) = delete;
  CBitmapFadeInfo& operator=(const CBitmapFadeInfo&) = delete;

  /// The picture converted to R8G8B8 and its blue channel taken; 0 for a side takes the picture's own.
  bool Load(const char* fileName, int32_t width, int32_t height);
  /// The rule from a surface's pixels, the surface repeated when it is smaller than the rule. Surfaces of
  /// 15, 16, 24 and 32 bits a pixel are read; any other gives false and an empty rule.
  bool LoadSurface(ISurface* surface, int32_t width, int32_t height);
  /// Empties the rule; the softness stays.
  void Release();
  /// Clamped to 0 (a hard edge) .. 255 (the widest band).
  void SetSoftness(int32_t softness);

  const uint8_t* GetData() const { return m_pData; }
  int32_t GetWidth() const { return m_Width; }
  int32_t GetHeight() const { return m_Height; }
  int32_t GetPitch() const { return m_Pitch; }
  uint8_t GetSoftness() const { return m_Softness; }

 private:
  void _Convert24(const uint8_t* bits, int32_t pitch, int32_t sw, int32_t sh);
  void _Convert32(const uint8_t* bits, int32_t pitch, int32_t sw, int32_t sh);
  void _ConvertR5G6B5(const uint8_t* bits, int32_t pitch, int32_t sw, int32_t sh);
  void _ConvertA4R4G4B4(const uint8_t* bits, int32_t pitch, int32_t sw, int32_t sh);
  void _ConvertX1R5G5B5(const uint8_t* bits, int32_t pitch, int32_t sw, int32_t sh);
  template <class Pick>
  void _Convert(const uint8_t* bits, int32_t pitch, int32_t sw, int32_t sh, int bytes, Pick pick);

  uint8_t* m_pData = nullptr;
  int32_t m_Width = 0;
  int32_t m_Height = 0;
  int32_t m_Pitch = 0;
  uint8_t m_Softness = 255;
};

/// The process-wide rule, built on first use.
CBitmapFadeInfo& GetBitmapFadeInfo();

/// The 256 alphas of the rule values for that alpha (0..255) and progress (0..1024) at the softness.
void BuildBitmapFadeTable(uint8_t table[256], int32_t softness, int32_t alpha, int32_t progress);

/// Writes the fade alpha of the shared rule (read at twice the destination coordinates) into the
/// destination; the parameter is the progress. Chosen by the destination format; destinations without an
/// alpha change nothing. False for null destination pixels, an empty rule or a format outside the ten.
bool BitmapFadeAlphaDispatch(BlitInfo info);
bool BitmapFadeAlpha_A8R8G8B8(const BlitKernelArgs& args);
bool BitmapFadeAlpha_A1R5G5B5(const BlitKernelArgs& args);
bool BitmapFadeAlpha_A4R4G4B4(const BlitKernelArgs& args);
bool BitmapFadeAlpha_A8R3G3B2(const BlitKernelArgs& args);
bool BitmapFadeAlphaNoAlpha(const BlitKernelArgs& args);

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics2D

namespace VuskGameSDK4th::Base::Graphics::Graphics3D {

class CD3DTexture;

/// The process-wide rule texture of the pixel-shader path, built on first use.
CD3DTexture& GetBitmapFadeTexture();

/// Loads the rule (and, on a device with two stages and pixel shader 1.2, the rule texture); a failure
/// empties the rule.
bool LoadBitmapFadeRule(const char* fileName, int32_t width, int32_t height);
void SetBitmapFadeSoftness(int32_t softness);
/// Empties the rule; transition 2 then cross-fades.
void ReleaseBitmapFadeRule();

/// The vertex of the processor path: pre-transformed, one colour, two texture coordinates.
struct BitmapFadeVertex {
  float x = 0, y = 0, z = 0, rhw = 0;
  DWORD diffuse = 0;
  float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
};
inline constexpr DWORD kBitmapFadeVertexFVF = 0x244;  // XYZRHW | DIFFUSE | TEX2

class CD3DTexture;

class CTrans3DBitmapFade : public ITrans3DBase {
 public:
  CTrans3DBitmapFade();
  ~CTrans3DBitmapFade() override;
  int32_t GetType() override { return kTrans3DTypeOld; }
  bool DrawOld(CD3DDevice* device, ITexture* oldScene, int32_t progress) override;

 private:
  // The processor path's alpha map, made on its first frame and written anew every frame after.
  std::unique_ptr<CD3DTexture> m_pMap;
};

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics3D

#pragma once
// The software rasteriser behind IDirect3DDevice8: triangles in screen space with Direct3D 8's rules
// (pixel centres at integer coordinates, top-left fill rule, perspective-correct attributes through rhw,
// scissoring by the viewport), texture stages or a pixel shader per pixel, then alpha blending into the
// render target. Deterministic: large draws are split by rows over worker threads and every pixel is
// computed the same way whatever the split.

#include <cstdint>

#include "platform/d3d8.h"
#include "platform/d3d8/shader_program.h"

namespace platform::d3d8 {

constexpr int kMaxStages = 8;
constexpr int kMaxTexCoords = 8;
constexpr int kAttrDiffuse = 0;  // r, g, b, a in 0..1
constexpr int kAttrTex = 4;      // u, v per coordinate set
constexpr int kAttrCount = kAttrTex + 2 * kMaxTexCoords;

/// A vertex in screen pixels; attributes are plain (not yet divided by w).
struct RasterVertex {
  float x, y, z, rhw;
  float attr[kAttrCount];
};

/// Level 0 of a bound texture; bits null when the stage has none (it then reads opaque white).
struct TextureView {
  const uint8_t* bits = nullptr;
  int width = 0;
  int height = 0;
  int pitch = 0;
  D3DFORMAT format = 0;
};

struct StageState {
  DWORD colorOp, colorArg1, colorArg2;
  DWORD alphaOp, alphaArg1, alphaArg2;
  DWORD texCoordIndex;
  DWORD addressU, addressV;
  DWORD magFilter, minFilter;
  DWORD borderColor;
  /// Whether the draw shrinks this stage's texture (decided per draw by RasterizeTriangles): the
  /// minification filter applies then, the magnification filter otherwise.
  bool minified = false;
};

struct RasterTarget {
  uint8_t* bits = nullptr;
  int width = 0;
  int height = 0;
  int pitch = 0;
  D3DFORMAT format = 0;
};

struct RasterState {
  RasterTarget target;
  RECT scissor{};  // already inside the target
  DWORD cullMode = D3DCULL_CCW;
  bool blend = false;
  DWORD srcBlend = D3DBLEND_ONE;
  DWORD destBlend = D3DBLEND_ZERO;
  bool alphaTest = false;
  DWORD alphaFunc = D3DCMP_ALWAYS;
  DWORD alphaRef = 0;
  DWORD textureFactor = 0xFFFFFFFFu;
  StageState stages[kMaxStages]{};
  TextureView textures[kMaxStages];
  const ShaderProgram* pixelShader = nullptr;
  float psConst[8][4]{};
};

/// D3D_OK, or the documented error for a stage operation or argument the rasteriser does not run.
HRESULT ValidateRasterState(const RasterState& state);

/// Draws the triangles (index triples into vertices) in order. Winding is as submitted; culling and
/// the fill rule are applied here.
void RasterizeTriangles(const RasterState& state, const RasterVertex* vertices, const uint32_t* indices,
                        int triangleCount);

/// Fills rect (already inside the target) with a colour given as 0xAARRGGBB.
void FillRect(const RasterTarget& target, const RECT& rect, uint32_t argb);

/// The rounded a*b/255 used by every 8-bit product of the pipeline.
inline uint32_t Mul255(uint32_t a, uint32_t b) {
  uint32_t t = a * b + 128;
  return (t + (t >> 8)) >> 8;
}

}  // namespace platform::d3d8

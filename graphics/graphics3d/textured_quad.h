#pragma once
// The geometry of one textured screen-space quad: four pre-transformed vertices (top-left, top-right,
// bottom-left, bottom-right, a two-triangle strip), moved by -0.5 pixel so texel centres land on pixel
// centres, with texture coordinates from picture pixels over the allocated power-of-two size.

#include <cstdint>

#include "base/math/matrix.h"
#include "platform/d3d8.h"
#include "platform/win_types.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics3D {

/// Destination and source rectangles of the draws: float pixels, right and bottom exclusive.
struct FRect {
  float left;
  float top;
  float right;
  float bottom;
};

/// Flexible vertex format 0x144 (XYZRHW | DIFFUSE | TEX1), 28 bytes.
struct TexturedVertex {
  float x;
  float y;
  float z;
  float rhw;
  DWORD color;
  float u;
  float v;
};
static_assert(sizeof(TexturedVertex) == 28, "the textured vertex is 28 bytes");
inline constexpr DWORD kTexturedVertexFVF = 0x144;

/// Flexible vertex format 0x44 (XYZRHW | DIFFUSE), 20 bytes.
struct ColoredVertex {
  float x;
  float y;
  float z;
  float rhw;
  DWORD color;
};
static_assert(sizeof(ColoredVertex) == 20, "the coloured vertex is 20 bytes");
inline constexpr DWORD kColoredVertexFVF = 0x44;

/// The untransformed quad: z 0, rhw 1.
void BuildRectQuad(const FRect& dst, const FRect& src, int32_t textureWidth, int32_t textureHeight, DWORD color,
                   TexturedVertex out[4]);

/// The quad transformed by the matrix and put into perspective about the centre, seen by an eye at 7 times
/// the centre's larger coordinate in front of the picture. False, with nothing built, when a corner would
/// lie at or behind the eye (the perspective divide would flip or blow up), or the distance is not positive.
bool BuildTransformedQuad(const Math::CMatrix& matrix, const FRect& dst, const FRect& src, int32_t textureWidth,
                          int32_t textureHeight, DWORD color, float centerX, float centerY, TexturedVertex out[4]);

/// The viewport a clip rectangle asks for, cut to the render target (width x height) and keeping the old
/// depth range. False when nothing of the clip rectangle lies on the target (an inverted rectangle included):
/// such a draw must draw nothing rather than run unclipped.
bool ClipViewport(const RECT& clip, DWORD targetWidth, DWORD targetHeight, const D3DVIEWPORT8& old,
                  D3DVIEWPORT8* out);

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics3D

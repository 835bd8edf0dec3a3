#pragma once
// What the shader effects of the transitions share: a vertex and pixel shader pair assembled at first use
// (and again after the device that owned them has gone), and the clip-space quad that maps a texture's
// picture over the whole render target.

#include "graphics/graphics3d/d3d_pixel_shader.h"
#include "graphics/graphics3d/d3d_vertex_shader.h"
#include "platform/win_types.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics3D {

class CD3DVertexBuffer;

class TransShaderPair {
 public:
  /// Assembles both shaders unless they are made; false when either cannot be made.
  bool Build(const DWORD* declaration, const char* vertexText, const char* pixelText);
  DWORD VertexHandle() const { return m_Vertex.GetHandle(); }
  DWORD PixelHandle() const { return m_Pixel.GetHandle(); }

 private:
  CD3DVertexShader m_Vertex;
  CD3DPixelShader m_Pixel;
};

/// Four clip-space vertices (x, y, z, u, v) in strip order: bottom-left, top-left, bottom-right,
/// top-right. The texture coordinates span the source's picture (logical size over real size); the
/// positions are shifted by one texel of the target's real size, left and up.
struct TransClipVertex {
  float x, y, z, u, v;
};
struct TransClipQuad {
  TransClipVertex v[4];
};
TransClipQuad MakeTransClipQuad(SIZE sourceSize, SIZE sourceTextureSize, SIZE targetTextureSize);

/// The part of the quad between two fractions of its width (vertical: of its height, from the top), in the
/// same strip order.
TransClipQuad CutTransClipQuad(const TransClipQuad& quad, float from, float to, bool vertical);

/// A managed vertex buffer of the four vertices (stride 20, XYZ | TEX1); false when it cannot be made or
/// locked.
bool FillTransClipQuad(CD3DVertexBuffer* buffer, const TransClipQuad& quad);

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics3D

#include "graphics/transition/trans3d_shader.h"

#include <cstring>

#include "graphics/graphics3d/d3d_vertex_buffer.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics3D {

bool TransShaderPair::Build(const DWORD* declaration, const char* vertexText, const char* pixelText) {
  if (m_Vertex.GetHandle() == 0 &&
      !m_Vertex.CreateShader(declaration, vertexText, static_cast<int>(std::strlen(vertexText))))
    return false;
  if (m_Pixel.GetHandle() == 0 && !m_Pixel.CreateShader(pixelText, static_cast<int>(std::strlen(pixelText))))
    return false;
  return true;
}

TransClipQuad MakeTransClipQuad(SIZE sourceSize, SIZE sourceTextureSize, SIZE targetTextureSize) {
  const float us = static_cast<float>(sourceSize.cx) / static_cast<float>(sourceTextureSize.cx);
  const float vs = static_cast<float>(sourceSize.cy) / static_cast<float>(sourceTextureSize.cy);
  const float dx = 1.0f / static_cast<float>(targetTextureSize.cx);
  const float dy = 1.0f / static_cast<float>(targetTextureSize.cy);
  return {{{-1.0f - dx, -1.0f + dy, 0.0f, 0.0f, vs},
           {-1.0f - dx, 1.0f + dy, 0.0f, 0.0f, 0.0f},
           {1.0f - dx, -1.0f + dy, 0.0f, us, vs},
           {1.0f - dx, 1.0f + dy, 0.0f, us, 0.0f}}};
}

namespace {
TransClipVertex Lerp(const TransClipVertex& a, const TransClipVertex& b, float f) {
  return {a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.z + (b.z - a.z) * f, a.u + (b.u - a.u) * f,
          a.v + (b.v - a.v) * f};
}
}  // namespace

TransClipQuad CutTransClipQuad(const TransClipQuad& q, float from, float to, bool vertical) {
  // Corners: 0 bottom-left, 1 top-left, 2 bottom-right, 3 top-right.
  if (!vertical) return {{Lerp(q.v[0], q.v[2], from), Lerp(q.v[1], q.v[3], from), Lerp(q.v[0], q.v[2], to),
                          Lerp(q.v[1], q.v[3], to)}};
  return {{Lerp(q.v[1], q.v[0], to), Lerp(q.v[1], q.v[0], from), Lerp(q.v[3], q.v[2], to), Lerp(q.v[3], q.v[2], from)}};
}

bool FillTransClipQuad(CD3DVertexBuffer* buffer, const TransClipQuad& quad) {
  if (!buffer->Create(sizeof(TransClipVertex), D3DFVF_XYZ | D3DFVF_TEX1, 4, D3DPOOL_MANAGED, false, false))
    return false;
  if (!buffer->Lock()) return false;
  std::memcpy(buffer->GetData(), quad.v, sizeof(quad.v));
  buffer->Unlock();
  return true;
}

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics3D

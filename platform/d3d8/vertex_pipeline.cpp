#include "platform/d3d8/vertex_pipeline.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace platform::d3d8 {

namespace {

constexpr float kNearW = 1.0e-5f;  // clip-space vertices are clipped to w >= this

void ColorToAttr(DWORD argb, float* attr) {
  attr[0] = ((argb >> 16) & 255) / 255.0f;
  attr[1] = ((argb >> 8) & 255) / 255.0f;
  attr[2] = (argb & 255) / 255.0f;
  attr[3] = (argb >> 24) / 255.0f;
}

inline float ReadFloat(const uint8_t* p) {
  float f;
  std::memcpy(&f, p, 4);
  return f;
}

inline DWORD ReadDword(const uint8_t* p) {
  DWORD d;
  std::memcpy(&d, p, 4);
  return d;
}

}  // namespace

bool ParseFvf(DWORD fvf, FvfLayout* out) {
  FvfLayout l;
  UINT at = 0;
  switch (fvf & D3DFVF_POSITION_MASK) {
    case D3DFVF_XYZ: at = 12; break;
    case D3DFVF_XYZRHW: at = 16; l.pretransformed = true; break;
    default: return false;
  }
  if (fvf & D3DFVF_NORMAL) at += 12;
  if (fvf & D3DFVF_PSIZE) at += 4;
  if (fvf & D3DFVF_DIFFUSE) {
    l.hasDiffuse = true;
    l.diffuse = at;
    at += 4;
  }
  if (fvf & D3DFVF_SPECULAR) at += 4;
  l.texCount = static_cast<int>((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT);
  if (l.texCount > kMaxTexCoords) return false;
  static const UINT kFloats[4] = {2, 3, 4, 1};
  for (int i = 0; i < l.texCount; ++i) {
    l.tex[i] = at;
    l.texSize[i] = kFloats[(fvf >> (16 + 2 * i)) & 3];
    at += 4 * l.texSize[i];
  }
  l.stride = at;
  *out = l;
  return true;
}

void VertexPipeline::RunVertexShader(const VertexShader& shader, const float (*constants)[4], const uint8_t* vertex,
                                     ClipVertex* out) {
  float in[16][4] = {};
  for (auto& r : in) r[3] = 1.0f;
  for (const VertexElement& e : shader.elements) {
    const uint8_t* p = vertex + e.offset;
    if (e.type == D3DVSDT_D3DCOLOR) {
      const DWORD c = ReadDword(p);
      in[e.reg][0] = ((c >> 16) & 255) / 255.0f;
      in[e.reg][1] = ((c >> 8) & 255) / 255.0f;
      in[e.reg][2] = (c & 255) / 255.0f;
      in[e.reg][3] = (c >> 24) / 255.0f;
    } else {
      for (DWORD k = 0; k <= e.type; ++k) in[e.reg][k] = ReadFloat(p + 4 * k);
    }
  }
  float temp[12][4] = {};
  float pos[4] = {0, 0, 0, 1};
  float colour[2][4] = {{1, 1, 1, 1}, {0, 0, 0, 0}};
  float tex[kMaxTexCoords][4] = {};
  auto reg = [&](uint8_t type, uint8_t index) -> const float* {
    switch (type) {
      case kRegTemp: return temp[index];
      case kRegInput: return in[index];
      case kRegConst: return constants[index];
      default: return nullptr;
    }
  };
  for (const ShaderInstruction& ins : shader.program.code) {
    float src[3][4];
    for (int s = 0; s < ins.sourceCount; ++s) {
      const float* r = reg(ins.source[s].type, ins.source[s].index);
      for (int c = 0; c < 4; ++c) {
        float v = r ? r[ins.source[s].swizzle[c]] : 0.0f;
        if (ins.source[s].modifier == kSrcNegate) v = -v;
        src[s][c] = v;
      }
    }
    float result[4];
    for (int c = 0; c < 4; ++c) {
      switch (ins.opcode) {
        case kOpMov: result[c] = src[0][c]; break;
        case kOpAdd: result[c] = src[0][c] + src[1][c]; break;
        case kOpSub: result[c] = src[0][c] - src[1][c]; break;
        case kOpMul: result[c] = src[0][c] * src[1][c]; break;
        case kOpMad: result[c] = src[0][c] * src[1][c] + src[2][c]; break;
        case kOpMin: result[c] = std::min(src[0][c], src[1][c]); break;
        case kOpMax: result[c] = std::max(src[0][c], src[1][c]); break;
        default: result[c] = 0.0f; break;
      }
    }
    float* dst = nullptr;
    switch (ins.dest.type) {
      case kRegTemp: dst = temp[ins.dest.index]; break;
      case kRegRastOut: dst = pos; break;
      case kRegAttrOut: dst = colour[ins.dest.index]; break;
      case kRegTexCrdOut: dst = tex[ins.dest.index]; break;
      default: break;
    }
    if (!dst) continue;
    for (int c = 0; c < 4; ++c)
      if (ins.dest.mask & (1 << c)) dst[c] = result[c];
  }
  std::memcpy(out->pos, pos, sizeof(pos));
  for (int k = 0; k < 4; ++k) out->attr[kAttrDiffuse + k] = std::clamp(colour[0][k], 0.0f, 1.0f);
  for (int t = 0; t < kMaxTexCoords; ++t) {
    out->attr[kAttrTex + 2 * t] = tex[t][0];
    out->attr[kAttrTex + 2 * t + 1] = tex[t][1];
  }
}

void VertexPipeline::Project(const D3DVIEWPORT8& viewport, const ClipVertex& c, RasterVertex* out) {
  const float rhw = 1.0f / c.pos[3];
  out->x = static_cast<float>(viewport.X) + (1.0f + c.pos[0] * rhw) * 0.5f * static_cast<float>(viewport.Width);
  out->y = static_cast<float>(viewport.Y) + (1.0f - c.pos[1] * rhw) * 0.5f * static_cast<float>(viewport.Height);
  out->z = viewport.MinZ + c.pos[2] * rhw * (viewport.MaxZ - viewport.MinZ);
  out->rhw = rhw;
  std::memcpy(out->attr, c.attr, sizeof(c.attr));
}

void VertexPipeline::Run(D3DPRIMITIVETYPE type, UINT primitiveCount, const Source& source) {
  const size_t vertexCount = type == D3DPT_TRIANGLELIST ? 3 * static_cast<size_t>(primitiveCount) : primitiveCount + 2;
  // A rare huge draw does not keep its storage for the small ones after it.
  constexpr size_t kKeptVertices = size_t{1} << 16;
  if (vertices_.capacity() > kKeptVertices && vertexCount <= kKeptVertices) {
    decltype(vertices_)().swap(vertices_);
    decltype(clip_)().swap(clip_);
    std::vector<uint32_t>().swap(indices_);
    std::vector<uint32_t>().swap(clippedIndices_);
  }
  ExpandIndices(type, primitiveCount);
  vertices_.resize(vertexCount);
  if (!source.shader && source.fvf.pretransformed) {
    ReadPretransformed(source, vertexCount);
    triangles_ = &indices_;
    return;
  }
  Transform(source, vertexCount);
  ClipAndProject(source.viewport, primitiveCount);
  triangles_ = &clippedIndices_;
}

void VertexPipeline::ExpandIndices(D3DPRIMITIVETYPE type, UINT primitiveCount) {
  indices_.resize(3 * static_cast<size_t>(primitiveCount));
  uint32_t* tri = indices_.data();
  if (type == D3DPT_TRIANGLELIST) {
    for (uint32_t i = 0; i < 3 * primitiveCount; ++i) tri[i] = i;
  } else if (type == D3DPT_TRIANGLEFAN) {
    for (UINT i = 0; i < primitiveCount; ++i, tri += 3) tri[0] = 0, tri[1] = i + 1, tri[2] = i + 2;
  } else {
    for (UINT i = 0; i < primitiveCount; ++i, tri += 3) {
      // Odd triangles of a strip run the other way round, so all face the same way.
      if (i % 2 == 0)
        tri[0] = i, tri[1] = i + 1, tri[2] = i + 2;
      else
        tri[0] = i + 1, tri[1] = i, tri[2] = i + 2;
    }
  }
}

void VertexPipeline::ReadPretransformed(const Source& source, size_t vertexCount) {
  const FvfLayout& fvf = source.fvf;
  for (size_t i = 0; i < vertexCount; ++i) {
    const uint8_t* p = source.data + i * source.stride;
    RasterVertex& v = vertices_[i];
    v.x = ReadFloat(p);
    v.y = ReadFloat(p + 4);
    v.z = ReadFloat(p + 8);
    v.rhw = ReadFloat(p + 12);
    std::fill(std::begin(v.attr), std::end(v.attr), 0.0f);
    ColorToAttr(fvf.hasDiffuse ? ReadDword(p + fvf.diffuse) : 0xFFFFFFFFu, v.attr + kAttrDiffuse);
    for (int t = 0; t < fvf.texCount; ++t) {
      v.attr[kAttrTex + 2 * t] = ReadFloat(p + fvf.tex[t]);
      v.attr[kAttrTex + 2 * t + 1] = fvf.texSize[t] > 1 ? ReadFloat(p + fvf.tex[t] + 4) : 0.0f;
    }
  }
}

// Clip-space vertices: from the vertex shader, or through world * view * projection.
void VertexPipeline::Transform(const Source& source, size_t vertexCount) {
  clip_.resize(vertexCount);
  const FvfLayout& fvf = source.fvf;
  const D3DMATRIX& wvp = source.worldViewProjection;
  for (size_t i = 0; i < vertexCount; ++i) {
    const uint8_t* p = source.data + i * source.stride;
    ClipVertex& c = clip_[i];
    if (source.shader) {
      RunVertexShader(*source.shader, source.constants, p, &c);
      continue;
    }
    const float x = ReadFloat(p), y = ReadFloat(p + 4), z = ReadFloat(p + 8);
    for (int k = 0; k < 4; ++k) c.pos[k] = x * wvp.m[0][k] + y * wvp.m[1][k] + z * wvp.m[2][k] + wvp.m[3][k];
    std::fill(std::begin(c.attr), std::end(c.attr), 0.0f);
    ColorToAttr(fvf.hasDiffuse ? ReadDword(p + fvf.diffuse) : 0xFFFFFFFFu, c.attr + kAttrDiffuse);
    for (int t = 0; t < fvf.texCount; ++t) {
      c.attr[kAttrTex + 2 * t] = ReadFloat(p + fvf.tex[t]);
      c.attr[kAttrTex + 2 * t + 1] = fvf.texSize[t] > 1 ? ReadFloat(p + fvf.tex[t] + 4) : 0.0f;
    }
  }
}

void VertexPipeline::ClipAndProject(const D3DVIEWPORT8& viewport, UINT primitiveCount) {
  std::vector<uint32_t>& outIndices = clippedIndices_;
  outIndices.clear();
  for (size_t i = 0; i < clip_.size(); ++i) Project(viewport, clip_[i], &vertices_[i]);
  for (UINT t = 0; t < primitiveCount; ++t) {
    const uint32_t* tri = &indices_[3 * t];
    if (clip_[tri[0]].pos[3] >= kNearW && clip_[tri[1]].pos[3] >= kNearW && clip_[tri[2]].pos[3] >= kNearW) {
      outIndices.insert(outIndices.end(), tri, tri + 3);
      continue;
    }
    // A corner behind the eye: clip the triangle to w >= kNearW in clip space, then fan it out. A
    // triangle cut by one plane keeps at most four corners.
    ClipVertex poly[4];
    size_t corners = 0;
    for (int k = 0; k < 3; ++k) {
      const ClipVertex& a = clip_[tri[k]];
      const ClipVertex& b = clip_[tri[(k + 1) % 3]];
      const bool ina = a.pos[3] >= kNearW, inb = b.pos[3] >= kNearW;
      if (ina) poly[corners++] = a;
      if (ina != inb) {
        const float s = (kNearW - a.pos[3]) / (b.pos[3] - a.pos[3]);
        ClipVertex& m = poly[corners++];
        for (int q = 0; q < 4; ++q) m.pos[q] = a.pos[q] + (b.pos[q] - a.pos[q]) * s;
        for (int q = 0; q < kAttrCount; ++q) m.attr[q] = a.attr[q] + (b.attr[q] - a.attr[q]) * s;
      }
    }
    if (corners < 3) continue;
    const uint32_t base = static_cast<uint32_t>(vertices_.size());
    for (size_t k = 0; k < corners; ++k) {
      RasterVertex v;
      Project(viewport, poly[k], &v);
      vertices_.push_back(v);
    }
    for (uint32_t k = 1; k + 1 < corners; ++k) outIndices.insert(outIndices.end(), {base, base + k, base + k + 1});
  }
}
}  // namespace platform::d3d8

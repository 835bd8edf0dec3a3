// Triangle setup: a draw's pipeline decided once, its triangles clipped, snapped and turned into edges and
// planes, and the draw made ready for its rows.

#include <algorithm>

#include "platform/d3d8/raster/internal.h"

namespace platform::d3d8 {
namespace raster_detail {

namespace {

bool UsesArg(DWORD op, DWORD arg1, DWORD arg2, DWORD which) {
  if (op == D3DTOP_DISABLE) return false;
  bool one = (arg1 & D3DTA_SELECTMASK) == which, two = (arg2 & D3DTA_SELECTMASK) == which;
  if (op == D3DTOP_SELECTARG1) return one;
  if (op == D3DTOP_SELECTARG2) return two;
  return one || two;
}

Pipeline MakePipeline(const RasterState& state) {
  Pipeline p;
  p.state = &state;
  p.fastBlend = !GeneralPathsOnly();
  p.wide = WidePaths();
  if (p.fastBlend) p.additive = AdditiveFactor(state);
  for (int s = 0; s < kMaxStages; ++s) {
    const StageState& st = state.stages[s];
    Sampler& sm = p.samplers[s];
    sm.texture = state.textures[s].bits ? &state.textures[s] : nullptr;
    sm.addressU = st.addressU;
    sm.addressV = st.addressV;
    sm.border = st.borderColor;
    sm.linear = (st.minified ? st.minFilter : st.magFilter) >= D3DTEXF_LINEAR;
    sm.shortcuts = !GeneralPathsOnly();
    p.coordSet[s] = static_cast<int>(st.texCoordIndex & 0xFFFF) % kMaxTexCoords;
  }
  p.opaqueTarget = state.target.format == D3DFMT_X8R8G8B8;
  p.target32 = state.target.format == D3DFMT_A8R8G8B8 || state.target.format == D3DFMT_X8R8G8B8;
  if (state.pixelShader) {
    const ShaderProgram& prog = *state.pixelShader;
    p.diffuseNeeded = false;
    const bool ps14 = prog.minor >= 4;
    for (const auto& ins : prog.code) {
      // ps.1.0-1.3 sample coordinate set N into tN (and may read tN as a coordinate); ps.1.4 reads
      // coordinates through t registers only.
      if (!ps14 && ins.opcode == kOpTex) p.coordNeeded[ins.dest.index] = true;
      for (int k = 0; k < ins.sourceCount; ++k) {
        const SourceOperand& src = ins.source[k];
        if (src.type == kRegInput) p.diffuseNeeded = true;
        if (src.type == kRegTexture) p.coordNeeded[src.index] = true;
      }
    }
    // ps.1.x tN is coordinate set N; the stage's coordinate index is not applied.
    for (int s = 0; s < kMaxStages; ++s) p.coordSet[s] = s;
    if (!ps14) {
      bool readAsRegister[4] = {}, sampled[4] = {};
      for (const auto& ins : prog.code) {
        for (int k = 0; k < ins.sourceCount; ++k)
          if (ins.source[k].type == kRegTexture && !sampled[ins.source[k].index]) readAsRegister[ins.source[k].index] = true;
        if (ins.opcode == kOpTex) sampled[ins.dest.index] = true;
      }
      for (int t = 0; t < 4; ++t) p.affineSampled[t] = sampled[t] && !readAsRegister[t] && AffineSampler(p.samplers[t]);
    }
    if (prog.tapSum && !GeneralPathsOnly()) {
      p.tapSum = true;
      for (int k = 0; k < prog.tapSumForm.taps; ++k) p.tapSum &= p.affineSampled[prog.tapSumForm.stage[k]];
      if (p.tapSum) p.tapSumPlan = MakeTapSumPlan(state);
    }
    return p;
  }
  for (int s = 0; s < kMaxStages; ++s) {
    const StageState& st = state.stages[s];
    if (st.colorOp == D3DTOP_DISABLE) break;
    p.stageCount = s + 1;
    p.stageTexture[s] = (UsesArg(st.colorOp, st.colorArg1, st.colorArg2, D3DTA_TEXTURE) ||
                                          UsesArg(st.alphaOp, st.alphaArg1, st.alphaArg2, D3DTA_TEXTURE)) &&
                        p.samplers[s].texture != nullptr;
    if (p.stageTexture[s]) p.coordNeeded[p.coordSet[s]] = true;
  }
  p.untextured = std::none_of(p.stageTexture, p.stageTexture + p.stageCount, [](bool t) { return t; });
  const StageState& s0 = state.stages[0];
  auto plain = [](DWORD arg) { return (arg & ~D3DTA_SELECTMASK) == 0; };
  auto isTexModDiffuse = [&](DWORD op, DWORD a1, DWORD a2) {
    if (!plain(a1) || !plain(a2)) return false;
    if (op == D3DTOP_SELECTARG1) return a1 == D3DTA_TEXTURE;
    if (op == D3DTOP_SELECTARG2) return a2 == D3DTA_TEXTURE;
    if (op != D3DTOP_MODULATE) return false;
    auto diffuseLike = [](DWORD a) { return a == D3DTA_DIFFUSE || a == D3DTA_CURRENT; };
    return (a1 == D3DTA_TEXTURE && diffuseLike(a2)) || (a2 == D3DTA_TEXTURE && diffuseLike(a1));
  };
  const TextureView& t0 = state.textures[0];
  p.singleStage = p.stageCount == 1 && t0.bits && Format32(t0.format) && FastAddress(s0.addressU) &&
                  FastAddress(s0.addressV) && isTexModDiffuse(s0.colorOp, s0.colorArg1, s0.colorArg2) &&
                  isTexModDiffuse(s0.alphaOp, s0.alphaArg1, s0.alphaArg2);
  p.modulateColor = s0.colorOp == D3DTOP_MODULATE;
  p.modulateAlpha = s0.alphaOp == D3DTOP_MODULATE;
  p.copyEligible = p.stageCount == 1 && t0.bits && p.target32 && !state.alphaTest &&
                   (t0.format == D3DFMT_A8R8G8B8 || t0.format == D3DFMT_X8R8G8B8) &&
                   isTexModDiffuse(s0.colorOp, s0.colorArg1, s0.colorArg2) &&
                   isTexModDiffuse(s0.alphaOp, s0.alphaArg1, s0.alphaArg2);
  return p;
}

// Builds the setup of a triangle whose snapped corners are given; planes come from the vertices.
bool SetupCoverage(const RasterState& st, const int64_t (&X)[3], const int64_t (&Y)[3], Triangle& t) {
  const int64_t area = (X[1] - X[0]) * (Y[2] - Y[0]) - (X[2] - X[0]) * (Y[1] - Y[0]);
  if (area == 0) return false;
  int order[3] = {0, 1, 2};
  if (area < 0) std::swap(order[1], order[2]);  // interior on the positive side of every edge
  for (int e = 0; e < 3; ++e) {
    const int a = order[e], b = order[(e + 1) % 3];
    Edge& edge = t.edges[e];
    edge.dx = X[b] - X[a];
    edge.dy = Y[b] - Y[a];
    edge.xa = X[a];
    edge.ya = Y[a];
    // Left edges (interior to the right) and top edges (horizontal, interior below) own their pixels.
    edge.inclusive = edge.dy < 0 || (edge.dy == 0 && edge.dx > 0);
  }
  const int64_t minX = std::min({X[0], X[1], X[2]}), maxX = std::max({X[0], X[1], X[2]});
  const int64_t minY = std::min({Y[0], Y[1], Y[2]}), maxY = std::max({Y[0], Y[1], Y[2]});
  t.xMin = static_cast<int>(std::max<int64_t>(st.scissor.left, CeilDiv(minX, kSubPixel)));
  t.xMax = static_cast<int>(std::min<int64_t>(st.scissor.right - 1, FloorDiv(maxX, kSubPixel)));
  t.yMin = static_cast<int>(std::max<int64_t>(st.scissor.top, CeilDiv(minY, kSubPixel)));
  t.yMax = static_cast<int>(std::min<int64_t>(st.scissor.bottom - 1, FloorDiv(maxY, kSubPixel)));
  return t.xMin <= t.xMax && t.yMin <= t.yMax;
}

void SetupPlanes(const Pipeline& p, const RasterVertex* v[3], Triangle& t) {
  const double x0 = v[0]->x, y0 = v[0]->y;
  const double x1 = v[1]->x - x0, y1 = v[1]->y - y0, x2 = v[2]->x - x0, y2 = v[2]->y - y0;
  const double area = x1 * y2 - x2 * y1;
  t.refX = x0;
  t.refY = y0;
  t.affine = v[0]->rhw == v[1]->rhw && v[0]->rhw == v[2]->rhw;
  auto plane = [&](double q0, double q1, double q2) {
    Plane pl;
    pl.base = q0;
    pl.ddx = ((q1 - q0) * y2 - (q2 - q0) * y1) / area;
    pl.ddy = ((q2 - q0) * x1 - (q1 - q0) * x2) / area;
    return pl;
  };
  const double r0 = v[0]->rhw, r1 = v[1]->rhw, r2 = v[2]->rhw;
  t.rhw = plane(r0, r1, r2);
  auto attribute = [&](int k) {
    if (t.affine) return plane(v[0]->attr[k], v[1]->attr[k], v[2]->attr[k]);
    return plane(v[0]->attr[k] * r0, v[1]->attr[k] * r1, v[2]->attr[k] * r2);
  };
  for (int c = 0; c < kMaxTexCoords; ++c) {
    if (!p.coordNeeded[c]) continue;
    t.attr[kAttrTex + 2 * c] = attribute(kAttrTex + 2 * c);
    t.attr[kAttrTex + 2 * c + 1] = attribute(kAttrTex + 2 * c + 1);
  }
  t.constantDiffuse = true;
  for (int k = 0; k < 4; ++k)
    if (v[0]->attr[k] != v[1]->attr[k] || v[0]->attr[k] != v[2]->attr[k]) t.constantDiffuse = false;
  if (t.constantDiffuse) {
    t.diffuse = Pack(ToByte(v[0]->attr[3]), ToByte(v[0]->attr[0]), ToByte(v[0]->attr[1]), ToByte(v[0]->attr[2]));
  } else {
    for (int k = 0; k < 4; ++k) t.attr[kAttrDiffuse + k] = attribute(kAttrDiffuse + k);
  }
}

// Clips a polygon (positions only) to a rectangle; used for coverage beyond the fixed-point range.
std::vector<std::pair<double, double>> ClipToRect(std::vector<std::pair<double, double>> poly, double l, double t,
                                                  double r, double b) {
  for (int side = 0; side < 4 && !poly.empty(); ++side) {
    auto inside = [&](const std::pair<double, double>& q) {
      switch (side) {
        case 0: return q.first >= l;
        case 1: return q.first <= r;
        case 2: return q.second >= t;
        default: return q.second <= b;
      }
    };
    // The crossing lies on the side itself and, along the side, between the segment's ends. Computed, it can
    // miss both by far where the ends are huge (a rounding of s times a span of 1e30 is ~1e14 pixels), so it
    // is put there: on the side exactly, and along it no further than the ends.
    auto cross = [&](const std::pair<double, double>& a, const std::pair<double, double>& c) {
      auto between = [](double v, double e0, double e1) { return std::clamp(v, std::min(e0, e1), std::max(e0, e1)); };
      double s;
      switch (side) {
        case 0: s = (l - a.first) / (c.first - a.first); break;
        case 1: s = (r - a.first) / (c.first - a.first); break;
        case 2: s = (t - a.second) / (c.second - a.second); break;
        default: s = (b - a.second) / (c.second - a.second); break;
      }
      const double x = between(a.first + (c.first - a.first) * s, a.first, c.first);
      const double y = between(a.second + (c.second - a.second) * s, a.second, c.second);
      switch (side) {
        case 0: return std::make_pair(l, y);
        case 1: return std::make_pair(r, y);
        case 2: return std::make_pair(x, t);
        default: return std::make_pair(x, b);
      }
    };
    std::vector<std::pair<double, double>> out;
    for (size_t i = 0; i < poly.size(); ++i) {
      const auto& a = poly[i];
      const auto& c = poly[(i + 1) % poly.size()];
      if (inside(a)) {
        out.push_back(a);
        if (!inside(c)) out.push_back(cross(a, c));
      } else if (inside(c)) {
        out.push_back(cross(a, c));
      }
    }
    poly.swap(out);
  }
  return poly;
}

inline bool Finite(float f) { return std::isfinite(f); }

void SetupTriangle(const Pipeline& p, const RasterVertex* v[3], std::vector<Triangle>& out) {
  const RasterState& st = *p.state;
  // A triangle wholly a pixel or more beyond a side of the scissor covers none of it, as the coverage below
  // would find: most of a storm's drops are off the target, and this is a few comparisons where that is
  // rounding and four divisions. (Not a number compares false and goes the whole way.)
  const float left = static_cast<float>(st.scissor.left) - 1.0f, right = static_cast<float>(st.scissor.right);
  const float top = static_cast<float>(st.scissor.top) - 1.0f, bottom = static_cast<float>(st.scissor.bottom);
  if ((v[0]->x < left && v[1]->x < left && v[2]->x < left) || (v[0]->x > right && v[1]->x > right && v[2]->x > right) ||
      (v[0]->y < top && v[1]->y < top && v[2]->y < top) || (v[0]->y > bottom && v[1]->y > bottom && v[2]->y > bottom))
    return;
  for (int i = 0; i < 3; ++i)
    if (!Finite(v[i]->x) || !Finite(v[i]->y)) return;
  // Culling looks at the winding as seen on screen with y growing downwards.
  const double area = (static_cast<double>(v[1]->x) - v[0]->x) * (static_cast<double>(v[2]->y) - v[0]->y) -
                      (static_cast<double>(v[2]->x) - v[0]->x) * (static_cast<double>(v[1]->y) - v[0]->y);
  if (area == 0.0) return;
  if (st.cullMode == D3DCULL_CCW && area < 0) return;
  if (st.cullMode == D3DCULL_CW && area > 0) return;
  bool huge = false;
  for (int i = 0; i < 3; ++i)
    if (std::fabs(v[i]->x) > kGuard || std::fabs(v[i]->y) > kGuard) huge = true;
  if (!huge) {
    // Coverage first: a triangle off the viewport (most of a storm's drops) needs no planes, nor a place
    // in the draw (a triangle is several hundred bytes, made in place).
    int64_t X[3], Y[3];
    for (int i = 0; i < 3; ++i) {
      X[i] = RoundToInt64(static_cast<double>(v[i]->x) * kSubPixel);
      Y[i] = RoundToInt64(static_cast<double>(v[i]->y) * kSubPixel);
    }
    const int64_t minX = std::min({X[0], X[1], X[2]}), maxX = std::max({X[0], X[1], X[2]});
    const int64_t minY = std::min({Y[0], Y[1], Y[2]}), maxY = std::max({Y[0], Y[1], Y[2]});
    if (std::max<int64_t>(st.scissor.left, CeilDiv(minX, kSubPixel)) >
            std::min<int64_t>(st.scissor.right - 1, FloorDiv(maxX, kSubPixel)) ||
        std::max<int64_t>(st.scissor.top, CeilDiv(minY, kSubPixel)) >
            std::min<int64_t>(st.scissor.bottom - 1, FloorDiv(maxY, kSubPixel)))
      return;
    Triangle& t = out.emplace_back();
    if (!SetupCoverage(st, X, Y, t)) {
      out.pop_back();
      return;
    }
    SetupPlanes(p, v, t);
    return;
  }
  Triangle t;
  SetupPlanes(p, v, t);
  std::vector<std::pair<double, double>> poly;
  for (int i = 0; i < 3; ++i) poly.emplace_back(v[i]->x, v[i]->y);
  poly = ClipToRect(poly, st.scissor.left - 16.0, st.scissor.top - 16.0, st.scissor.right + 16.0,
                    st.scissor.bottom + 16.0);
  if (poly.size() < 3) return;
  std::vector<std::pair<int64_t, int64_t>> snapped;
  for (const auto& q : poly) snapped.emplace_back(std::llround(q.first * kSubPixel), std::llround(q.second * kSubPixel));
  for (size_t i = 1; i + 1 < snapped.size(); ++i) {
    const int64_t X[3] = {snapped[0].first, snapped[i].first, snapped[i + 1].first};
    const int64_t Y[3] = {snapped[0].second, snapped[i].second, snapped[i + 1].second};
    Triangle part = t;
    if (SetupCoverage(st, X, Y, part)) out.push_back(part);
  }
}

bool SamePlane(const Plane& a, const Plane& b, double dx, double dy) {
  // b's value at a's reference point; slopes and value alike to a few units in the last place.
  const double bAtA = b.base + b.ddx * dx + b.ddy * dy;
  auto close = [](double x, double y) { return std::fabs(x - y) <= 1e-12 * (1.0 + std::fabs(x) + std::fabs(y)); };
  return close(a.ddx, b.ddx) && close(a.ddy, b.ddy) && close(a.base, bAtA);
}

// Makes a the whole rectangle when a and b are the two halves of one axis-aligned rectangle (their six
// corners four corners of one box, split along a diagonal) with the same planes: their pixels under the fill
// rule are then exactly the box's pixel centres, left and top edges in, right and bottom edges out.
bool MergeRectangle(const Pipeline& p, Triangle& a, const Triangle& b, const RECT& scissor) {
  if (a.rect || b.rect || !a.affine || !b.affine || a.constantDiffuse != b.constantDiffuse ||
      (a.constantDiffuse && a.diffuse != b.diffuse))
    return false;
  int64_t minX = a.edges[0].xa, maxX = minX, minY = a.edges[0].ya, maxY = minY;
  for (const Triangle* t : {static_cast<const Triangle*>(&a), &b})
    for (const Edge& e : t->edges) {
      minX = std::min(minX, e.xa), maxX = std::max(maxX, e.xa);
      minY = std::min(minY, e.ya), maxY = std::max(maxY, e.ya);
    }
  if (minX == maxX || minY == maxY) return false;
  int corners = 0;  // bit per corner of the box, from either triangle
  for (const Triangle* t : {static_cast<const Triangle*>(&a), &b}) {
    int own = 0;
    for (const Edge& e : t->edges) {
      const bool onX = e.xa == minX || e.xa == maxX, onY = e.ya == minY || e.ya == maxY;
      if (!onX || !onY) return false;
      own |= 1 << ((e.xa == maxX ? 1 : 0) | (e.ya == maxY ? 2 : 0));
    }
    if (own != 7 && own != 11 && own != 13 && own != 14) return false;  // three distinct corners
    corners |= own;
  }
  if (corners != 15) return false;
  const double dx = a.refX - b.refX, dy = a.refY - b.refY;
  if (!SamePlane(a.rhw, b.rhw, dx, dy)) return false;
  // Only the planes the draw reads: the others were never set up.
  for (int c = 0; c < kMaxTexCoords; ++c)
    if (p.coordNeeded[c] && (!SamePlane(a.attr[kAttrTex + 2 * c], b.attr[kAttrTex + 2 * c], dx, dy) ||
                             !SamePlane(a.attr[kAttrTex + 2 * c + 1], b.attr[kAttrTex + 2 * c + 1], dx, dy)))
      return false;
  if (p.diffuseNeeded && !a.constantDiffuse)
    for (int k = 0; k < 4; ++k)
      if (!SamePlane(a.attr[kAttrDiffuse + k], b.attr[kAttrDiffuse + k], dx, dy)) return false;
  a.xMin = static_cast<int>(std::max<int64_t>(scissor.left, CeilDiv(minX, kSubPixel)));
  a.xMax = static_cast<int>(std::min<int64_t>(scissor.right - 1, FloorDiv(maxX - 1, kSubPixel)));
  a.yMin = static_cast<int>(std::max<int64_t>(scissor.top, CeilDiv(minY, kSubPixel)));
  a.yMax = static_cast<int>(std::min<int64_t>(scissor.bottom - 1, FloorDiv(maxY - 1, kSubPixel)));
  a.rect = true;
  return true;
}

// Whether a draw shrinks a texture: Direct3D takes the minification filter where one screen pixel steps over
// more than one texel along either screen axis, the magnification filter elsewhere. Decided once a draw from
// its first triangle with an area, whose texel gradients are taken as affine (the engine's draws are quads
// and single triangles of one scale, so their triangles agree).
bool DrawMinifies(const RasterVertex* vertices, const uint32_t* indices, int triangleCount, int coordSet,
                  const TextureView& texture) {
  const int u = kAttrTex + 2 * coordSet, v = u + 1;
  for (int i = 0; i < triangleCount; ++i) {
    const RasterVertex& a = vertices[indices[3 * i]];
    const RasterVertex& b = vertices[indices[3 * i + 1]];
    const RasterVertex& c = vertices[indices[3 * i + 2]];
    const double x1 = b.x - a.x, y1 = b.y - a.y, x2 = c.x - a.x, y2 = c.y - a.y;
    const double det = x1 * y2 - x2 * y1;
    if (!(std::fabs(det) > 1e-9)) continue;
    const double u1 = (b.attr[u] - a.attr[u]) * texture.width, u2 = (c.attr[u] - a.attr[u]) * texture.width;
    const double v1 = (b.attr[v] - a.attr[v]) * texture.height, v2 = (c.attr[v] - a.attr[v]) * texture.height;
    const double dudx = (u1 * y2 - u2 * y1) / det, dudy = (u2 * x1 - u1 * x2) / det;
    const double dvdx = (v1 * y2 - v2 * y1) / det, dvdy = (v2 * x1 - v1 * x2) / det;
    const double rho = std::max(std::hypot(dudx, dvdx), std::hypot(dudy, dvdy));
    return rho > 1.0;
  }
  return false;
}

// The box of stage 0's texels that the draw's coordinates sample (the filter's neighbours included), and one
// more on each side for rounding: the corners' coordinates bound every pixel's on an affine triangle. Worked
// out once a draw, by the first that asks (a storm's draw has thousands of corners).
struct SampledBox {
  bool found = false;
  bool numbers = false;  // the coordinates are numbers
  double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
};

bool BoxOf(const PreparedDraw& draw, const RasterVertex* vertices, const uint32_t* indices, int triangleCount,
           SampledBox& box) {
  if (box.found) return box.numbers;
  box.found = true;
  const Pipeline& p = draw.pipeline;
  const TextureView& tex = draw.state.textures[0];
  const int u = kAttrTex + 2 * p.coordSet[0], v = u + 1;
  double uMin = HUGE_VAL, uMax = -HUGE_VAL, vMin = HUGE_VAL, vMax = -HUGE_VAL;
  for (int i = 0; i < 3 * triangleCount; ++i) {
    const RasterVertex& vertex = vertices[indices[i]];
    uMin = std::min<double>(uMin, vertex.attr[u]), uMax = std::max<double>(uMax, vertex.attr[u]);
    vMin = std::min<double>(vMin, vertex.attr[v]), vMax = std::max<double>(vMax, vertex.attr[v]);
  }
  const double half = p.samplers[0].linear ? 0.5 : 0.0;
  box.x0 = std::floor(uMin * tex.width - half) - 1, box.x1 = std::floor(uMax * tex.width - half) + 2;
  box.y0 = std::floor(vMin * tex.height - half) - 1, box.y1 = std::floor(vMax * tex.height - half) + 2;
  box.numbers = box.x0 <= box.x1 && box.y0 <= box.y1;
  return box.numbers;
}

// Sets the draw's alphaRows where they can save work: a single 32-bit texture with alpha, modulated by the
// vertex colour, blended with the source alpha onto the target's colour (kept whole) or added to it; a pixel
// whose texels all have alpha 0 is then 0 in alpha, and the blend leaves its target pixel as it is (but for
// the alpha an opaque target always gets). Only texels the draw's coordinates reach are looked at, and only
// when they are far fewer than the pixels drawn; none are set when they would leave out no pixel.
void FindAlphaRows(PreparedDraw& draw, const RasterVertex* vertices, const uint32_t* indices, int triangleCount,
                   int64_t pixels, SampledBox& box) {
  const RasterState& st = draw.state;
  Pipeline& p = draw.pipeline;
  const TextureView& tex = st.textures[0];
  if (!p.singleStage || !p.fastBlend || !p.target32 || st.alphaTest || !st.blend || st.srcBlend != D3DBLEND_SRCALPHA ||
      (st.destBlend != D3DBLEND_INVSRCALPHA && st.destBlend != D3DBLEND_ONE) || tex.format != D3DFMT_A8R8G8B8 ||
      !p.samplers[0].shortcuts)
    return;
  // The texels the coordinates sample; spans reaching past the box are drawn whole.
  if (!BoxOf(draw, vertices, indices, triangleCount, box)) return;
  const double x0 = box.x0, x1 = box.x1, y0 = box.y0, y1 = box.y1;
  AlphaRows& rows = draw.alphaRows;
  rows.left = static_cast<int>(std::max(x0, 0.0)), rows.right = static_cast<int>(std::min<double>(x1, tex.width - 1));
  rows.top = static_cast<int>(std::max(y0, 0.0)), rows.bottom = static_cast<int>(std::min<double>(y1, tex.height - 1));
  if (rows.left > rows.right || rows.top > rows.bottom) return;
  const int64_t texels = static_cast<int64_t>(rows.right - rows.left + 1) * (rows.bottom - rows.top + 1);
  if (texels * 4 > pixels) return;
  rows.first.resize(static_cast<size_t>(rows.bottom - rows.top + 1));
  rows.last.resize(rows.first.size());
  bool solid = true;
  int64_t spanned = 0;  // the texels between each row's first and last with alpha
  for (int y = rows.top; y <= rows.bottom; ++y) {
    const uint8_t* row = tex.bits + static_cast<ptrdiff_t>(y) * tex.pitch;
    int first = rows.right + 1, last = rows.left - 1;
    for (int x = rows.left; x <= rows.right; ++x)
      if (row[4 * x + 3] != 0) first = std::min(first, x), last = x;
    rows.first[static_cast<size_t>(y - rows.top)] = first;
    rows.last[static_cast<size_t>(y - rows.top)] = last;
    solid = solid && first == rows.left && last == rows.right;
    spanned += std::max(last - first + 1, 0);
  }
  // Every row with alpha from the box's first column to its last: the rows would keep every pixel whose
  // footprint lies in the box, and leave out none.
  if (solid) return;
  rows.dense = spanned * 2 > texels;
  p.alphaRows = &rows;
}

// Pipeline::sourceOpaque: asked of the texture's TexelOpacity over the texels the draw can sample. A wrapped axis
// whose box reaches past the texture may sample any of its texels; a clamped one, only those inside.
void FindOpaqueSource(PreparedDraw& draw, const RasterVertex* vertices, const uint32_t* indices, int triangleCount,
                      SampledBox& box) {
  const RasterState& st = draw.state;
  Pipeline& p = draw.pipeline;
  const TextureView& tex = st.textures[0];
  p.sourceOpaque = false;
  if ((!p.singleStage && !p.copyEligible) || !p.fastBlend || !tex.opacity || draw.selfSampling || !st.blend ||
      st.srcBlend != D3DBLEND_SRCALPHA || st.destBlend != D3DBLEND_INVSRCALPHA)
    return;
  if (!BoxOf(draw, vertices, indices, triangleCount, box)) return;
  double x0 = box.x0, x1 = box.x1, y0 = box.y0, y1 = box.y1;
  auto axis = [](double& lo, double& hi, int size, DWORD address) {
    if (address == D3DTADDRESS_WRAP && (lo < 0 || hi > size - 1)) lo = 0, hi = size - 1;
    lo = std::clamp<double>(lo, 0, size - 1), hi = std::clamp<double>(hi, 0, size - 1);
  };
  axis(x0, x1, tex.width, st.stages[0].addressU);
  axis(y0, y1, tex.height, st.stages[0].addressV);
  p.sourceOpaque = tex.opacity->Opaque(tex, static_cast<int>(x0), static_cast<int>(x1), static_cast<int>(y0),
                                       static_cast<int>(y1));
}

}  // namespace

// Makes *draw (a batch's, kept from earlier draws for its storage) ready; false when nothing is drawn.
bool PrepareDraw(const RasterState& state, const RasterVertex* vertices, const uint32_t* indices, int triangleCount,
                 PreparedDraw* draw) {
  if (state.scissor.left >= state.scissor.right || state.scissor.top >= state.scissor.bottom) return false;
  draw->triangles.clear();
  draw->selfSampling = false;
  draw->interpreter = false;
  RasterState& filtered = draw->state;
  filtered = state;
  for (int s = 0; s < kMaxStages; ++s) {
    if (!state.textures[s].bits) continue;
    // ps.1.x samples coordinate set N into tN; fixed-function stages name their set.
    const int set = state.pixelShader ? s : static_cast<int>(state.stages[s].texCoordIndex & 0xFFFF) % kMaxTexCoords;
    filtered.stages[s].minified = DrawMinifies(vertices, indices, triangleCount, set, state.textures[s]);
  }
  draw->pipeline = MakePipeline(filtered);
  // Read here, under the device's lock: whoever clears it draws what is held first (a lock, a copy) or
  // clears it before anything is held (a restored copy), so it holds until the batch is drawn.
  draw->pipeline.targetAlphaSet = draw->pipeline.opaqueTarget && state.target.alphaOpaque &&
                                  state.target.alphaOpaque->load(std::memory_order_relaxed);
  const Pipeline& pipeline = draw->pipeline;
  // Not reserved for every triangle given: most of a storm's drops are off the target and never kept, and
  // the storage stays with the batch for the next draws.
  std::vector<Triangle>& triangles = draw->triangles;
  // A quad drawn axis-aligned (most of the engine's draws) becomes one rectangle: one span a row, not two.
  // Each triangle made may join the one made just before it, unless that one has just taken its partner;
  // merged as they come, so that no triangle (several hundred bytes) is moved afterwards.
  size_t open = SIZE_MAX;  // the last triangle, while it may still take a partner
  for (int i = 0; i < triangleCount; ++i) {
    const RasterVertex* v[3] = {&vertices[indices[3 * i]], &vertices[indices[3 * i + 1]], &vertices[indices[3 * i + 2]]};
    size_t k = triangles.size();
    SetupTriangle(pipeline, v, triangles);
    while (k < triangles.size()) {
      if (open == SIZE_MAX || open + 1 != k ||
          !MergeRectangle(pipeline, triangles[open], triangles[k], state.scissor)) {
        open = k++;
        continue;
      }
      triangles.erase(triangles.begin() + static_cast<ptrdiff_t>(k));
      const Triangle& merged = triangles[open];
      if (merged.xMin > merged.xMax || merged.yMin > merged.yMax) {
        triangles.erase(triangles.begin() + static_cast<ptrdiff_t>(open));
        --k;
      }
      open = SIZE_MAX;
    }
  }
  if (triangles.empty()) return false;
  draw->yMin = state.scissor.bottom;
  draw->yMax = state.scissor.top;
  int64_t pixels = 0;
  for (const Triangle& t : triangles) {
    draw->yMin = std::min(draw->yMin, t.yMin);
    draw->yMax = std::max(draw->yMax, t.yMax);
    pixels += static_cast<int64_t>(t.yMax - t.yMin + 1) * (t.xMax - t.xMin + 1);
    if (state.pixelShader && !(pipeline.tapSum && t.affine)) draw->interpreter = true;
  }
  SampledBox box;
  FindAlphaRows(*draw, vertices, indices, triangleCount, pixels, box);
  // A shader's pixel costs about one plain textured pixel per instruction.
  draw->weight = pixels * (state.pixelShader ? 1 + static_cast<int64_t>(state.pixelShader->code.size()) : 1);
  for (const TextureView& t : state.textures) draw->selfSampling |= t.bits != nullptr && t.bits == state.target.bits;
  FindOpaqueSource(*draw, vertices, indices, triangleCount, box);
  // What is known of the target's texels goes with the pixels this draw changes (and again once it is drawn).
  if (state.target.opacity) state.target.opacity->Forget();
  return true;
}

}  // namespace raster_detail

}  // namespace platform::d3d8

#pragma once
// The software rasteriser behind IDirect3DDevice8: triangles in screen space with Direct3D 8's rules
// (pixel centres at integer coordinates, top-left fill rule, perspective-correct attributes through rhw,
// scissoring by the viewport), texture stages or a pixel shader per pixel, then alpha blending into the
// render target. Deterministic: large draws are split by rows over worker threads and every pixel is
// computed the same way whatever the split.

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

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

struct TextureView;

/// Which texels of a surface's 32-bit pixels are opaque (alpha 0xFF), row by row: a picture with no clear
/// texel drawn with the normal alpha blend needs no blend at all, only its colours stored. A row is looked at
/// the first time a draw asks about it and kept until the pixels change; whoever writes them (a lock, a copy,
/// a clear, a draw into them) calls Forget.
class TexelOpacity {
 public:
  /// The pixels are about to change, or have changed (any thread may say so).
  void Forget() { version_.fetch_add(1, std::memory_order_acq_rel); }
  /// Whether every texel of columns [x0, x1] of rows [y0, y1] (inside the texture) has alpha 0xFF. Asked
  /// only by the thread making draws ready (under the device's lock).
  bool Opaque(const TextureView& texture, int x0, int x1, int y0, int y1);

 private:
  struct Row {
    uint64_t version = 0;  // of the pixels the columns below were found in (0: never looked at)
    int first = 0, last = -1;  // the first and the last column with alpha below 0xFF (first > last: none)
  };
  std::atomic<uint64_t> version_{1};
  std::vector<Row> rows_;
};

/// Level 0 of a bound texture; bits null when the stage has none (it then reads opaque white).
struct TextureView {
  const uint8_t* bits = nullptr;
  int width = 0;
  int height = 0;
  int pitch = 0;
  D3DFORMAT format = 0;
  /// Its surface's word on its texels' alpha (null: nothing is known, every texel may have any alpha).
  TexelOpacity* opacity = nullptr;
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
  /// For an X8R8G8B8 target, its surface's word on its alpha bytes: true while every pixel's is 0xFF (as a
  /// draw or a clear leaves them), so that a draw need not store them again where it leaves the colour as it
  /// is. Whoever else writes the pixels (a lock, a copy, a restored copy) sets it false first. Null: unknown.
  std::atomic<bool>* alphaOpaque = nullptr;
  /// The surface's word on which of its texels are opaque, forgotten by every draw and clear into it (null:
  /// nobody samples these pixels as a texture).
  TexelOpacity* opacity = nullptr;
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

struct PreparedDraw;

/// Draws into one render target kept back and then drawn together: a blur pass is dozens of draws of a
/// few thousand pixels each, and spreading each over the worker threads on its own costs more in waking
/// and waiting than its pixels. A batch spreads its rows once; each thread runs every draw over its own
/// rows in the order given, so every pixel sees the same steps as when the draws run one by one.
class DrawBatch {
 public:
  DrawBatch();
  ~DrawBatch();
  DrawBatch(const DrawBatch&) = delete;
  DrawBatch& operator=(const DrawBatch&) = delete;

  /// Whether a draw with this state may join: the batch is empty, or the draw writes the same target,
  /// samples none of it (its rows would be read while other threads write them), and the batch holds no
  /// draw that samples its own target.
  bool Accepts(const RasterState& state) const;
  /// Takes the draw in (state and triangles are copied; the texture and target pixels must stay until
  /// Flush). Call only when Accepts.
  void Add(const RasterState& state, const RasterVertex* vertices, const uint32_t* indices, int triangleCount);
  /// Draws what the batch holds, in order, and empties it.
  void Flush();
  bool Empty() const { return count_ == 0; }
  size_t Size() const { return count_; }
  /// Whether a held draw writes or samples these pixels.
  bool Touches(const uint8_t* bits) const;
  /// The bytes kept for the triangles of the next draws.
  size_t KeptTriangleBytes() const;

 private:
  // The first count_ are held; the rest are kept for their storage (a draw's triangles), so that a frame
  // of draws allocates nothing once its sizes have been seen.
  std::vector<std::unique_ptr<PreparedDraw>> draws_;
  size_t count_ = 0;
  // For each kept draw, the most triangles it held in the batches since the storage was last fitted, and
  // how many batches that has been (see Flush).
  std::vector<size_t> mostOfLate_;
  uint32_t batchesSinceFitted_ = 0;
  // While tests compare the paths (see platform/testing/d3d8_hooks.h): the draws as they were given, which
  // each path prepares and draws again. The first givenCount_ are held; the rest are kept for their storage.
  struct GivenDraw;
  std::vector<std::unique_ptr<GivenDraw>> given_;
  size_t givenCount_ = 0;
  // Draws the given draws again by each path the processor runs but the one in use, from the target's pixels
  // as they are (which it puts back), and keeps what each drew; then, once the batch is drawn, compares all
  // with the general path's.
  void DrawByOtherPaths();
  void CompareWithGeneral();
};

/// Fills rect (already inside the target) with a colour given as 0xAARRGGBB.
void FillRect(const RasterTarget& target, const RECT& rect, uint32_t argb);

/// The rounded a*b/255 used by every 8-bit product of the pipeline.
inline uint32_t Mul255(uint32_t a, uint32_t b) {
  uint32_t t = a * b + 128;
  return (t + (t >> 8)) >> 8;
}

}  // namespace platform::d3d8

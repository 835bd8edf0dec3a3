#pragma once
// The device's vertex stage, under Device::Draw: a draw's triangles as a list of vertex indices, its vertices
// read from the stream and brought to the screen (as given when pretransformed; else through world * view *
// projection or the vertex shader, then the viewport), and the triangles with a corner behind the eye
// clipped at the near plane. The caller has checked the draw; the pipeline only reads and computes.

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

#include "platform/d3d8/rasterizer.h"
#include "platform/d3d8/shader_program.h"

namespace platform::d3d8 {

// Where each part of a flexible vertex format lies in a vertex.
struct FvfLayout {
  bool pretransformed = false;
  UINT diffuse = 0;  // offset, 0 when absent
  bool hasDiffuse = false;
  int texCount = 0;
  UINT tex[kMaxTexCoords]{};
  UINT texSize[kMaxTexCoords]{};
  UINT stride = 0;
};

// False for a layout the device does not read.
bool ParseFvf(DWORD fvf, FvfLayout* out);

// A vertex shader: what its input registers load from the stream, and its program.
struct VertexElement {
  DWORD reg;
  DWORD type;
  UINT offset;
};
struct VertexShader {
  std::vector<VertexElement> elements;
  ShaderProgram program;
};

class VertexPipeline {
 public:
  // How one draw's vertices are read and transformed.
  struct Source {
    const uint8_t* data = nullptr;
    UINT stride = 0;
    const VertexShader* shader = nullptr;  // null: the fixed function over `fvf`
    FvfLayout fvf;
    D3DMATRIX worldViewProjection{};     // for the fixed function's untransformed vertices
    const float (*constants)[4] = nullptr;  // the vertex shader's constant registers
    D3DVIEWPORT8 viewport{};
  };

  // Makes the screen vertices and the triangle list of a draw of primitiveCount triangles of `type` (a
  // list, strip or fan); they stay valid until the next Run.
  void Run(D3DPRIMITIVETYPE type, UINT primitiveCount, const Source& source);
  const RasterVertex* Vertices() const { return vertices_.data(); }
  size_t VertexCount() const { return vertices_.size(); }
  const std::vector<uint32_t>& Triangles() const { return *triangles_; }

 private:
  // A vertex before the viewport: clip-space position and attributes.
  struct ClipVertex {
    float pos[4];
    float attr[kAttrCount];
  };
  // Leaves a new element as it is rather than zeroing it: Run writes every vertex it makes before use,
  // and a layer of thousands of drops would otherwise clear a megabyte a frame first.
  template <typename T>
  struct Uninitialised : std::allocator<T> {
    template <typename U>
    struct rebind {
      using other = Uninitialised<U>;
    };
    Uninitialised() = default;
    template <typename U>
    Uninitialised(const Uninitialised<U>&) noexcept {}
    template <typename U>
    void construct(U* p) noexcept {
      ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) {
      ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
  };

  static void RunVertexShader(const VertexShader& shader, const float (*constants)[4], const uint8_t* vertex,
                              ClipVertex* out);
  static void Project(const D3DVIEWPORT8& viewport, const ClipVertex& c, RasterVertex* out);
  void ExpandIndices(D3DPRIMITIVETYPE type, UINT primitiveCount);
  void ReadPretransformed(const Source& source, size_t vertexCount);
  void Transform(const Source& source, size_t vertexCount);
  void ClipAndProject(const D3DVIEWPORT8& viewport, UINT primitiveCount);

  // The storage, kept from one draw to the next so that a draw allocates nothing once the sizes have been
  // seen.
  std::vector<uint32_t> indices_;
  std::vector<uint32_t> clippedIndices_;
  std::vector<RasterVertex, Uninitialised<RasterVertex>> vertices_;
  std::vector<ClipVertex, Uninitialised<ClipVertex>> clip_;
  const std::vector<uint32_t>* triangles_ = &indices_;
};

}  // namespace platform::d3d8

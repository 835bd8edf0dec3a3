// The rasteriser's loops for additive blending and for the source alpha over nothing, for textures modulated
// by colours that change across a triangle or drawn in perspective, for untextured triangles of one colour,
// for mostly clear pictures blown up (pixels that sample only clear texels are not blended at all) and for
// pictures without clear texels (their colours are stored, not blended) stand in for the general stage loop
// and blend formula: every draw here runs with the general loops, then with the specialised ones (with and
// without AVX2), and the pictures must agree byte for byte.

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "platform/testing/d3d8_hooks.h"
#include "platform/testing/device_fixture.h"

namespace {

using d3dtest::TexVertex;

constexpr int kW = 101, kH = 37;  // spans of 64 and a ragged rest
constexpr int kTexW = 64, kTexH = 32;

// A turned strip from (x, y), `length` long and `width` wide, head colour at its start, tail at its end, as
// the spray lays its streaks.
std::vector<TexVertex> Strip(float x, float y, float length, float width, float angle, DWORD head, DWORD tail,
                             float u0, float u1, float v0 = 0, float v1 = 1) {
  const float c = std::cos(angle), s = std::sin(angle);
  auto at = [&](float along, float across, DWORD colour, float u, float v) {
    return TexVertex{x + along * c - across * s, y + along * s + across * c, 0, 1, colour, u, v};
  };
  const TexVertex a = at(0, 0, head, u0, v0), b = at(length, 0, tail, u1, v0), d = at(0, width, head, u0, v1),
                  e = at(length, width, tail, u1, v1);
  return {a, b, d, d, b, e};
}

std::vector<TexVertex> Quad(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1,
                            DWORD colour) {
  const TexVertex a{x0, y0, 0, 1, colour, u0, v0}, b{x1, y0, 0, 1, colour, u1, v0}, d{x0, y1, 0, 1, colour, u0, v1},
      e{x1, y1, 0, 1, colour, u1, v1};
  return {a, b, d, d, b, e};
}

// A quad of w x h about (cx, cy), turned by `angle`, showing the texture's [u0, u1] x [v0, v1].
std::vector<TexVertex> Turned(float cx, float cy, float w, float h, float angle, float u0, float v0, float u1, float v1,
                              DWORD colour) {
  const float c = std::cos(angle), s = std::sin(angle);
  auto at = [&](float x, float y, float u, float v) {
    return TexVertex{cx + x * c - y * s, cy + x * s + y * c, 0, 1, colour, u, v};
  };
  const TexVertex a = at(-w / 2, -h / 2, u0, v0), b = at(w / 2, -h / 2, u1, v0), d = at(-w / 2, h / 2, u0, v1),
                  e = at(w / 2, h / 2, u1, v1);
  return {a, b, d, d, b, e};
}

struct Shape {
  const char* name;
  std::vector<TexVertex> vertices;  // a triangle list
  DWORD address;
  bool opaquePart = false;  // inside the opaque part of the opaque picture, drawn with it too
};

std::vector<Shape> Shapes() {
  std::vector<Shape> shapes;
  // Texel centres on pixel centres: the 1:1 copy path.
  shapes.push_back({"one texel a pixel", Quad(2.5f, 1.5f, 66.5f, 33.5f, 0, 0, 1, 1, 0xC0FF8040), D3DTADDRESS_CLAMP});
  shapes.push_back({"one texel a pixel, white", Quad(30.5f, 3.5f, 94.5f, 35.5f, 0, 0, 1, 1, 0xFFFFFFFF),
                    D3DTADDRESS_CLAMP});
  shapes.push_back({"magnified between texels", Quad(0.3f, 0.2f, 100.7f, 36.9f, 0.05f, 0.1f, 0.8f, 0.9f, 0x9020C0F0),
                    D3DTADDRESS_CLAMP});
  // Stretched along texel rows inside the texture, shrunk about one and a half texels a pixel and just under
  // two, and mirrored; rows of 40, 33 and 101 pixels end a register's lanes early.
  shapes.push_back({"shrunk between texels", Quad(0.5f, 0.2f, 40.5f, 36.9f, 0.02f, 0.05f, 0.97f, 0.95f, 0xFFFFFFFF),
                    D3DTADDRESS_CLAMP});
  shapes.push_back({"shrunk about two texels a pixel", Quad(60.5f, 0.5f, 93.5f, 36.5f, 0.005f, 0.02f, 0.995f, 0.97f, 0xA0FFFFFF),
                    D3DTADDRESS_CLAMP});
  shapes.push_back({"magnified, mirrored", Quad(0.3f, 0.2f, 100.7f, 36.9f, 0.9f, 0.1f, 0.1f, 0.8f, 0xFF40C0FF),
                    D3DTADDRESS_CLAMP});
  // Colours that differ along the strip in every channel, and in alpha alone (reaching 0 and 255).
  std::vector<TexVertex> streaks = Strip(4, 3, 95, 3.4f, 0.35f, 0x0040FF20, 0xFFFF1080, 0, 1);
  for (const auto& v : Strip(90, 2, 120, 2.2f, 1.9f, 0x00FFFFFF, 0xFFFFFFFF, 0, 1)) streaks.push_back(v);
  for (const auto& v : Strip(10, 30, 80, 6.0f, -0.2f, 0x80FFFFFF, 0x20102030, 0.1f, 0.9f)) streaks.push_back(v);
  shapes.push_back({"turned strips, colours along them", streaks, D3DTADDRESS_CLAMP});
  // Streaks thrown every way from one point, a pixel or two across and faded from a clear head: each row
  // crosses one to three pixels, and the rows of a streak are shaded a few pixels at a time across rows.
  std::vector<TexVertex> fan;
  for (int k = 0; k < 12; ++k)
    for (const auto& v : Strip(50.3f, 18.6f, 40, 1.1f + 0.2f * static_cast<float>(k % 4), 0.55f * static_cast<float>(k),
                               0x00FFFFFF, 0xC8FFFFFF, 0, 0.8f))
      fan.push_back(v);
  shapes.push_back({"thin streaks every way", fan, D3DTADDRESS_CLAMP});
  // Wider ones, whose rows cross three to five pixels: a row's four lanes then often reach past the end of
  // the batch's ring of lanes.
  std::vector<TexVertex> wider;
  for (int k = 0; k < 12; ++k)
    for (const auto& v : Strip(50.3f, 18.6f, 40, 2.9f, 0.4f + 0.55f * static_cast<float>(k), 0x00FFFFFF, 0xC8FFFFFF, 0, 0.8f))
      wider.push_back(v);
  shapes.push_back({"streaks of three or four pixels a row", wider, D3DTADDRESS_CLAMP});
  // Rain: long streaks of one colour, the texture shrunk about two texels a pixel along them, at slight turns
  // either way and flat; their rows cross from one pixel to the whole target, so spans end at every lane.
  std::vector<TexVertex> rain;
  for (int k = 0; k < 9; ++k)
    for (const auto& v : Strip(-6.3f + 3.1f * static_cast<float>(k), 2.4f + 3.7f * static_cast<float>(k), 30 + 11 * static_cast<float>(k),
                               1.3f + 0.25f * static_cast<float>(k % 3), 0.012f * static_cast<float>(k - 4), 0x80C8C8C8,
                               0x80C8C8C8, 0.02f, 0.97f))
      rain.push_back(v);
  shapes.push_back({"shrunk streaks of one colour, slightly turned", rain, D3DTADDRESS_CLAMP});
  // Rain with its field turned well away from the rows: a pixel or two of a row each, gathered from row to row.
  std::vector<TexVertex> steep;
  for (int k = 0; k < 12; ++k)
    for (const auto& v : Strip(4.7f + 7.2f * static_cast<float>(k), 1.2f + 0.6f * static_cast<float>(k % 4),
                               12 + 1.5f * static_cast<float>(k), 1.1f + 0.2f * static_cast<float>(k % 3),
                               1.05f + 0.09f * static_cast<float>(k % 5), 0x80C8C8C8, 0x80C8C8C8, 0.03f, 0.96f))
      steep.push_back(v);
  shapes.push_back({"shrunk streaks of one colour, steep", steep, D3DTADDRESS_CLAMP});
  // The same from a few texels about the specks' plus (see Specks): far fewer texels than pixels, so rows
  // whose footprints reach no alpha are known and left out.
  std::vector<TexVertex> steepSpeck;
  for (int k = 0; k < 12; ++k)
    for (const auto& v : Strip(4.7f + 7.2f * static_cast<float>(k), 1.2f + 0.6f * static_cast<float>(k % 4),
                               12 + 1.5f * static_cast<float>(k), 1.1f + 0.2f * static_cast<float>(k % 3),
                               1.05f + 0.09f * static_cast<float>(k % 5), 0x80C8C8C8, 0x80C8C8C8,
                               (15.3f + 0.4f * static_cast<float>(k % 3)) / kTexW, 24.6f / kTexW, 10.8f / kTexH,
                               (13.1f + 0.3f * static_cast<float>(k % 2)) / kTexH))
      steepSpeck.push_back(v);
  shapes.push_back({"shrunk streaks of one colour, steep, about a speck", steepSpeck, D3DTADDRESS_CLAMP});
  // Long rows from texels left of the plus, reaching it at most at their ends: spans none of whose pixels
  // sample alpha, whose target pixels beyond them must stay as they were.
  std::vector<TexVertex> beside;
  for (int k = 0; k < 6; ++k)
    for (const auto& v : Strip(3.3f + 2.1f * static_cast<float>(k), 2.2f + 5.6f * static_cast<float>(k), 40 + 4 * static_cast<float>(k),
                               1.4f + 0.3f * static_cast<float>(k % 2), 0.01f * static_cast<float>(k - 2), 0x80C8C8C8,
                               0x80C8C8C8, 2.4f / kTexW, (15.6f + 0.5f * static_cast<float>(k)) / kTexW,
                               10.8f / kTexH, 13.2f / kTexH))
      beside.push_back(v);
  shapes.push_back({"shrunk streaks of one colour beside a speck", beside, D3DTADDRESS_CLAMP});
  shapes.push_back({"whole target, colours at the corners, wrapped",
                    {{-0.5f, -0.5f, 0, 1, 0xFF000000, -1.3f, -0.4f},
                     {100.5f, -0.5f, 0, 1, 0x80FF8000, 2.1f, -0.4f},
                     {-0.5f, 36.5f, 0, 1, 0x0000FFFF, -1.3f, 1.7f},
                     {-0.5f, 36.5f, 0, 1, 0x0000FFFF, -1.3f, 1.7f},
                     {100.5f, -0.5f, 0, 1, 0x80FF8000, 2.1f, -0.4f},
                     {100.5f, 36.5f, 0, 1, 0xFFFFFFFF, 2.1f, 1.7f}},
                    D3DTADDRESS_WRAP});
  // A few texels with alpha in a clear picture, blown up (see Specks): most pixels sample only clear texels.
  shapes.push_back({"blown up about a speck", Quad(0.3f, 0.2f, 100.7f, 36.9f, 16.2f / kTexW, 9.1f / kTexH, 26.4f / kTexW,
                                                   15.3f / kTexH, 0xE0FFC080),
                    D3DTADDRESS_CLAMP});
  shapes.push_back({"blown up about a speck, white", Quad(3.3f, 2.2f, 97.7f, 34.9f, 17.2f / kTexW, 9.6f / kTexH,
                                                          23.9f / kTexW, 14.7f / kTexH, 0xFFFFFFFF),
                    D3DTADDRESS_CLAMP});
  // Running off the target's right edge with the speck in the part cut off: rows that show no alpha, and
  // pixels left of the quad that keep whatever they had.
  shapes.push_back({"blown up about a speck, off the right edge",
                    Quad(40.3f, 4.2f, 180.7f, 31.9f, 10.6f / kTexW, 8.7f / kTexH, 22.0f / kTexW, 14.8f / kTexH, 0xFFFFFFFF),
                    D3DTADDRESS_CLAMP});
  shapes.push_back({"blown up about a speck, turned",
                    Turned(50, 18, 90, 40, 0.4f, 39.3f / kTexW, 16.2f / kTexH, 49.6f / kTexW, 24.1f / kTexH, 0xFFFFFFFF),
                    D3DTADDRESS_CLAMP});
  // Footprints past every side of the texture: spans along texel rows (enlarged, and shrunk about two texels a
  // pixel) and turned ones, clamped and wrapped.
  shapes.push_back({"enlarged past the edges", Quad(0.3f, 0.2f, 100.7f, 36.9f, -0.2f, -0.3f, 1.15f, 1.25f, 0xE0FF80C0),
                    D3DTADDRESS_CLAMP});
  shapes.push_back({"turned past the edges",
                    Turned(50, 18, 96, 44, 0.3f, -0.2f, -0.25f, 1.2f, 1.3f, 0xFFFFFFFF), D3DTADDRESS_CLAMP});
  for (const DWORD address : {D3DTADDRESS_CLAMP, D3DTADDRESS_WRAP}) {
    const char* name = address == D3DTADDRESS_WRAP ? "shrunk past the edges, wrapped" : "shrunk past the edges";
    shapes.push_back({name, Quad(0.6f, 0.4f, 100.2f, 36.7f, -0.7f, -0.6f, 2.4f, 2.2f, 0xC0FFFFFF), address});
  }
  // So far out along the rows that single precision steps the coordinates unevenly, four texels at a time:
  // a few pixels apart, they may reach more columns than two texels a pixel would.
  shapes.push_back({"stretched along rows far past the edges, wrapped",
                    Quad(0.6f, 0.4f, 100.2f, 36.7f, -600000.0f, -0.6f, -599997.0f, 2.2f, 0xC0FFFFFF), D3DTADDRESS_WRAP});
  shapes.push_back({"turned past the edges, wrapped",
                    Turned(50, 18, 96, 44, -0.5f, -0.7f, -0.4f, 1.6f, 1.5f, 0xFF80FF40), D3DTADDRESS_WRAP});
  // Inside the opaque part of the opaque picture (see OpaquePicture): 1:1 as a rectangle and as one triangle
  // (white, coloured and faded), two rows at a time down to its clear rows as the wave draws a background,
  // enlarged and turned.
  for (const DWORD colour : {0xFFFFFFFFu, 0xFF8040C0u, 0xC0FFFFFFu}) {
    shapes.push_back({"one texel a pixel, opaque part", Quad(2.5f, 1.5f, 34.5f, 21.5f, 0, 0, 32.0f / kTexW, 20.0f / kTexH, colour),
                      D3DTADDRESS_CLAMP, true});
    std::vector<TexVertex> one = Quad(40.5f, 3.5f, 92.5f, 29.5f, 2.0f / kTexW, 1.0f / kTexH, 54.0f / kTexW, 27.0f / kTexH, colour);
    one.resize(3);
    shapes.push_back({"one texel a pixel, one triangle, opaque part", one, D3DTADDRESS_CLAMP, true});
  }
  std::vector<TexVertex> rows;
  for (int k = 0; k < 15; ++k)
    for (const auto& v : Quad(2.5f + static_cast<float>(k % 3), 1.5f + 2.0f * static_cast<float>(k),
                              42.5f + static_cast<float>(k % 3), 3.5f + 2.0f * static_cast<float>(k), 0,
                              2.0f * static_cast<float>(k) / kTexH, 40.0f / kTexW, (2.0f * static_cast<float>(k) + 2) / kTexH,
                              0xFFFFFFFF))
      rows.push_back(v);
  shapes.push_back({"two rows at a time, opaque part down to the clear rows", rows, D3DTADDRESS_CLAMP, true});
  shapes.push_back({"magnified, opaque part", Quad(0.3f, 0.2f, 100.7f, 36.9f, 3.2f / kTexW, 2.1f / kTexH, 30.4f / kTexW,
                                                   21.3f / kTexH, 0xFFFFC080),
                    D3DTADDRESS_CLAMP, true});
  shapes.push_back({"magnified, opaque part, filtered into the clear rows",
                    Quad(0.3f, 0.2f, 100.7f, 36.9f, 3.2f / kTexW, 14.1f / kTexH, 30.4f / kTexW, 27.9f / kTexH, 0xFFFFFFFF),
                    D3DTADDRESS_CLAMP, true});
  shapes.push_back({"turned, opaque part",
                    Turned(50, 18, 60, 30, 0.3f, 4.0f / kTexW, 3.0f / kTexH, 30.0f / kTexW, 20.0f / kTexH, 0xFFFFFFFF),
                    D3DTADDRESS_CLAMP, true});
  // Past the left edge: clamped, the opaque first column; wrapped, the columns at the right with alpha.
  for (const DWORD address : {D3DTADDRESS_CLAMP, D3DTADDRESS_WRAP})
    shapes.push_back({address == D3DTADDRESS_WRAP ? "past the left edge, opaque rows, wrapped" : "past the left edge, opaque rows",
                      Quad(0.3f, 0.2f, 100.7f, 36.9f, -0.2f, 0.1f, 0.4f, 0.6f, 0xFFFFFFFF), address, true});
  shapes.push_back({"in perspective, one colour",
                    {{3, 2, 0, 1.0f, 0xA0FF6020, 0.1f, 0}, {98, 8, 0, 0.3f, 0xA0FF6020, 1.2f, 0.1f},
                     {12, 35, 0, 0.6f, 0xA0FF6020, 0, 1.1f}},
                    D3DTADDRESS_CLAMP});
  shapes.push_back({"in perspective, colours at the corners",
                    {{1, 1, 0, 1.0f, 0xFF4080C0, 0, 0}, {99, 5, 0, 0.5f, 0x10FFFFFF, 1, 0}, {20, 36, 0, 0.25f, 0xA0000000, 0.3f, 1}},
                    D3DTADDRESS_CLAMP});
  // A picture turned away about its left edge and blown up twice, as a blurred sprite is drawn back: the
  // rows' left ends upright at the same depth, the right edge nearer; inside the texture, then past every
  // side of it, clamped and wrapped.
  auto tilted = [](float u0, float v0, float u1, float v1, DWORD colour) {
    const float near = 1.0f / 1.0975f;
    return std::vector<TexVertex>{{7.5f, 3.5f, 0, 1, colour, u0, v0},         {96.6f, 0.2f, 0, near, colour, u1, v0},
                                  {7.5f, 33.5f, 0, 1, colour, u0, v1},        {7.5f, 33.5f, 0, 1, colour, u0, v1},
                                  {96.6f, 0.2f, 0, near, colour, u1, v0},     {96.6f, 36.8f, 0, near, colour, u1, v1}};
  };
  shapes.push_back({"in perspective, magnified twice", tilted(0.1f, 0.2f, 0.8f, 0.67f, 0xD0FFE0C0), D3DTADDRESS_CLAMP});
  for (const DWORD address : {D3DTADDRESS_CLAMP, D3DTADDRESS_WRAP})
    shapes.push_back({address == D3DTADDRESS_WRAP ? "in perspective, magnified past the edges, wrapped"
                                                  : "in perspective, magnified past the edges",
                      tilted(-0.15f, -0.2f, 0.6f, 1.15f, 0xFFFFFFFF), address});
  return shapes;
}

struct Blend {
  const char* name;
  DWORD src, dst;
};

const Blend kBlends[] = {
    {"one, one", D3DBLEND_ONE, D3DBLEND_ONE},
    {"source colour, one", D3DBLEND_SRCCOLOR, D3DBLEND_ONE},
    {"source alpha, one", D3DBLEND_SRCALPHA, D3DBLEND_ONE},
    {"source alpha, inverse source alpha", D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA},
    {"source alpha, zero", D3DBLEND_SRCALPHA, D3DBLEND_ZERO},
    {"destination colour, one", D3DBLEND_DESTCOLOR, D3DBLEND_ONE},
    {"no blending", 0, 0},
};

// Texture times diffuse in colour and alpha, or the texture's colour with its alpha times diffuse.
struct Stage {
  const char* name;
  DWORD colourOp;
};

const Stage kStages[] = {{"modulated", D3DTOP_MODULATE}, {"colour from the texture", D3DTOP_SELECTARG1}};

struct Output {
  const char* name;
  D3DFORMAT texture, target;
};

const Output kOutputs[] = {
    {"32-bit", D3DFMT_A8R8G8B8, D3DFMT_A8R8G8B8},
    {"opaque formats", D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8},
    {"texels with alpha onto an opaque target", D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8},
    {"16-bit target", D3DFMT_A8R8G8B8, D3DFMT_R5G6B5},
};

// A picture whose texels are opaque but for the last four rows (clear, as the rows a picture's texture has
// past its own height), the last four columns (any alpha) and one colour-keyed texel at (40, 5).
std::vector<uint32_t> OpaquePicture(uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint32_t> texels(kTexW * kTexH);
  for (int y = 0; y < kTexH; ++y)
    for (int x = 0; x < kTexW; ++x) {
      uint32_t& t = texels[y * kTexW + x];
      t = static_cast<uint32_t>(random());
      if (y >= kTexH - 4)
        t &= 0x00FFFFFFu;
      else if (x < kTexW - 4)
        t |= 0xFF000000u;
    }
  texels[5 * kTexW + 40] &= 0x00FFFFFFu;
  return texels;
}

class RasterBlendPathsTest : public d3dtest::DeviceTest {
 protected:
  void TearDown() override {
    platform::UseRasterPathsForTesting(platform::RasterPaths::kAll);
    d3dtest::DeviceTest::TearDown();
  }

  std::vector<uint8_t> Draw(const Shape& shape, const Blend& blend, DWORD filter) {
    IDirect3DSurface8* bb = nullptr;
    EXPECT_EQ(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &bb), D3D_OK);
    D3DSURFACE_DESC desc;
    bb->GetDesc(&desc);
    const size_t row = desc.Format == D3DFMT_R5G6B5 ? kW * 2 : kW * 4;
    D3DLOCKED_RECT lr;
    EXPECT_EQ(bb->LockRect(&lr, nullptr, 0), D3D_OK);
    std::mt19937 random(7);
    for (int y = 0; y < kH; ++y)
      for (size_t x = 0; x < row; ++x) static_cast<uint8_t*>(lr.pBits)[y * lr.Pitch + x] = static_cast<uint8_t>(random());
    bb->UnlockRect();
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, blend.src != 0);
    if (blend.src != 0) {
      device->SetRenderState(D3DRS_SRCBLEND, blend.src);
      device->SetRenderState(D3DRS_DESTBLEND, blend.dst);
    }
    device->SetTextureStageState(0, D3DTSS_ADDRESSU, shape.address);
    device->SetTextureStageState(0, D3DTSS_ADDRESSV, shape.address);
    device->SetTextureStageState(0, D3DTSS_MINFILTER, filter);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, filter);
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, static_cast<UINT>(shape.vertices.size() / 3),
                                      shape.vertices.data(), sizeof(TexVertex)),
              D3D_OK);
    std::vector<uint8_t> out(row * kH);
    EXPECT_EQ(bb->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    for (int y = 0; y < kH; ++y) std::memcpy(&out[y * row], static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch, row);
    bb->UnlockRect();
    bb->Release();
    return out;
  }
};

TEST_F(RasterBlendPathsTest, SpecialisedLoopsDrawAsTheGeneralOnes) {
  const std::vector<Shape> shapes = Shapes();
  for (const Output& output : kOutputs) {
    MakeDevice(kW, kH, output.target);
    TexturedState();
    std::mt19937 random(3);
    std::vector<uint32_t> texels(kTexW * kTexH);
    for (uint32_t& t : texels) t = static_cast<uint32_t>(random());
    texels[0] = 0xFFFFFFFFu, texels[1] = 0, texels[2] = 0x80FFFFFFu;  // the extremes
    IDirect3DTexture8* texture = MakeTexture(kTexW, kTexH, output.texture, texels);
    // Specks: clear texels of any colour, but for a plus of them about (20, 12), and one at (44, 20) with a
    // faint neighbour, in alpha.
    for (uint32_t& t : texels) t &= 0x00FFFFFFu;
    for (const auto& [x, y, a] : std::vector<std::tuple<int, int, uint32_t>>{
             {20, 12, 0xDC}, {19, 12, 0x28}, {21, 12, 0x46}, {20, 11, 0x19}, {20, 13, 0x01}, {44, 20, 0xFF}, {45, 21, 0x07}})
      texels[y * kTexW + x] |= a << 24;
    IDirect3DTexture8* specks = MakeTexture(kTexW, kTexH, output.texture, texels);
    IDirect3DTexture8* opaque = MakeTexture(kTexW, kTexH, output.texture, OpaquePicture(5));
    // Without a texture the stage reads white: the vertex colours alone.
    for (IDirect3DTexture8* bound : {texture, specks, opaque, static_cast<IDirect3DTexture8*>(nullptr)}) {
      device->SetTexture(0, bound);
      const char* picture = bound == specks ? " / specks" : bound == opaque ? " / opaque picture" : !bound ? " / untextured" : "";
      for (const Stage& stage : kStages) {
        device->SetTextureStageState(0, D3DTSS_COLOROP, stage.colourOp);
        for (const Shape& shape : shapes)
          for (const Blend& blend : kBlends)
            if (bound != opaque || shape.opaquePart)
            for (const DWORD filter : {D3DTEXF_POINT, D3DTEXF_LINEAR}) {
              SCOPED_TRACE(std::string(output.name) + picture + " / " + stage.name + " / " +
                           shape.name + " / " + blend.name +
                           (filter == D3DTEXF_POINT ? " / point" : " / filtered"));
              platform::UseRasterPathsForTesting(platform::RasterPaths::kGeneral);
              const auto general = Draw(shape, blend, filter);
              for (const auto paths : {platform::RasterPaths::kBaseline, platform::RasterPaths::kWide256,
                                       platform::RasterPaths::kAll}) {
                platform::UseRasterPathsForTesting(paths);
                const auto fast = Draw(shape, blend, filter);
                ASSERT_EQ(general.size(), fast.size());
                size_t differ = 0, first = 0;
                for (size_t i = 0; i < fast.size(); ++i)
                  if (fast[i] != general[i] && differ++ == 0) first = i;
                EXPECT_EQ(differ, 0u) << (paths == platform::RasterPaths::kAll       ? "all"
                                          : paths == platform::RasterPaths::kWide256 ? "AVX2"
                                                                                     : "baseline")
                                      << " loops, first at byte " << first << ": " << int{fast[first]} << " for "
                                      << int{general[first]};
              }
            }
      }
    }
    device->SetTexture(0, nullptr);
    texture->Release();
    specks->Release();
    opaque->Release();
  }
}

// What a draw found out about a picture's opaque texels holds only until they change: after each way of
// writing them, the picture is drawn again as the general loops draw it.
TEST_F(RasterBlendPathsTest, WhatIsKnownOfOpaqueTexelsGoesWithEveryWriteOfThem) {
  MakeDevice(kW, kH);
  TexturedState();
  IDirect3DSurface8* back = nullptr;
  ASSERT_EQ(device->GetRenderTarget(&back), D3D_OK);
  // Texels [8, 24) x [4, 12) made half clear.
  const RECT part{8, 4, 24, 12};
  std::vector<uint32_t> faded = OpaquePicture(9);
  for (uint32_t& t : faded) t = (t & 0x00FFFFFFu) | 0x80000000u;
  auto imageOf = [&](const std::vector<uint32_t>& texels) {
    IDirect3DSurface8* image = nullptr;
    EXPECT_EQ(device->CreateImageSurface(kTexW, kTexH, D3DFMT_A8R8G8B8, &image), D3D_OK);
    D3DLOCKED_RECT lr;
    EXPECT_EQ(image->LockRect(&lr, nullptr, 0), D3D_OK);
    for (int y = 0; y < kTexH; ++y) std::memcpy(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch, &texels[y * kTexW], kTexW * 4);
    image->UnlockRect();
    return image;
  };
  IDirect3DSurface8* source = imageOf(faded);
  IDirect3DSurface8* opaque = imageOf(OpaquePicture(3));
  struct Writer {
    const char* name;
    bool renderTarget;  // the texture is one (it cannot be locked then)
    std::function<void(IDirect3DSurface8* level)> write;
  };
  auto intoTarget = [&](IDirect3DSurface8* level, const std::function<void()>& draw) {
    ASSERT_EQ(device->SetRenderTarget(level, nullptr), D3D_OK);
    draw();
    ASSERT_EQ(device->SetRenderTarget(back, nullptr), D3D_OK);
  };
  const Writer writers[] = {
      {"a lock", false,
       [&](IDirect3DSurface8* level) {
         D3DLOCKED_RECT l;
         ASSERT_EQ(level->LockRect(&l, &part, 0), D3D_OK);
         for (int y = 0; y < part.bottom - part.top; ++y)
           std::memcpy(static_cast<uint8_t*>(l.pBits) + y * l.Pitch, &faded[(part.top + y) * kTexW + part.left],
                       (part.right - part.left) * 4);
         level->UnlockRect();
       }},
      {"a copy", true,
       [&](IDirect3DSurface8* level) {
         const POINT at{part.left, part.top};
         ASSERT_EQ(device->CopyRects(source, &part, 1, level, &at), D3D_OK);
       }},
      {"a clear", true,
       [&](IDirect3DSurface8* level) {
         intoTarget(level, [&] {
           const RECT r = part;
           ASSERT_EQ(device->Clear(1, &r, D3DCLEAR_TARGET, 0x80306090, 0, 0), D3D_OK);
         });
       }},
      {"a draw into it", true,
       [&](IDirect3DSurface8* level) {
         intoTarget(level, [&] {
           device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
           device->SetTexture(0, nullptr);
           const auto quad = Quad(8, 4, 24, 12, 0, 0, 1, 1, 0x80C06030);
           ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, quad.data(), sizeof(TexVertex)), D3D_OK);
         });
       }},
  };
  const Blend normal{"source alpha, inverse source alpha", D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA};
  // 1:1 (a copy of rows) and enlarged, over the part that changes.
  const Shape shapes[] = {
      {"one texel a pixel", Quad(2.5f, 1.5f, 34.5f, 21.5f, 0, 0, 32.0f / kTexW, 20.0f / kTexH, 0xFFFFFFFF), D3DTADDRESS_CLAMP},
      {"magnified", Quad(0.3f, 0.2f, 100.7f, 36.9f, 3.2f / kTexW, 2.1f / kTexH, 30.4f / kTexW, 21.3f / kTexH, 0xFFFFFFFF),
       D3DTADDRESS_CLAMP}};
  for (const Writer& writer : writers) {
    SCOPED_TRACE(writer.name);
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(kTexW, kTexH, 1, writer.renderTarget ? D3DUSAGE_RENDERTARGET : 0, D3DFMT_A8R8G8B8,
                                    writer.renderTarget ? D3DPOOL_DEFAULT : D3DPOOL_MANAGED, &texture),
              D3D_OK);
    IDirect3DSurface8* level = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(0, &level), D3D_OK);
    for (const Shape& shape : shapes) {
      SCOPED_TRACE(shape.name);
      for (const DWORD filter : {D3DTEXF_POINT, D3DTEXF_LINEAR}) {
        ASSERT_EQ(device->CopyRects(opaque, nullptr, 0, level, nullptr), D3D_OK);
        device->SetTexture(0, texture);
        Draw(shape, normal, filter);  // finds the texels opaque
        writer.write(level);
        device->SetTexture(0, texture);
        const auto fast = Draw(shape, normal, filter);
        platform::UseRasterPathsForTesting(platform::RasterPaths::kGeneral);
        const auto general = Draw(shape, normal, filter);
        platform::UseRasterPathsForTesting(platform::RasterPaths::kAll);
        EXPECT_TRUE(fast == general) << (filter == D3DTEXF_POINT ? "point" : "filtered");
      }
    }
    device->SetTexture(0, nullptr);
    level->Release();
    texture->Release();
  }
  source->Release();
  opaque->Release();
  back->Release();
}

}  // namespace

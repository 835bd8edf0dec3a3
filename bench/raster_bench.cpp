// The software rasteriser against pixman on the same pixels, and the blur pixel shader against a plain
// copy of the back buffer. Each benchmark times its reference in the same run and reports
// ratio = our time / reference time (goals: quads <= 1.0, blur <= 20). The references run on one thread;
// the rasteriser spreads a large draw over as many threads as the process has cores, so the rows with goals
// run the program pinned to one core (taskset), where it draws on the calling thread alone.

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <time.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "platform/d3d8.h"
#include "platform/d3dx8.h"

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;

struct Vertex {
  float x, y, z, rhw;
  DWORD colour;
  float u, v;
};

std::vector<uint32_t> RandomPixels(int w, int h, bool premultiplied) {
  std::mt19937 rng(7);
  std::vector<uint32_t> p(static_cast<size_t>(w) * h);
  for (auto& px : p) {
    uint32_t a = rng() & 255, r = rng() & 255, g = rng() & 255, b = rng() & 255;
    if (premultiplied) r = r * a / 255, g = g * a / 255, b = b * a / 255;
    px = a << 24 | r << 16 | g << 8 | b;
  }
  return p;
}

class Scene {
 public:
  Scene() {
    d3d_ = Direct3DCreate8(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = kWidth;
    pp.BackBufferHeight = kHeight;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.SwapEffect = D3DSWAPEFFECT_COPY;
    pp.Windowed = TRUE;
    d3d_->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0x44, &pp, &device_);
  }
  ~Scene() {
    device_->Release();
    d3d_->Release();
  }
  IDirect3DDevice8* device() { return device_; }
  IDirect3DTexture8* Texture(int w, int h, const std::vector<uint32_t>& pixels) {
    IDirect3DTexture8* t = nullptr;
    device_->CreateTexture(w, h, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t);
    D3DLOCKED_RECT lr;
    t->LockRect(0, &lr, nullptr, 0);
    for (int y = 0; y < h; ++y) std::memcpy(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch, &pixels[y * w], w * 4);
    t->UnlockRect(0);
    return t;
  }

 private:
  IDirect3D8* d3d_ = nullptr;
  IDirect3DDevice8* device_ = nullptr;
};

template <typename F>
double SecondsPerCall(F&& f, int reps) {
  // <chrono> does not build with the CP932 execution character set, so the monotonic clock is read
  // directly.
  auto now = [] {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
  };
  // The machine is shared: the best of several batches is the figure least disturbed by others.
  f();  // warm up
  double best = 1e9;
  for (int batch = 0; batch < 7; ++batch) {
    const double start = now();
    for (int i = 0; i < reps; ++i) f();
    best = std::min(best, (now() - start) / reps);
  }
  return best;
}

// A full-screen quad of a texture at scale s, alpha-blended, the engine's way.
void DrawQuad(benchmark::State& state, int srcW, int srcH, DWORD filter, double pixmanScale) {
  Scene scene;
  IDirect3DDevice8* d = scene.device();
  const auto pixels = RandomPixels(srcW, srcH, false);
  IDirect3DTexture8* tex = scene.Texture(srcW, srcH, pixels);
  d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  d->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
  d->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
  d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
  d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
  d->SetTextureStageState(0, D3DTSS_MINFILTER, filter);
  d->SetTextureStageState(0, D3DTSS_MAGFILTER, filter);
  d->SetTexture(0, tex);
  d->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
  d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF204060, 0, 0);
  const float x1 = kWidth - 0.5f, y1 = kHeight - 0.5f;
  const Vertex q[4] = {{-0.5f, -0.5f, 0, 1, 0xFFFFFFFF, 0, 0}, {x1, -0.5f, 0, 1, 0xFFFFFFFF, 1, 0},
                       {-0.5f, y1, 0, 1, 0xFFFFFFFF, 0, 1},    {x1, y1, 0, 1, 0xFFFFFFFF, 1, 1}};
  // A scene of its own: the device holds draws back until the scene ends.
  auto ours = [&] {
    d->BeginScene();
    d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(Vertex));
    d->EndScene();
  };

  // pixman: OVER of the same (premultiplied) picture onto an x8r8g8b8 screen.
  const auto premultiplied = RandomPixels(srcW, srcH, true);
  std::vector<uint32_t> screen(kWidth * kHeight, 0xFF204060);
  pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, srcW, srcH,
                                                 const_cast<uint32_t*>(premultiplied.data()), srcW * 4);
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_x8r8g8b8, kWidth, kHeight, screen.data(), kWidth * 4);
  if (pixmanScale != 1.0) {
    pixman_transform_t t;
    pixman_transform_init_scale(&t, pixman_double_to_fixed(1.0 / pixmanScale), pixman_double_to_fixed(1.0 / pixmanScale));
    pixman_image_set_transform(src, &t);
    pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    pixman_image_set_repeat(src, PIXMAN_REPEAT_PAD);
  }
  auto reference = [&] {
    pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, dst, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
  };
  const double refSeconds = SecondsPerCall(reference, 20);
  const double ourSeconds = SecondsPerCall(ours, 20);
  for (auto _ : state) ours();
  state.counters["pixman_ms"] = refSeconds * 1e3;
  state.counters["ours_ms"] = ourSeconds * 1e3;
  state.counters["ratio"] = ourSeconds / refSeconds;
  pixman_image_unref(src);
  pixman_image_unref(dst);
  d->SetTexture(0, nullptr);
  tex->Release();
}

void BM_AlphaQuad1to1VsPixmanOver(benchmark::State& state) { DrawQuad(state, kWidth, kHeight, D3DTEXF_POINT, 1.0); }
BENCHMARK(BM_AlphaQuad1to1VsPixmanOver)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AlphaQuadScaledBilinearVsPixman(benchmark::State& state) {
  DrawQuad(state, 533, 400, D3DTEXF_LINEAR, 1.5);
}
BENCHMARK(BM_AlphaQuadScaledBilinearVsPixman)->Unit(benchmark::kMillisecond)->UseRealTime();

const char kBlurVs[] =
    "vs.1.0\nmov oPos, v0\n"
    "add r0, v1, c0\nmax r0, r0, c4\nmin oT0, r0, c5\n"
    "add r1, v1, c1\nmax r1, r1, c4\nmin oT1, r1, c5\n"
    "add r2, v1, c2\nmax r2, r2, c4\nmin oT2, r2, c5\n"
    "add r3, v1, c3\nmax r3, r3, c4\nmin oT3, r3, c5\n";
const char kBlurPs[] =
    "ps.1.0\ntex t0\ntex t1\ntex t2\ntex t3\n"
    "mul r0, t0, c0\nmad r0, t1, c1, r0\nmad r0, t2, c2, r0\nmad r0, t3, c3, r0\n";

std::vector<DWORD> Tokens(const char* text) {
  ID3DXBuffer* b = nullptr;
  D3DXAssembleShader(text, static_cast<UINT>(std::strlen(text)), 0, nullptr, &b, nullptr);
  const DWORD* p = static_cast<const DWORD*>(b->GetBufferPointer());
  std::vector<DWORD> out(p, p + b->GetBufferSize() / 4);
  b->Release();
  return out;
}

void BM_GaussianPassVsMemcpy(benchmark::State& state) {
  Scene scene;
  IDirect3DDevice8* d = scene.device();
  IDirect3DTexture8* tex = scene.Texture(1024, 1024, RandomPixels(1024, 1024, false));
  const DWORD decl[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_REG(1, D3DVSDT_FLOAT2), D3DVSD_END()};
  DWORD vs = 0, ps = 0;
  d->CreateVertexShader(decl, Tokens(kBlurVs).data(), &vs, 0);
  d->CreatePixelShader(Tokens(kBlurPs).data(), &ps);
  const float tw = kWidth, th = kHeight, us = kWidth / 1024.0f, vs1 = kHeight / 1024.0f, dd = 1.0f / 1024;
  const float quad[4][5] = {{-1 - 1 / tw, -1 + 1 / th, 0, 0, vs1}, {-1 - 1 / tw, 1 + 1 / th, 0, 0, 0},
                            {1 - 1 / tw, -1 + 1 / th, 0, us, vs1}, {1 - 1 / tw, 1 + 1 / th, 0, us, 0}};
  const float vc[6][4] = {{-dd, 0, 0, 0}, {0, 0, 0, 0}, {dd, 0, 0, 0}, {2 * dd, 0, 0, 0}, {0, 0, 0, 0}, {us, vs1, 0, 0}};
  const float pc[4][4] = {{0.25f, 0.25f, 0.25f, 0.25f}, {0.375f, 0.375f, 0.375f, 0.375f},
                          {0.25f, 0.25f, 0.25f, 0.25f}, {0.125f, 0.125f, 0.125f, 0.125f}};
  for (DWORD s = 0; s < 4; ++s) {
    d->SetTexture(s, tex);
    d->SetTextureStageState(s, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
    d->SetTextureStageState(s, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
  }
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
  d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
  d->SetVertexShader(vs);
  d->SetPixelShader(ps);
  d->SetVertexShaderConstant(0, vc, 6);
  d->SetPixelShaderConstant(0, pc, 4);
  auto ours = [&] {
    d->BeginScene();
    d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, 20);
    d->EndScene();
  };
  std::vector<uint8_t> a(kWidth * kHeight * 4, 1), b(kWidth * kHeight * 4);
  auto reference = [&] {
    std::memcpy(b.data(), a.data(), a.size());
    benchmark::DoNotOptimize(b.data());
  };
  const double refSeconds = SecondsPerCall(reference, 50);
  const double ourSeconds = SecondsPerCall(ours, 5);
  for (auto _ : state) ours();
  state.counters["memcpy_ms"] = refSeconds * 1e3;
  state.counters["ours_ms"] = ourSeconds * 1e3;
  state.counters["ratio"] = ourSeconds / refSeconds;
  d->SetPixelShader(0);
  for (DWORD s = 0; s < 4; ++s) d->SetTexture(s, nullptr);
  tex->Release();
}
BENCHMARK(BM_GaussianPassVsMemcpy)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

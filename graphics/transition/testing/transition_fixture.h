#pragma once
// The device fixture for the transition tests: an 800 x 600 headless window, scene textures from the
// device's pool, a task container's frame (old scene, new scene, then the transition's draw), the back
// buffer read back, and the recorded draw calls decoded into rectangles and vertices.

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "graphics/graphics3d/d3d_device.h"
#include "graphics/graphics3d/d3d_pool_texture.h"
#include "graphics/graphics3d/d3d_surface.h"
#include "graphics/graphics3d/d3d_texture.h"
#include "graphics/graphics3d/testing/graphics3d_fixture.h"
#include "graphics/graphics3d/textured_quad.h"
#include "graphics/transition/transiter3d.h"

namespace transitiontest {

namespace g3d = VuskGameSDK4th::Base::Graphics::Graphics3D;

constexpr int kScreenWidth = 800;
constexpr int kScreenHeight = 600;

// A window of another client size, for tests that draw many whole frames on the software device.
class SizedClientArea : public platform::PresentTarget {
 public:
  SizedClientArea(int width, int height) : m_Width(width), m_Height(height) {}
  void Present(const platform::PresentFrame&) override {}
  bool GetClientSize(int* width, int* height) override {
    *width = m_Width;
    *height = m_Height;
    return true;
  }

 private:
  int m_Width, m_Height;
};

/// One recorded textured draw: the screen rectangle (the -0.5 pixel shift undone) and the texel rectangle.
struct DrawnQuad {
  float left, top, right, bottom;
  float srcLeft, srcTop, srcRight, srcBottom;
  DWORD color;
};

class TransitionTest : public graphics3dtest::Graphics3DTest {
 protected:
  /// A screen-sized render texture from the pool, as the transiter takes them, filled with a colour.
  g3d::CD3DPoolTexture* SceneTexture(g3d::CD3DDevice* device, DWORD color) {
    g3d::CD3DPoolTexture* texture = device->CreatePoolTexture(kScreenWidth, kScreenHeight, 103, false);
    if (texture != nullptr) texture->FillRect(color, {0, 0, kScreenWidth, kScreenHeight});
    m_Pool.push_back(texture);
    return texture;
  }
  void TearDown() override {
    if (g3d::CD3DDevice* device = m_pDevice) {
      for (g3d::CD3DPoolTexture* t : m_Pool)
        if (t != nullptr) device->ReleasePoolTexture(t);
    }
    m_Pool.clear();
    graphics3dtest::Graphics3DTest::TearDown();
  }

  /// The textured draws recorded since the last ClearCalls, decoded against a texture of that size.
  static std::vector<DrawnQuad> Quads(const platform::RecordingDevice* recorder, float textureWidth = 1024,
                                      float textureHeight = 1024) {
    std::vector<DrawnQuad> quads;
    for (const auto& c : recorder->Calls()) {
      if (c.call.rfind("DrawPrimitiveUP(5, 2,", 0) != 0 || c.data.size() != 4 * sizeof(g3d::TexturedVertex)) continue;
      g3d::TexturedVertex v[4];
      std::memcpy(v, c.data.data(), sizeof(v));
      quads.push_back({v[0].x + 0.5f, v[0].y + 0.5f, v[3].x + 0.5f, v[3].y + 0.5f, v[0].u * textureWidth,
                       v[0].v * textureHeight, v[3].u * textureWidth, v[3].v * textureHeight, v[0].color});
    }
    return quads;
  }
  /// Every recorded textured draw's vertices.
  static std::vector<std::vector<g3d::TexturedVertex>> Vertices(const platform::RecordingDevice* recorder) {
    std::vector<std::vector<g3d::TexturedVertex>> draws;
    for (const auto& c : recorder->Calls()) {
      if (c.call.rfind("DrawPrimitiveUP(", 0) != 0 || c.call.find(", 28)") == std::string::npos) continue;
      std::vector<g3d::TexturedVertex> v(c.data.size() / sizeof(g3d::TexturedVertex));
      std::memcpy(v.data(), c.data.data(), v.size() * sizeof(g3d::TexturedVertex));
      draws.push_back(std::move(v));
    }
    return draws;
  }
  static int Count(const platform::RecordingDevice* recorder, const std::string& prefix) {
    int n = 0;
    for (const auto& c : recorder->Calls()) n += c.call.rfind(prefix, 0) == 0;
    return n;
  }

  /// The back buffer's pixels: 0x00RRGGBB, or the 16-bit pixel as it is stored.
  std::vector<uint32_t> Screen(g3d::CD3DDevice* device) {
    std::vector<uint32_t> pixels;
    g3d::CD3DSurface back;
    if (!back.Attach(device->GetBackBuffer()) || !back.Lock()) return pixels;
    const SIZE size = back.GetSize();
    // 32-bit back buffers keep their colour bits; 16-bit ones (a 16-bit desktop) their whole pixel.
    const int bpp = back.GetFormat() == D3DFMT_R5G6B5 || back.GetFormat() == D3DFMT_X1R5G5B5 ? 2 : 4;
    pixels.resize(static_cast<size_t>(size.cx) * size.cy);
    for (int y = 0; y < size.cy; ++y)
      for (int x = 0; x < size.cx; ++x) {
        uint32_t p = 0;
        std::memcpy(&p, back.GetBits() + static_cast<ptrdiff_t>(y) * back.GetPitch() + bpp * x, bpp);
        pixels[static_cast<size_t>(y) * size.cx + x] = p & 0xFFFFFF;
      }
    back.Unlock();
    return pixels;
  }

  /// Two test scenes that differ everywhere: bands of two colours down (old) and across (new), each crossed
  /// by bars of a third colour so that neither is uniform along either axis.
  static void DrawOldScene(g3d::CD3DDevice* device) {
    int w = 0, h = 0;
    device->GetScreenSize(w, h);
    const float fw = static_cast<float>(w), fh = static_cast<float>(h);
    for (int x = 0; x < w; x += 100) g3d::DrawFillRect(device, static_cast<float>(x), 0, x + 50.0f, fh, 0xFF2040C0);
    for (int x = 50; x < w; x += 100) g3d::DrawFillRect(device, static_cast<float>(x), 0, x + 50.0f, fh, 0xFFC0E020);
    for (int y = 40; y < h; y += 120) g3d::DrawFillRect(device, 0, static_cast<float>(y), fw, y + 20.0f, 0xFF804020);
  }
  static void DrawNewScene(g3d::CD3DDevice* device) {
    int w = 0, h = 0;
    device->GetScreenSize(w, h);
    const float fw = static_cast<float>(w), fh = static_cast<float>(h);
    for (int y = 0; y < h; y += 60) g3d::DrawFillRect(device, 0, static_cast<float>(y), fw, y + 30.0f, 0xFFE03010);
    for (int y = 30; y < h; y += 60) g3d::DrawFillRect(device, 0, static_cast<float>(y), fw, y + 30.0f, 0xFF10A060);
    for (int x = 70; x < w; x += 130) g3d::DrawFillRect(device, static_cast<float>(x), 0, x + 20.0f, fh, 0xFFF0F0F0);
  }

  /// One frame as the task container runs it.
  static bool Frame(g3d::CD3DDevice* device, g3d::ITransiter3D& transiter, int progress,
                    const std::function<void(g3d::CD3DDevice*)>& oldScene = DrawOldScene,
                    const std::function<void(g3d::CD3DDevice*)>& newScene = DrawNewScene) {
    transiter.BeginOldScene();
    device->ClearTarget(0xFF000000);
    oldScene(device);
    transiter.EndOldScene();
    transiter.BeginNewScene();
    device->ClearTarget(0xFF000000);
    newScene(device);
    transiter.EndNewScene();
    return transiter.Draw(progress);
  }

  g3d::CD3DDevice* MakeTransitionDevice() {
    m_pDevice = MakeDevice();
    return m_pDevice;
  }
  /// A device for a window of that client size instead of 800 x 600.
  g3d::CD3DDevice* MakeTransitionDevice(int width, int height) {
    m_pSized = std::make_unique<SizedClientArea>(width, height);
    platform::RegisterPresentTarget(graphics3dtest::kWindow, m_pSized.get());
    g3d::AppWindowLink link;
    link.getHWnd = [] { return graphics3dtest::kWindow; };
    link.isActive = [](HWND) { return true; };
    link.clientSize = [width, height](HWND, int& w, int& h) {
      w = width;
      h = height;
      return true;
    };
    g3d::SetAppWindowLink(link);
    return MakeTransitionDevice();
  }

  g3d::CD3DDevice* m_pDevice = nullptr;
  std::vector<g3d::CD3DPoolTexture*> m_Pool;
  std::unique_ptr<SizedClientArea> m_pSized;
};

}  // namespace transitiontest

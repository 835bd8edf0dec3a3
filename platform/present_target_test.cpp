// Presentation into a real SDL window surface, on SDL's dummy (off-screen) video driver.

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "platform/d3d8.h"
#include "platform/present_target.h"

namespace {

TEST(SdlPresentTarget, PresentCopiesTheBackBufferIntoTheWindow) {
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << SDL_GetError();
  SDL_Window* window = SDL_CreateWindow("present", 0, 0, 32, 24, 0);
  ASSERT_NE(window, nullptr) << SDL_GetError();
  platform::SdlPresentTarget target(window);
  HWND hwnd = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x5150));
  platform::RegisterPresentTarget(hwnd, &target);

  IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
  D3DPRESENT_PARAMETERS pp{};
  pp.SwapEffect = D3DSWAPEFFECT_COPY;
  pp.Windowed = TRUE;
  IDirect3DDevice8* device = nullptr;
  ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, hwnd, 0x44, &pp, &device), D3D_OK);
  EXPECT_EQ(pp.BackBufferWidth, 32u);  // the window's client size
  EXPECT_EQ(pp.BackBufferHeight, 24u);
  ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF10A0F0, 0, 0), D3D_OK);
  ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);

  SDL_Surface* surface = SDL_GetWindowSurface(window);
  ASSERT_NE(surface, nullptr);
  ASSERT_EQ(SDL_LockSurface(surface), 0);
  Uint32 pixel = 0;
  std::memcpy(&pixel, static_cast<uint8_t*>(surface->pixels) + 5 * surface->pitch + 7 * surface->format->BytesPerPixel,
              surface->format->BytesPerPixel);
  SDL_UnlockSurface(surface);
  Uint8 r, g, b;
  SDL_GetRGB(pixel, surface->format, &r, &g, &b);
  EXPECT_EQ(r, 0x10);
  EXPECT_EQ(g, 0xA0);
  EXPECT_EQ(b, 0xF0);

  platform::RegisterPresentTarget(hwnd, nullptr);
  device->Release();
  d3d->Release();
  SDL_DestroyWindow(window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace

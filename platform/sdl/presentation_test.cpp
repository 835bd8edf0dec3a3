// Presentation into a real SDL window surface, on SDL's dummy (off-screen) video driver.

#include <SDL.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include "platform/d3d8.h"
#include "platform/present_target.h"
#include "platform/sdl/surface_presenter.h"
#include "platform/win_user.h"

namespace {

struct Rgb {
  Uint8 r, g, b;
  bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

Rgb SurfacePixel(SDL_Window* window, int x, int y) {
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  if (!surface || SDL_LockSurface(surface) != 0) return {1, 2, 3};
  Uint32 pixel = 0;
  std::memcpy(&pixel, static_cast<uint8_t*>(surface->pixels) + y * surface->pitch + x * surface->format->BytesPerPixel,
              surface->format->BytesPerPixel);
  SDL_UnlockSurface(surface);
  Rgb c{};
  SDL_GetRGB(pixel, surface->format, &c.r, &c.g, &c.b);
  return c;
}

LRESULT PlainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

HWND MakeWindow(DWORD style, int x, int y, int width, int height) {
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = PlainProc;
  wc.lpszClassName = "PresentTest";
  RegisterClassExA(&wc);
  return CreateWindowExA(0, "PresentTest", "present", style, x, y, width, height, nullptr, nullptr, nullptr, nullptr);
}

IDirect3DDevice8* MakeDevice(IDirect3D8* d3d, HWND hwnd) {
  D3DPRESENT_PARAMETERS pp{};
  pp.SwapEffect = D3DSWAPEFFECT_COPY;
  pp.Windowed = TRUE;
  IDirect3DDevice8* device = nullptr;
  d3d->CreateDevice(0, D3DDEVTYPE_HAL, hwnd, 0x44, &pp, &device);
  return device;
}

// A window on the display registers its target when it is made and removes it when it goes: frames reach
// the window surface only from the window's own thread, and a device outliving its window presents to memory.
TEST(WindowPresentation, DisplayWindowShowsFramesFromItsOwnThreadOnly) {
  unsetenv("ENGINE_VIDEO");
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  std::thread([] {
    HWND hwnd = MakeWindow(WS_POPUP | WS_VISIBLE, 0, 0, 48, 32);
    ASSERT_NE(hwnd, nullptr);
    SDL_Window* window = nullptr;
    for (uint32_t id = 1; id < 64 && !window; ++id) window = SDL_GetWindowFromID(id);
    ASSERT_NE(window, nullptr) << "the window has no display window";

    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
    IDirect3DDevice8* device = MakeDevice(d3d, hwnd);
    ASSERT_NE(device, nullptr);
    IDirect3DSurface8* back = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    D3DSURFACE_DESC desc{};
    back->GetDesc(&desc);
    back->Release();
    EXPECT_EQ(desc.Width, 48u);  // the client area
    EXPECT_EQ(desc.Height, 32u);

    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF2040C0, 0, 0), D3D_OK);
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(SurfacePixel(window, 47, 31), (Rgb{0x20, 0x40, 0xC0}));

    // Another thread may not touch the window's SDL surface: the frame is refused, the window unchanged.
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000, 0, 0), D3D_OK);
    HRESULT other = D3D_OK;
    std::thread([&] { other = device->Present(nullptr, nullptr, nullptr, nullptr); }).join();
    EXPECT_EQ(other, D3DERR_INVALIDCALL);
    EXPECT_EQ(SurfacePixel(window, 0, 0), (Rgb{0x20, 0x40, 0xC0}));

    // A part presented again lands at its place in the client area.
    const RECT part{8, 4, 16, 12};
    ASSERT_EQ(device->Present(&part, &part, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(SurfacePixel(window, 8, 4), (Rgb{0xFF, 0, 0}));
    EXPECT_EQ(SurfacePixel(window, 16, 12), (Rgb{0x20, 0x40, 0xC0}));
    // A destination far outside the client area is clipped, not wrapped around.
    const RECT huge{-2147483647 - 1, -2147483647 - 1, 2147483647, 2147483647};
    EXPECT_EQ(device->Present(nullptr, &huge, nullptr, nullptr), D3D_OK);

    ASSERT_TRUE(DestroyWindow(hwnd));
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);  // memory only now
    device->Release();
    d3d->Release();
  }).join();
}

// Runs inside an X server of its own (see the test below): the colour that the window shows, read back from
// the X server by an outside tool, is the presented one.
TEST(WindowPresentation, XServerChild) {
  if (!std::getenv("ENGINE_PRESENT_XVFB_CHILD")) GTEST_SKIP() << "run by XServerShowsThePresentedColour";
  unsetenv("ENGINE_VIDEO");
  unsetenv("SDL_VIDEODRIVER");
  // On a thread of its own, as the application thread: the display ends with it, before the process does.
  std::thread([] {
    HWND hwnd = MakeWindow(WS_POPUP | WS_VISIBLE, 100, 60, 64, 48);
    ASSERT_NE(hwnd, nullptr);
    ImmAssociateContext(hwnd, nullptr);  // as the game's window does: no input method (and its D-Bus session)
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
    IDirect3DDevice8* device = MakeDevice(d3d, hwnd);
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF30A050, 0, 0), D3D_OK);
    std::string seen;
    // The window is mapped asynchronously: present and look again until the server shows it. The deadline
    // only bounds a failure; a loaded machine makes this slower, never red.
    const std::time_t deadline = std::time(nullptr) + 60;
    while (seen.find("#30A050") == std::string::npos && std::time(nullptr) < deadline) {
      MSG msg;
      while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
      ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
      FILE* pipe = popen("timeout 20 import -window root -crop 1x1+131+83 -depth 8 txt:- 2>/dev/null", "r");
      ASSERT_NE(pipe, nullptr);
      char line[256];
      seen.clear();
      while (std::fgets(line, sizeof line, pipe)) seen += line;
      pclose(pipe);
      if (seen.find("#30A050") == std::string::npos) usleep(100 * 1000);
    }
    EXPECT_NE(seen.find("#30A050"), std::string::npos) << seen;
    device->Release();
    d3d->Release();
    DestroyWindow(hwnd);
  }).join();
}

TEST(WindowPresentation, XServerShowsThePresentedColour) {
  if (std::system("command -v xvfb-run >/dev/null 2>&1 && command -v import >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "needs xvfb-run and import";
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  self[n] = '\0';
  const std::string tag = std::to_string(std::random_device{}());
  const std::string out = "/tmp/present_xvfb_" + tag + ".out";
  // Under the sanitizer build the leak check stays off in the child: while the screen is grabbed, a library
  // the X11 display driver loads (and unloads at the end) keeps two small blocks, and its frames cannot be
  // named for a suppression. The same path without X runs leak-checked in the dummy-driver test above.
  // -noreset: a bare server resets when its last client leaves and refuses connections meanwhile; the child
  // connects more than once.
  // The child runs the one test it is named, whatever share of the tests this process was given.
  const std::string command = "env -u GTEST_TOTAL_SHARDS -u GTEST_SHARD_INDEX ENGINE_PRESENT_XVFB_CHILD=1 "
                              "ASAN_OPTIONS=detect_leaks=0 timeout 180 xvfb-run -a -n " +
                              std::to_string(100 + std::random_device{}() % 9000) + " -s '-screen 0 320x240x24 -noreset' '" + std::string(self) +
                              "' --gtest_filter=WindowPresentation.XServerChild > " + out + " 2>&1";
  const int status = std::system(command.c_str());
  std::stringstream text;
  text << std::ifstream(out).rdbuf();
  std::remove(out.c_str());
  EXPECT_EQ(status, 0) << text.str();
  EXPECT_NE(text.str().find("[  PASSED  ] 1 test"), std::string::npos) << text.str();
}

TEST(SurfacePresenter, PresentCopiesTheBackBufferIntoTheWindow) {
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << SDL_GetError();
  SDL_Window* window = SDL_CreateWindow("present", 0, 0, 32, 24, 0);
  ASSERT_NE(window, nullptr) << SDL_GetError();
  platform::sdl::SurfacePresenter target(window);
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

// A frame that follows the one the window shows is copied only where it changed; the window always ends up
// with the whole frame.
TEST(SurfacePresenter, AFrameFollowingTheShownOneCopiesOnlyWhatChanged) {
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << SDL_GetError();
  SDL_Window* window = SDL_CreateWindow("present", 0, 0, 32, 24, 0);
  ASSERT_NE(window, nullptr) << SDL_GetError();
  platform::sdl::SurfacePresenter target(window);
  HWND hwnd = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x5151));
  platform::RegisterPresentTarget(hwnd, &target);
  IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
  IDirect3DDevice8* device = MakeDevice(d3d, hwnd);
  ASSERT_NE(device, nullptr);
  const RECT spot{2, 2, 6, 6};
  auto frame = [&](bool withSpot) {
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF2040C0, 0, 0), D3D_OK);
    if (withSpot) {
      ASSERT_EQ(device->Clear(1, &spot, D3DCLEAR_TARGET, 0xFFFF0000, 0, 0), D3D_OK);
    }
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  };
  const Rgb blue{0x20, 0x40, 0xC0}, red{0xFF, 0, 0}, green{0, 0xFF, 0};
  frame(false);
  frame(true);
  EXPECT_EQ(SurfacePixel(window, 3, 3), red);
  EXPECT_EQ(SurfacePixel(window, 20, 20), blue);
  // A mark on the window outside the spot: the same frame again copies nothing over it.
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  ASSERT_EQ(SDL_LockSurface(surface), 0);
  const Uint32 mark = SDL_MapRGB(surface->format, green.r, green.g, green.b);
  std::memcpy(static_cast<uint8_t*>(surface->pixels) + 20 * surface->pitch + 20 * surface->format->BytesPerPixel,
              &mark, surface->format->BytesPerPixel);
  SDL_UnlockSurface(surface);
  frame(true);
  EXPECT_EQ(SurfacePixel(window, 20, 20), green);
  EXPECT_EQ(SurfacePixel(window, 3, 3), red);
  // Without the spot: the spot's place is copied again.
  frame(false);
  EXPECT_EQ(SurfacePixel(window, 3, 3), blue);
  // A part presented again on its own is copied whatever came before, and the next whole frame is too.
  const RECT part{16, 16, 24, 24};
  ASSERT_EQ(device->Present(&part, &part, nullptr, nullptr), D3D_OK);
  EXPECT_EQ(SurfacePixel(window, 20, 20), blue);

  platform::RegisterPresentTarget(hwnd, nullptr);
  device->Release();
  d3d->Release();
  SDL_DestroyWindow(window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace

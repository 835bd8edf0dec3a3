// Frames that repeat the last one: what is shown is always what drawing every call would show, whatever
// part of the frame repeats, and a repeated frame is not drawn again.

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "platform/testing/d3d8_hooks.h"
#include "platform/present_target.h"
#include "platform/profile.h"
#include "platform/testing/device_fixture.h"

namespace {

constexpr UINT kWidth = 64, kHeight = 48;
constexpr int kSide = 16;  // the pictures' side

struct Quad {
  int picture;
  float x0, y0, x1, y1;
  DWORD colour;
};

struct Frame {
  DWORD clear;
  std::vector<Quad> quads;
};

// Keeps the last presented frame's pixels.
class CaptureTarget : public platform::PresentTarget {
 public:
  void Present(const platform::PresentFrame& frame) override {
    pixels.assign(static_cast<size_t>(frame.width) * frame.height, 0);
    for (int y = 0; y < frame.height; ++y)
      std::memcpy(&pixels[static_cast<size_t>(y) * frame.width], frame.pixels + static_cast<ptrdiff_t>(y) * frame.pitch,
                  static_cast<size_t>(frame.width) * 4);
  }
  bool GetClientSize(int* w, int* h) override {
    *w = kWidth;
    *h = kHeight;
    return true;
  }
  std::vector<uint32_t> pixels;
};

class FrameRepeatTest : public d3dtest::DeviceTest {
 protected:
  void SetUp() override {
    MakeDevice(kWidth, kHeight);
    platform::RegisterPresentTarget(window_, &target_);
    // An opaque picture, one with alpha steps, and a third to take away during a frame.
    pictures_.resize(3, std::vector<uint32_t>(kSide * kSide));
    for (int i = 0; i < kSide * kSide; ++i) {
      pictures_[0][i] = 0xFF000000u | static_cast<uint32_t>(i * 0x010305);
      pictures_[1][i] = static_cast<uint32_t>((i % kSide) * 16) << 24 | 0x00C08040u;
      pictures_[2][i] = 0xFF20E060u ^ static_cast<uint32_t>(i);
    }
    textures_ = MakeTextures(device);
  }
  void TearDown() override {
    platform::RegisterPresentTarget(window_, nullptr);
    ReleaseAll(textures_);
    d3dtest::DeviceTest::TearDown();
  }

  std::vector<IDirect3DTexture8*> MakeTextures(IDirect3DDevice8* d) {
    std::vector<IDirect3DTexture8*> out;
    for (const auto& picture : pictures_) {
      IDirect3DTexture8* t = nullptr;
      EXPECT_EQ(d->CreateTexture(kSide, kSide, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t), D3D_OK);
      Fill(t, picture);
      out.push_back(t);
    }
    return out;
  }
  static void Fill(IDirect3DTexture8* t, const std::vector<uint32_t>& picture) {
    D3DLOCKED_RECT lr;
    ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
    for (int y = 0; y < kSide; ++y)
      std::memcpy(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch, &picture[y * kSide], kSide * 4);
    t->UnlockRect(0);
  }
  static void ReleaseAll(std::vector<IDirect3DTexture8*>& textures) {
    for (auto*& t : textures)
      if (t) t->Release();
    textures.clear();
  }

  // The engine's way: the states set again, then a clear and blended quads.
  static void Begin(IDirect3DDevice8* d, DWORD clear) {
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    d->SetVertexShader(d3dtest::kTexFvf);
    ASSERT_EQ(d->Clear(0, nullptr, D3DCLEAR_TARGET, clear, 0.0f, 0), D3D_OK);
  }
  static void DrawQuad(IDirect3DDevice8* d, IDirect3DTexture8* t, const Quad& q) {
    d->SetTexture(0, t);
    const d3dtest::TexVertex v[4] = {{q.x0, q.y0, 0, 1, q.colour, 0, 0},
                                     {q.x1, q.y0, 0, 1, q.colour, 1, 0},
                                     {q.x0, q.y1, 0, 1, q.colour, 0, 1},
                                     {q.x1, q.y1, 0, 1, q.colour, 1, 1}};
    ASSERT_EQ(d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(d3dtest::TexVertex)), D3D_OK);
  }

  // Draws the frame on the device, presents it and answers what the window got.
  std::vector<uint32_t> Show(const Frame& f) {
    Begin(device, f.clear);
    for (const Quad& q : f.quads) DrawQuad(device, textures_[q.picture], q);
    return Present();
  }
  std::vector<uint32_t> Present() {
    EXPECT_EQ(device->Present(nullptr, nullptr, window_, nullptr), D3D_OK);
    return target_.pixels;
  }

  // The same frame (or its first `quads` quads) drawn once on a device of its own, from new textures.
  std::vector<uint32_t> Fresh(const Frame& f, size_t quads = SIZE_MAX) {
    IDirect3DDevice8* saved = device;
    device = nullptr;
    MakeDevice(kWidth, kHeight);
    std::vector<IDirect3DTexture8*> textures = MakeTextures(device);
    Begin(device, f.clear);
    for (size_t i = 0; i < f.quads.size() && i < quads; ++i) DrawQuad(device, textures[f.quads[i].picture], f.quads[i]);
    std::vector<uint32_t> out = ReadBack();
    ReleaseAll(textures);
    device->Release();
    device = saved;
    return out;
  }

  const HWND window_ = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x5150));
  CaptureTarget target_;
  std::vector<std::vector<uint32_t>> pictures_;
  std::vector<IDirect3DTexture8*> textures_;
};

const Frame kTitle{0xFF102030,
                   {{0, 0, 0, 64, 48, 0xFFFFFFFF}, {1, 8, 8, 40, 30, 0xFFFFFFFF}, {1, 20, 30, 60, 44, 0x80FFFFFF}}};

Frame WithPrompt(DWORD colour) {
  Frame f = kTitle;
  f.quads.back().colour = colour;
  return f;
}

TEST_F(FrameRepeatTest, EveryFrameShowsWhatDrawingItWholeShowsAndARepeatIsNotDrawnAgain) {
  Frame shorter = kTitle;
  shorter.quads.pop_back();
  Frame longer = kTitle;
  longer.quads.push_back({0, 2, 2, 10, 10, 0xC0FFFFFF});
  Frame otherClear = kTitle;
  otherClear.clear = 0xFF000000;
  struct Step {
    const char* what;
    Frame frame;
    int drawn;  // clears and draws carried out for the frame; -1: not checked
  } steps[] = {
      {"the first frame", kTitle, 4},
      {"the same frame", kTitle, 0},
      {"only the last draw changes", WithPrompt(0x40FFFFFF), -1},
      {"the same again", WithPrompt(0x40FFFFFF), 0},
      {"the last draw changes again: drawn over a copy of the rest", WithPrompt(0x20FFFFFF), 1},
      {"one draw fewer", shorter, 0},
      {"one draw more", longer, -1},
      {"the same again", longer, 0},
      {"another clear colour", otherClear, 4},
      {"back to the first", kTitle, 4},
      {"and again", kTitle, 0},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    const uint64_t before = platform::BackBufferOpsDrawnForTesting();
    const std::vector<uint32_t> shown = Show(step.frame);
    if (step.drawn >= 0) {
      EXPECT_EQ(platform::BackBufferOpsDrawnForTesting() - before, static_cast<uint64_t>(step.drawn));
    }
    EXPECT_EQ(shown, Fresh(step.frame));
  }
  // Benchmarks of drawing have every frame drawn.
  platform::GetProfile().repeatFrames = false;
  Show(kTitle);
  const uint64_t before = platform::BackBufferOpsDrawnForTesting();
  Show(kTitle);
  EXPECT_EQ(platform::BackBufferOpsDrawnForTesting() - before, 4u);
}

TEST_F(FrameRepeatTest, ATextureChangedBetweenFramesIsDrawnAgain) {
  Show(kTitle);
  Show(kTitle);
  for (auto& p : pictures_[1]) p ^= 0x00FFFFFFu;
  Fill(textures_[1], pictures_[1]);
  const uint64_t before = platform::BackBufferOpsDrawnForTesting();
  const std::vector<uint32_t> shown = Show(kTitle);
  EXPECT_EQ(platform::BackBufferOpsDrawnForTesting() - before, 4u);
  EXPECT_EQ(shown, Fresh(kTitle));
}

TEST_F(FrameRepeatTest, PendingDrawsAreDrawnBeforeTheBackBufferIsReadOrTheirTextureGoes) {
  const Frame frame{0xFF405060, {{0, 0, 0, 64, 48, 0xFFFFFFFF}, {2, 4, 4, 36, 36, 0xFFFFFFFF}, {1, 20, 10, 60, 40, 0xFFFFFFFF}}};
  Show(frame);
  // The same calls again; halfway the back buffer is read, and it must show the frame so far, not the last one.
  Begin(device, frame.clear);
  DrawQuad(device, textures_[0], frame.quads[0]);
  EXPECT_EQ(ReadBack(), Fresh(frame, 1));
  DrawQuad(device, textures_[2], frame.quads[1]);
  DrawQuad(device, textures_[1], frame.quads[2]);
  EXPECT_EQ(Present(), Fresh(frame));
  // Once more, and the picture of the second draw goes before the third: the pending draws are drawn while
  // its pixels are still there.
  Show(frame);
  Begin(device, frame.clear);
  DrawQuad(device, textures_[0], frame.quads[0]);
  DrawQuad(device, textures_[2], frame.quads[1]);
  device->SetTexture(0, nullptr);
  textures_[2]->Release();
  textures_[2] = nullptr;
  Frame changed = frame;
  changed.quads[2].colour = 0x80FFFFFF;
  DrawQuad(device, textures_[1], changed.quads[2]);
  EXPECT_EQ(Present(), Fresh(changed));
}

TEST_F(FrameRepeatTest, AlphaBytesWrittenUnderALockOfAPutOffFrameAreNotTakenForOpaque) {
  ReleaseAll(textures_);
  MakeDevice(kWidth, kHeight, D3DFMT_X8R8G8B8);
  textures_ = MakeTextures(device);
  const Frame frame{0xFF405060, {{0, 0, 0, 64, 48, 0xFFFFFFFF}, {2, 4, 4, 36, 36, 0xFFFFFFFF}}};
  Show(frame);
  // The same calls again, put off as a repeat until the lock has them drawn (its clear among them) before it
  // hands out the pixels; then other alpha bytes are written under it.
  Begin(device, frame.clear);
  DrawQuad(device, textures_[0], frame.quads[0]);
  IDirect3DSurface8* bb = nullptr;
  ASSERT_EQ(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &bb), D3D_OK);
  D3DLOCKED_RECT lr;
  ASSERT_EQ(bb->LockRect(&lr, nullptr, 0), D3D_OK);
  for (UINT y = 0; y < kHeight; ++y)
    for (UINT x = 0; x < kWidth; ++x) static_cast<uint8_t*>(lr.pBits)[y * lr.Pitch + 4 * x + 3] = 0;
  bb->UnlockRect();
  bb->Release();
  // Over the whole target, with clear texels down the picture's left column: an opaque target comes out
  // opaque wherever the draw went, the pixels it leaves in colour too.
  DrawQuad(device, textures_[1], {1, 0, 0, 64, 48, 0xFFFFFFFF});
  int notOpaque = 0;
  for (uint32_t p : ReadBack()) notOpaque += (p >> 24) != 0xFF;
  EXPECT_EQ(notOpaque, 0);
}

// A game clears its screen once for the frame and again for each scene container inside it: a clear the back
// buffer already shows (the last thing drawn into it was a clear of the same colour over at least as much,
// and nothing changed it since) is not carried out, and the frame shows the same pixels as one clear would.
TEST_F(FrameRepeatTest, AClearTheBackBufferAlreadyShowsIsNotDrawnAgain) {
  const RECT part{8, 4, 40, 30};
  auto clear = [&](const RECT* rect, DWORD colour) {
    ASSERT_EQ(device->Clear(rect ? 1 : 0, rect, D3DCLEAR_TARGET, colour, 0.0f, 0), D3D_OK);
  };
  auto lockAndMark = [&] {
    IDirect3DSurface8* bb = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &bb), D3D_OK);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(bb->LockRect(&lr, nullptr, 0), D3D_OK);
    std::memset(static_cast<uint8_t*>(lr.pBits) + 12 * lr.Pitch + 4 * 16, 0x7F, 4 * 8);
    bb->UnlockRect();
    bb->Release();
  };
  const Frame expected = kTitle;  // one clear of kTitle's colour, then its quads
  struct Case {
    const char* what;
    std::function<void()> clears;  // after the frame's own clear of kTitle's colour
    int drawn;                     // clears and draws carried out for the frame
  } cases[] = {
      {"the whole screen again, twice", [&] { clear(nullptr, kTitle.clear), clear(nullptr, kTitle.clear); }, 4},
      {"a part of it again", [&] { clear(&part, kTitle.clear); }, 4},
      {"another colour, then the first again", [&] { clear(&part, 0xFF00FF00), clear(nullptr, kTitle.clear); }, 6},
      {"pixels written under a lock in between", [&] { lockAndMark(), clear(nullptr, kTitle.clear); }, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The frame before draws other calls, so that this one is drawn as it comes.
    Show(Frame{0xFF000000, {{2, 0, 0, 64, 48, 0xFFFFFFFF}}});
    const uint64_t before = platform::BackBufferOpsDrawnForTesting();
    Begin(device, kTitle.clear);
    c.clears();
    for (const Quad& q : kTitle.quads) DrawQuad(device, textures_[q.picture], q);
    const std::vector<uint32_t> shown = Present();
    EXPECT_EQ(platform::BackBufferOpsDrawnForTesting() - before, static_cast<uint64_t>(c.drawn));
    EXPECT_EQ(shown, Fresh(expected));
  }
}

TEST_F(FrameRepeatTest, FramesThatDoNotClearTheWholeBackBufferAreAlwaysDrawn) {
  Begin(device, 0xFF000000);
  Present();
  // Each frame clears the left half only, then adds 0x10 to every channel everywhere: the right half adds up.
  for (int frame = 1; frame <= 3; ++frame) {
    SCOPED_TRACE(frame);
    const RECT left{0, 0, kWidth / 2, kHeight};
    ASSERT_EQ(device->Clear(1, &left, D3DCLEAR_TARGET, 0xFF000000, 0.0f, 0), D3D_OK);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    device->SetTexture(0, nullptr);
    const d3dtest::TexVertex v[4] = {{0, 0, 0, 1, 0xFF101010, 0, 0},
                                     {kWidth, 0, 0, 1, 0xFF101010, 1, 0},
                                     {0, kHeight, 0, 1, 0xFF101010, 0, 1},
                                     {kWidth, kHeight, 0, 1, 0xFF101010, 1, 1}};
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(d3dtest::TexVertex)), D3D_OK);
    const std::vector<uint32_t> shown = Present();
    EXPECT_EQ(shown[5 * kWidth + 5], 0xFF101010u);
    EXPECT_EQ(shown[5 * kWidth + 50], 0xFF000000u | 0x101010u * static_cast<uint32_t>(frame));
  }
}

TEST_F(FrameRepeatTest, TheCallsKeptForRepeatsStayNearTheSizeOfTheLastFrames) {
  // A layer of thousands of small triangles after a number of quads that changes every frame: its call
  // lands on another of the kept calls each time, and what the earlier frames kept there must not stay.
  std::vector<d3dtest::TexVertex> drops;
  for (int i = 0; i < 3000; ++i) {
    const float x = static_cast<float>(i % 60), y = static_cast<float>(i / 60 % 44);
    drops.push_back({x, y, 0, 1, 0x80FFFFFF, 0, 0});
    drops.push_back({x + 2, y, 0, 1, 0x80FFFFFF, 1, 0});
    drops.push_back({x, y + 2, 0, 1, 0x80FFFFFF, 0, 1});
  }
  const uint64_t before = platform::BackBufferCallBytesKeptForTesting();
  uint64_t oneFrame = 0, most = 0;
  for (int frame = 0; frame < 40; ++frame) {
    Begin(device, 0xFF000000);
    for (int q = 0; q < frame; ++q) DrawQuad(device, textures_[0], {0, 0, 0, 8, 8, 0xFFFFFFFF});
    device->SetTexture(0, nullptr);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 3000, drops.data(), sizeof(d3dtest::TexVertex)), D3D_OK);
    Present();
    const uint64_t kept = platform::BackBufferCallBytesKeptForTesting() - before;
    if (frame == 0) oneFrame = kept;
    most = std::max(most, kept);
  }
  ASSERT_GT(oneFrame, 3000u * 3 * 16);
  EXPECT_LE(most, 2 * oneFrame + (2u << 20));
  // The short frames after it keep little of it.
  for (int frame = 0; frame < 2; ++frame) Show(kTitle);
  EXPECT_LE(platform::BackBufferCallBytesKeptForTesting() - before, (2u << 20));
}

}  // namespace

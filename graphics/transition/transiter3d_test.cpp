/*
 * Checks, by looking at recorded device calls and pool sizes, how the two ways of a scene change
 * behave: which one a device gets, which scenes go to textures, and what is put back afterwards. A
 * test makes a device, gives a transiter a factory, starts a transition with Create and then walks
 * the frame in its fixed order: old scene, new scene, Draw. The recorder is cleared after Create
 * where the calls of the frame itself are compared. Apart from the choice of way, the tests drive
 * the inner transiters mostly directly, so each way is covered whatever the device's limits would
 * pick.
 */
#include "graphics/transition/transiter3d.h"

#include <gtest/gtest.h>

#include "base/testing/log_capture.h"
#include "graphics/graphics3d/d3d_texture_pool.h"
#include "graphics/transition/testing/transition_fixture.h"
#include "graphics/transition/trans3d_factory.h"

namespace transitiontest {
namespace {

using namespace g3d;

// A factory that makes what it is given and counts what comes back.
class CountingFactory : public ITrans3DFactory {
 public:
  // Counts the request before passing it on, so a request the inner factory fails is counted as
  // well.
  ITrans3DBase* Create(int32_t id) override {
    ++made;
    return inner.Create(id);
  }
  // A null coming back is not counted, so made and released agree only if each transition handed
  // out was really returned.
  void Release(ITrans3DBase* t) override {
    if (t != nullptr) ++released;
    inner.Release(t);
  }
  CTrans3DFactory inner;
  int made = 0;
  int released = 0;
};

class TransiterTest : public TransitionTest {
 protected:
  D3DVIEWPORT8 Viewport(CD3DDevice* device) { return device->GetViewport(); }
  // The getter hands out a reference, which is dropped at once so that the surface's count stays
  // as it was; the pointer then serves as an identity only.
  IDirect3DSurface8* CurrentTarget(CD3DDevice* device) {
    IDirect3DSurface8* s = device->GetRenderTargetSurface();
    if (s) s->Release();  // only compared, never used
    return s;
  }
  IDirect3DSurface8* BackBuffer(CD3DDevice* device) {
    IDirect3DSurface8* s = device->GetBackBuffer();
    if (s) s->Release();
    return s;
  }
  // The target switches, viewports and clears a recorder saw.
  static std::vector<std::string> Switches(const platform::RecordingDevice* recorder) {
    // Keeps the order of the calls, since the tests compare whole sequences and a clear before its
    // target switch would be as wrong as a missing one.
    std::vector<std::string> out;
    for (const auto& c : recorder->Calls()) {
      // rfind with position 0 is a prefix test: the arguments follow the name in the recorded text
      // and are kept in the result.
      if (c.call.rfind("SetRenderTarget", 0) == 0 || c.call.rfind("Clear", 0) == 0 ||
          c.call.rfind("CopyRects", 0) == 0) {
        out.push_back(c.call);
      } else if (c.call.rfind("SetViewport", 0) == 0 && c.data.size() == sizeof(D3DVIEWPORT8)) {
        // The viewport is read from the recorded bytes and written as text, so a full screen one
        // becomes "SetViewport(0 0 800 600)". The size check above keeps the copy within the data.
        D3DVIEWPORT8 v;
        std::memcpy(&v, c.data.data(), sizeof(v));
        out.push_back("SetViewport(" + std::to_string(v.X) + " " + std::to_string(v.Y) + " " +
                      std::to_string(v.Width) + " " + std::to_string(v.Height) + ")");
      }
    }
    return out;
  }
};

TEST_F(TransiterTest, TheDevicesTextureLimitChoosesTheInnerTransiter) {
  struct Case {
    uint32_t width, height;
    bool renderTextures;
  };
  // Both sides have to reach 1024: 1024 x 512 and 512 x 1024 each fail on one side and get the
  // copies, while 1024 x 1024 is just enough.
  for (const Case& c : {Case{1024, 512, false}, Case{512, 1024, false}, Case{1024, 1024, true}, Case{4096, 4096, true}}) {
    // The device of the previous case goes first, so that the next one is made under the changed
    // limits.
    CDirect3D8Manager::GetInstance().Finalize(graphics3dtest::kWindow);
    platform::GetProfile().maxTextureWidth = c.width;
    platform::GetProfile().maxTextureHeight = c.height;
    ASSERT_NE(MakeDevice(), nullptr);
    // Made after the device, because the inner transiter already exists once the constructor is
    // done; no Create is needed to see the choice.
    CTransiter3D transiter;
    EXPECT_EQ(dynamic_cast<CTransiter3DInner2*>(transiter.GetInner()) != nullptr, c.renderTextures) << c.width;
    EXPECT_EQ(dynamic_cast<CTransiter3DInner1*>(transiter.GetInner()) != nullptr, !c.renderTextures) << c.width;
  }
}

TEST_F(TransiterTest, WithoutAFactoryNothingStarts) {
  ASSERT_NE(MakeTransitionDevice(), nullptr);
  CTransiter3D transiter;
  EXPECT_FALSE(transiter.Create(1));
  EXPECT_FALSE(transiter.IsActive());
  // Inactive: the old scene refuses, the new scene and the draw pass.
  EXPECT_FALSE(transiter.BeginOldScene());
  EXPECT_FALSE(transiter.EndOldScene());
  EXPECT_TRUE(transiter.BeginNewScene());
  EXPECT_TRUE(transiter.EndNewScene());
  EXPECT_TRUE(transiter.Draw(500));
}

// Each type on the render-texture transiter: where the scenes go, frame by frame.
TEST_F(TransiterTest, RenderTexturesRedirectExactlyTheScenesTheTypeCaptures) {
  CD3DDevice* device = MakeTransitionDevice();
  ASSERT_NE(device, nullptr);
  CountingFactory factory;
  CTransiter3DInner2 transiter;
  transiter.SetFactory(&factory);
  // The second argument is the depth surface, null here because this device draws without one.
  const std::string toTexture = "SetRenderTarget(ptr, null)";
  // The scene keeps the size of the screen even on a texture that is larger than it.
  const std::string screen = "SetViewport(0 0 800 600)";
  // 4278190080 is 0xFF000000, opaque black.
  const std::string black = "Clear(0, null, 1, 4278190080, 0, 0)";
  struct Case {
    int32_t id;
    bool oldTexture, newTexture;
    std::vector<std::string> oldScene, newScene;
  };
  // A redirected scene takes three calls to enter its texture (target, viewport, clear) and two to
  // return (target, viewport). With id 53 the old scene has no return: the target goes from the
  // old texture straight to the new one, and only the end of the new scene brings the screen back.
  const Case cases[] = {
      {0, false, false, {}, {}},
      {1, true, false, {toTexture, screen, black, toTexture, screen}, {}},
      {41, false, true, {}, {toTexture, screen, black, toTexture, screen}},
      {53, true, true, {toTexture, screen, black}, {toTexture, screen, black, toTexture, screen}},
  };
  for (const Case& c : cases) {
    platform::RecordingDevice* recorder = Record(device);
    ASSERT_TRUE(transiter.Create(c.id)) << c.id;
    EXPECT_EQ(transiter.GetOldSceneTexture() != nullptr, c.oldTexture) << c.id;
    EXPECT_EQ(transiter.GetNewSceneTexture() != nullptr, c.newTexture) << c.id;
    EXPECT_FALSE(transiter.HasOwnDepthSurface());
    // Drops what Create itself called, leaving only the calls of the frame.
    recorder->ClearCalls();
    EXPECT_TRUE(transiter.BeginOldScene());
    EXPECT_TRUE(transiter.EndOldScene());
    EXPECT_EQ(Switches(recorder), c.oldScene) << c.id;
    // After the old scene of id 53 the target is still its texture, so the back buffer is expected
    // only once the new scene has ended.
    if (c.id != 53) {
      EXPECT_EQ(CurrentTarget(device), BackBuffer(device)) << c.id;
    }
    recorder->ClearCalls();
    EXPECT_TRUE(transiter.BeginNewScene());
    EXPECT_TRUE(transiter.EndNewScene());
    EXPECT_EQ(Switches(recorder), c.newScene) << c.id;
    EXPECT_EQ(CurrentTarget(device), BackBuffer(device)) << c.id;
    EXPECT_EQ(Viewport(device).Width, 800u);
    transiter.Release();
    EXPECT_FALSE(transiter.IsActive());
    EXPECT_EQ(transiter.GetOldSceneTexture(), nullptr);
  }
  EXPECT_EQ(factory.made, 4);
  EXPECT_EQ(factory.released, 4);
}

TEST_F(TransiterTest, ReleaseInTheMiddleOfAFramePutsTheTargetBackBeforeTheTexturesGo) {
  CD3DDevice* device = MakeTransitionDevice();
  ASSERT_NE(device, nullptr);
  CTrans3DFactory factory;
  CTransiter3DInner2 transiter;
  transiter.SetFactory(&factory);
  ASSERT_TRUE(transiter.Create(53));
  // There is no matching EndOldScene: the target is still the texture when Release comes.
  ASSERT_TRUE(transiter.BeginOldScene());
  EXPECT_NE(CurrentTarget(device), BackBuffer(device));
  EXPECT_EQ(Viewport(device).Height, 600u);
  const DWORD pooled = device->GetTexturePool()->GetTotalSize();
  transiter.Release();
  EXPECT_EQ(CurrentTarget(device), BackBuffer(device));
  EXPECT_EQ(Viewport(device).Width, 800u);
  // Kept for the next transition, but free: the next request of the same shape reuses them.
  EXPECT_EQ(device->GetTexturePool()->GetTotalSize(), pooled);
  ASSERT_TRUE(transiter.Create(53));
  EXPECT_EQ(device->GetTexturePool()->GetTotalSize(), pooled);
}

TEST_F(TransiterTest, PreparedSceneTexturesServeTwoTransitionsAtOnceAndLeaveTheTargetAsItWas) {
  CD3DDevice* device = MakeTransitionDevice();
  ASSERT_NE(device, nullptr);
  // A viewport other than the full screen, so that merely resetting to 800 x 600 would not pass
  // for putting the old one back.
  CD3DViewport viewport;
  viewport.SetPosition(10, 20);
  viewport.Width = 300;
  viewport.Height = 200;
  viewport.SetZRange(0.0f, 1.0f);
  ASSERT_TRUE(device->SetViewport(&viewport));
  // No factory is set, as preparing textures makes no transition.
  CTransiter3D prepare;
  prepare.PrepareSceneTextures(2);
  EXPECT_EQ(CurrentTarget(device), BackBuffer(device));
  EXPECT_EQ(Viewport(device).X, 10u);
  EXPECT_EQ(Viewport(device).Width, 300u);
  EXPECT_EQ(Viewport(device).Height, 200u);
  EXPECT_EQ(device->GetTexturePool()->GetCount(), 2);
  const DWORD pooled = device->GetTexturePool()->GetTotalSize();
  // Asked again, the same two are taken and given back.
  prepare.PrepareSceneTextures(2);
  EXPECT_EQ(device->GetTexturePool()->GetTotalSize(), pooled);
  // A scene change and the layers' own transition at once make nothing new.
  CTrans3DFactory factory;
  CTransiter3DInner2 sceneChange, layers;
  sceneChange.SetFactory(&factory);
  layers.SetFactory(&factory);
  ASSERT_TRUE(sceneChange.Create(1));  // a fade: the old scene on a texture
  ASSERT_TRUE(layers.Create(1));
  EXPECT_NE(sceneChange.GetOldSceneTexture(), nullptr);
  EXPECT_NE(layers.GetOldSceneTexture(), sceneChange.GetOldSceneTexture());
  EXPECT_EQ(device->GetTexturePool()->GetTotalSize(), pooled);
  // Nothing is prepared while the transiter's own transition runs.
  layers.PrepareSceneTextures(3);
  EXPECT_EQ(device->GetTexturePool()->GetTotalSize(), pooled);
}

TEST_F(TransiterTest, WithADepthBufferTheSceneTexturesGetTheirOwnAtTextureSize) {
  CD3DDevice* device = MakeTransitionDevice();
  ASSERT_NE(device, nullptr);
  device->SetUseZBuffer(true);
  ASSERT_TRUE(device->ResetDevice(0, 0));
  CTrans3DFactory factory;
  CTransiter3DInner2 transiter;
  transiter.SetFactory(&factory);
  platform::RecordingDevice* recorder = Record(device);
  ASSERT_TRUE(transiter.Create(41));
  EXPECT_TRUE(transiter.HasOwnDepthSurface());
  // The depth surface has to be at least as large as its render target in Direct3D 8, so it
  // follows the 1024 x 1024 texture and not the 800 x 600 screen.
  EXPECT_EQ(Count(recorder, "CreateDepthStencilSurface(1024, 1024, 80"), 1);
  recorder->ClearCalls();
  ASSERT_TRUE(transiter.BeginOldScene());
  ASSERT_TRUE(transiter.EndOldScene());
  ASSERT_TRUE(transiter.BeginNewScene());
  ASSERT_TRUE(transiter.EndNewScene());
  const auto switches = Switches(recorder);
  ASSERT_GE(switches.size(), 4u);
  // Into the texture with its own depth surface, back to the screen with the device's.
  EXPECT_EQ(switches[0], "SetRenderTarget(ptr, ptr)");
  EXPECT_EQ(switches[3], "SetRenderTarget(ptr, ptr)");
  IDirect3DSurface8* depth = device->GetRenderZBufferSurface();
  ASSERT_NE(depth, nullptr);
  D3DSURFACE_DESC desc{};
  depth->GetDesc(&desc);
  depth->Release();
  EXPECT_EQ(desc.Width, 800u);  // the device's own again
}

TEST_F(TransiterTest, TheCutAndTheFlushCaptureNothing) {
  CD3DDevice* device = MakeTransitionDevice();
  ASSERT_NE(device, nullptr);
  CTrans3DFactory factory;
  CTransiter3DInner1 copies;
  CTransiter3DInner2 textures;
  copies.SetFactory(&factory);
  textures.SetFactory(&factory);
  // Ids outside the known range also start successfully and, like 0, capture nothing. Each round
  // calls Create on transiters that are still active, without a Release between.
  for (int32_t id : {-1, 0, 77}) {
    platform::RecordingDevice* recorder = Record(device);
    ASSERT_TRUE(copies.Create(id));
    ASSERT_TRUE(textures.Create(id));
    // The copying way returns the address of a member, never null, so validity tells whether there
    // is a copy; the other way returns a null pointer.
    EXPECT_FALSE(copies.GetOldSceneTexture()->IsValid());
    EXPECT_EQ(textures.GetOldSceneTexture(), nullptr);
    EXPECT_TRUE(Frame(device, copies, 300));
    EXPECT_TRUE(Frame(device, textures, 300));
    EXPECT_EQ(Count(recorder, "CreateTexture"), 0) << id;
    EXPECT_EQ(Count(recorder, "SetRenderTarget"), 0) << id;
    EXPECT_EQ(Count(recorder, "CopyRects"), 0) << id;
  }
}

TEST_F(TransiterTest, BackBufferCopiesDrawTheOldSceneUnderATypeTwoTransition) {
  CD3DDevice* device = MakeTransitionDevice();
  ASSERT_NE(device, nullptr);
  CTrans3DFactory factory;
  CTransiter3DInner1 transiter;
  transiter.SetFactory(&factory);
  platform::RecordingDevice* recorder = Record(device);
  ASSERT_TRUE(transiter.Create(42));  // a blind fading in: type 2
  EXPECT_TRUE(transiter.GetOldSceneTexture()->IsValid());
  EXPECT_TRUE(transiter.GetNewSceneTexture()->IsValid());
  recorder->ClearCalls();
  EXPECT_TRUE(Frame(device, transiter, 512));
  // Each captured scene copied from the back buffer, the target never switched.
  EXPECT_EQ(Count(recorder, "SetRenderTarget"), 0);
  // At least two, one for each scene; a scene cut into several tiles may take more.
  EXPECT_GE(Count(recorder, "CopyRects"), 2);
  // The scenes themselves are untextured fills; the textured draws are the old copy's tiles, opaque and
  // covering the screen, and only then the transition's bands of the new copy.
  const auto quads = Quads(recorder);
  float oldArea = 0;
  int bands = 0;
  for (const DrawnQuad& q : quads) {
    if (q.color == 0xFFFFFFFF) {
      // Once a band has been drawn, a further tile of the old scene would cover it, so the tiles
      // must all come first.
      EXPECT_EQ(bands, 0) << "the old scene after the transition";
      oldArea += (q.right - q.left) * (q.bottom - q.top);
    } else {
      // Alpha 0x80 is 128, half opaque at progress 512 of 1024.
      EXPECT_EQ(q.color, 0x80FFFFFFu);
      ++bands;
    }
  }
  // The areas are summed because the number of tiles depends on the split; together they must give
  // 480000 pixels.
  EXPECT_FLOAT_EQ(oldArea, 800.0f * 600.0f);
  EXPECT_GT(bands, 0);
}

TEST_F(TransiterTest, TexturesThatCannotBeHadEndTheTransitionWithTheirLine) {
  CD3DDevice* device = MakeTransitionDevice();
  ASSERT_NE(device, nullptr);
  CTrans3DFactory factory;
  CTransiter3DInner1 copies;
  CTransiter3DInner2 textures;
  copies.SetFactory(&factory);
  textures.SetFactory(&factory);
  enginetest::LogCapture log;
  // Stays in force for both Create calls, until the failures are cleared.
  platform::InjectFailure("CreateTexture");
  EXPECT_FALSE(textures.Create(53));
  EXPECT_FALSE(copies.Create(53));
  platform::ClearFailures();
  EXPECT_FALSE(textures.IsActive());
  EXPECT_FALSE(copies.IsActive());
  // Id 53 needs two textures, yet a failed start may log its line only once. The message text is
  // matched, so rewording it breaks this check.
  EXPECT_EQ(log.Count("CTransiter3DInner2::Create() レンダリングテクスチャ作成失敗"), 1u);
  EXPECT_EQ(log.Count("CTransiter3DInner1::Create() レンダリングテクスチャ作成失敗"), 1u);
  EXPECT_TRUE(textures.Draw(100));  // inactive: nothing to draw
  // A failed start leaves nothing behind in the pool either.
  EXPECT_EQ(device->GetTexturePool()->GetTotalSize(), 0u);
}

}  // namespace
}  // namespace transitiontest

// The text layer: a picture of the rendered text, which then draws exactly as a picture layer of the same
// size does, and which a device reset renders again in place.
#include "adventure/talk_cg_image_text.h"

#include <gtest/gtest.h>

#include "adventure/testing/effect_layer_fixture.h"
#include "graphics/graphics3d/texture_text.h"

using namespace VuskGameSDK4th::GameLibrary;
namespace g3d = VuskGameSDK4th::Base::Graphics::Graphics3D;

namespace {

// Colours are 0xAARRGGBB, so both are fully opaque: white ink with a red edge.
constexpr uint32_t kWhite = 0xFFFFFFFF, kRedEdge = 0xFFFF0000;

// Each layer is adopted by the fixture before use. The checks read either texture pixels directly
// or the device calls the fixture's recorder has collected.
class TextLayerTest : public adventuretest::EffectLayerTest {
 protected:
  // Font type 0, width 0 and height 32 stay fixed, so tests differ in text and mode only; the
  // reference in the first test has to repeat these same values.
  std::unique_ptr<CTalkCgImageText> Layer(const std::string& text, int mode = 1) {
    auto layer = std::make_unique<CTalkCgImageText>();
    Adopt(*layer);
    EXPECT_TRUE(layer->Load(text, kWhite, kRedEdge, mode, 0, 0, 32));
    return layer;
  }
  // Takes either layer class. The recorder is emptied first, so the list holds just the calls of
  // this one scene.
  template <class Layer>
  std::vector<std::string> DrawCalls(Layer& layer) {
    recorder->ClearCalls();
    device->BeginScene();
    layer.Draw();
    device->EndScene();
    std::vector<std::string> calls;
    // The recorded bytes are appended to the call, so two lists match only when the arguments
    // match as well as the order of calls.
    for (const auto& c : recorder->Calls()) calls.push_back(c.call + std::string(c.data.begin(), c.data.end()));
    return calls;
  }
};

TEST_F(TextLayerTest, HoldsAPictureOfTheRenderedText) {
  auto layer = Layer("Hello");
  ASSERT_TRUE(layer->IsLoaded());
  // The same text rendered directly with the same values.
  g3d::CTextureText reference;
  reference.SetColor(kWhite);
  reference.SetEdgeColor(kRedEdge);
  reference.GetFont().SetFontType(0);
  reference.GetFont().SetSize(32, 0);
  ASSERT_TRUE(reference.Create("Hello", 1, 2, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED));
  const SIZE size = reference.GetSize();
  EXPECT_EQ(layer->GetSize().x, size.cx);
  EXPECT_EQ(layer->GetSize().y, size.cy);
  ITexture* picture = layer->GetPicture().GetTexture();
  int differing = 0, inked = 0;
  for (int y = 0; y < size.cy; ++y)
    for (int x = 0; x < size.cx; ++x) {
      // Comparing whole pixels checks colour and alpha together. The ink count looks at the top
      // byte, the alpha, so that two equally blank pictures cannot pass.
      differing += picture->GetPixel(x, y) != reference.GetPixel(x, y);
      inked += (picture->GetPixel(x, y) >> 24) != 0;
    }
  EXPECT_EQ(differing, 0);
  EXPECT_GT(inked, 0);
  EXPECT_EQ(layer->GetText(), "Hello");
  EXPECT_EQ(layer->GetType(), ITalkCgImageTaskBase::kTypeText);

  // Text that cannot be rendered: no layer.
  CTalkCgImageText empty;
  Adopt(empty);
  EXPECT_FALSE(empty.Load("", kWhite, kRedEdge, 0, 0, 0, 32));
  EXPECT_FALSE(empty.IsLoaded());
  EXPECT_EQ(empty.GetSize().x, 0);
}

TEST_F(TextLayerTest, MovesFadesAndShowsExactlyAsAPictureOfItsSize) {
  auto layer = Layer("Move me");
  // A picture layer holding the same pixels.
  CTalkCgImage picture;
  Adopt(picture);
  const POINT size = layer->GetSize();
  ASSERT_TRUE(picture.Create(size.x, size.y));
  // With the same pixels and size in both, a difference in the recorded calls has to come from how
  // the layers handle their state.
  picture.GetTexture()->CopyFromTexture(layer->GetPicture().GetTexture(), 0, 0, 0, 0, size.x, size.y);

  auto both = [&](const std::function<void(ITalkCgImageTaskBase&)>& step) {
    step(*layer);
    step(picture);
  };
  both([](ITalkCgImageTaskBase& l) {
    l.SetInMotion(1, 10);
    l.ShowWithMotion();
  });
  // The motion is given 10 frames, and 14 updates also compare the layers after it should have
  // ended.
  for (int frame = 0; frame < 14; ++frame) {
    both([](ITalkCgImageTaskBase& l) { l.Update(); });
    EXPECT_EQ(DrawCalls(*layer), DrawCalls(picture)) << "appearing, frame " << frame;
  }
  both([](ITalkCgImageTaskBase& l) {
    l.SetPos(300, 200);
    l.SetBright(100);
    l.SetScale(1.5f, 2.0f, 10, 5);
    l.SetRotate(40, 3, 3);
    l.SetBlendMode(1);
    l.SetOffset(4, -2);
  });
  EXPECT_EQ(DrawCalls(*layer), DrawCalls(picture));
  EXPECT_EQ(layer->GetPos().x, 300);
  EXPECT_EQ(layer->GetBright(), 100);
  EXPECT_EQ(layer->GetBlendMode(), 1);

  // Key animations given to the text layer itself stay there and are not stepped by its update.
  layer->ParseAnimationText("pos_x 0 0 10");
  layer->StartAnimation(false);
  // The layer's Update only forwards to its inner picture, so the keys parsed into the text layer
  // itself never advance, however many updates run.
  for (int i = 0; i < 20; ++i) layer->Update();
  EXPECT_TRUE(layer->IsAnimating());
  EXPECT_EQ(layer->GetPos().x, 300);
  layer->StopAnimation();
  EXPECT_EQ(layer->GetPos().x, 0) << "stopping takes the end state";
}

TEST_F(TextLayerTest, DeviceResetRendersTheTextAgainInPlace) {
  auto layer = Layer("Again");
  layer->SetPos(120, 80);
  layer->SetScale(2.0f, 2.0f, 0, 0);
  layer->SetBright(200);
  layer->ShowNow();
  ITexture* picture = layer->GetPicture().GetTexture();
  const POINT size = layer->GetSize();
  std::vector<uint32_t> before;
  // One row through the middle of the picture serves as the sample, read before the clear.
  for (int x = 0; x < size.x; ++x) before.push_back(picture->GetPixel(x, size.y / 2));
  picture->Clear(0);  // what a lost device leaves
  layer->Restore();
  std::vector<uint32_t> after;
  for (int x = 0; x < size.x; ++x) after.push_back(picture->GetPixel(x, size.y / 2));
  EXPECT_EQ(after, before);
  EXPECT_EQ(layer->GetPos().x, 120);
  EXPECT_EQ(layer->GetBright(), 200);
  float sx = 0;
  layer->GetScale(&sx, nullptr, nullptr);
  EXPECT_EQ(sx, 2.0f);

  // The screenshot: white text inside its doubled box at (120, 80), nothing outside.
  const auto screen = Frame([&] { layer->Draw(); });
  WriteScreenshot("text", screen);
  int lit = 0, outside = 0;
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 800; ++x) {
      // Scaling by 2 about (0, 0) doubles the box from its top left corner: a 50 by 32 picture
      // covers x 120 to 219 and y 80 to 143, the far edges excluded.
      const bool in = x >= 120 && x < 120 + 2 * size.x && y >= 80 && y < 80 + 2 * size.y;
      const bool on = At(screen, x, y) != 0;
      lit += in && on;
      outside += !in && on;
    }
  // A blank frame would pass the outside check alone, so enough lit pixels are required too.
  EXPECT_GT(lit, 100);
  EXPECT_EQ(outside, 0);
}

}  // namespace

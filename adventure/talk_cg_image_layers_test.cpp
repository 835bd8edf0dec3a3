// The picture layer manager with real layers on the device: what it draws, in which order, and that a save
// record brings back the same picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "adventure/talk_cg_image.h"
#include "adventure/talk_cg_image_manager.h"
#include "adventure/testing/picture_layer_fixture.h"
#include "base/testing/log_capture.h"
#include "graphics/graphics2d/testing/bmp_builder.h"
#include "graphics/graphics3d/d3d_device_caps.h"

using namespace VuskGameSDK4th::GameLibrary;

namespace {

class TalkCgLayersTest : public adventuretest::PictureLayerTest {};

TEST_F(TalkCgLayersTest, LayersDrawFromTheLowestIdUp) {
  CTalkCgImageManager manager(&config, &pool);
  // Loaded out of order: the background (id 0), a colour layer over it (id 5), a character on top (id 9).
  ASSERT_TRUE(manager.Load(CTalkCgImageManager::kImage, 9, true, Image(Picture("chara", 20, 40, 0x00FF00))));
  ASSERT_TRUE(manager.Load(CTalkCgImageManager::kColor, 5, true, Color(100, 10, 0xFFFF0000)));
  ASSERT_TRUE(manager.Load(CTalkCgImageManager::kImage, 0, true, Image(Picture("bg", 200, 100, 0x0000FF))));
  ASSERT_NE(manager.GetLayer(0), nullptr);
  EXPECT_EQ(manager.GetSize(0), (IntPair{200, 100}));
  EXPECT_EQ(manager.GetSize(9), (IntPair{20, 40}));

  auto at = [](const std::vector<uint32_t>& s, int x, int y) { return s[y * 800 + x] & 0xFFFFFF; };
  // Pictures are hidden until shown; the colour layer has no show state.
  auto screen = Frame(manager);
  EXPECT_EQ(at(screen, 50, 50), 0u);
  EXPECT_EQ(at(screen, 50, 5), 0xFF0000u);

  manager.ShowNow(0);
  manager.ShowNow(9);
  manager.SetPos(9, 40, 0);
  screen = Frame(manager);
  EXPECT_EQ(at(screen, 150, 50), 0x0000FFu) << "background";
  EXPECT_EQ(at(screen, 10, 5), 0xFF0000u) << "colour over the background";
  EXPECT_EQ(at(screen, 45, 5), 0x00FF00u) << "character over the colour";
  EXPECT_EQ(at(screen, 45, 30), 0x00FF00u);

  // Half bright over black halves the colour; a deleted layer draws no more.
  manager.SetBright(0, 128);
  manager.DeleteLayer(5, true);
  EXPECT_EQ(manager.GetLayer(5), nullptr);
  screen = Frame(manager);
  EXPECT_NEAR(static_cast<int>(at(screen, 150, 50)), 0x80, 1);
  EXPECT_NEAR(static_cast<int>(at(screen, 10, 5)), 0x80, 1);

  // A picture that does not load leaves its id empty, the old layer of the id gone.
  EXPECT_FALSE(manager.Load(CTalkCgImageManager::kImage, 9, true, Image(dir.Engine("missing.bmp"))));
  EXPECT_FALSE(manager.HasLayer(9));
  EXPECT_EQ(manager.GetLayer(9), nullptr);
  EXPECT_EQ(manager.GetSize(9), (IntPair{0, 0}));
  EXPECT_FALSE(manager.Load(CTalkCgImageManager::kAnime, 4, true, Image(dir.Engine("missing.bmp"))));
  EXPECT_EQ(manager.GetData().m_Layers.size(), 1u);
}

TEST_F(TalkCgLayersTest, AnimationThroughTheManagerRecordsItsEndAndSurvivesASave) {
  const std::string bg = Picture("bg", 64, 32, 0x0000FF);
  CTalkCgImageManager manager(&config, &pool);
  ASSERT_TRUE(manager.Load(CTalkCgImageManager::kImage, 1, true, Image(bg)));
  ASSERT_TRUE(manager.Load(CTalkCgImageManager::kColor, 2, true, Color(30, 30, 0x80FFFF00)));
  manager.ShowNow(1);
  manager.SetRotate(1, 0, 32, 16);
  manager.SetPos(2, 300, 300);
  manager.SetWavePitch(1, 16);
  manager.SetWaveAmplitude(1, 3);
  manager.SetWave(1, true);  // a still wave: speed 0 keeps its phase
  manager.ParseAnimationText(1, "pos_x 100 0 10\nrelative_bright -55 0 10\nscale 2 center center 5 10");
  manager.StartAnimation(1, false);
  for (int i = 0; i < 3; ++i) manager.Update();
  ASSERT_TRUE(manager.GetLayer(1)->IsAnimating());
  EXPECT_EQ(manager.GetLayer(1)->GetPos().x, 20);

  // A save and a restore bring back the same draw list from the next frame on.
  CTalkCgImageManager restored(&config, &pool);
  restored.RestoreLayers(manager.GetData());
  manager.Update();
  restored.Update();
  platform::RecordingDevice* recorder = Record(device);
  auto drawList = [&](CTalkCgImageManager& m) {
    recorder->ClearCalls();
    device->BeginScene();
    m.Draw();
    device->EndScene();
    std::vector<std::string> calls;
    for (const auto& c : recorder->Calls()) calls.push_back(c.call + std::string(c.data.begin(), c.data.end()));
    return calls;
  };
  const auto original = drawList(manager);
  EXPECT_FALSE(original.empty());
  EXPECT_EQ(drawList(restored), original);
  EXPECT_TRUE(restored.IsWave(1)) << "the wave comes back with the layer";

  // Stopping takes the end state, which the record holds for the next save.
  manager.StopAnimation(1);
  const ITalkCgImageTaskBase* layer = manager.GetLayer(1);
  EXPECT_EQ(layer->GetPos().x, 100);
  EXPECT_EQ(layer->GetBright(), 200);
  float sx = 0, sy = 0;
  POINT centre{};
  layer->GetScale(&sx, &sy, &centre);
  EXPECT_NEAR(sx, 2.0f, 1e-4f);
  EXPECT_EQ(centre.x, 32);
  const TalkCgImageManagerData data = manager.GetData();
  ASSERT_EQ(data.m_Layers.size(), 2u);
  const GraphicsData& record = data.m_Layers[0].m_Id == 1 ? data.m_Layers[0] : data.m_Layers[1];
  EXPECT_EQ(record.m_Pos.x, 100);
  EXPECT_EQ(record.m_Bright, 200);
  EXPECT_FALSE(record.m_bAnimation);
}

TEST_F(TalkCgLayersTest, SheetIsCutIntoFramesPlayedInTurn) {
  // Three frames side by side: red, green, blue.
  enginetest::BmpPicture picture;
  picture.width = 30;
  picture.height = 4;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 30; ++x) picture.pixels.push_back(x < 10 ? 0xFF0000 : x < 20 ? 0x00FF00 : 0x0000FF);
  dir.Write("sheet.bmp", enginetest::BuildBmp(picture));
  const std::string sheet = dir.Engine("sheet.bmp");

  CTalkCgImageAnime anime;
  anime.SetConfig(&config);
  ASSERT_TRUE(anime.Load(sheet, 3, false));
  ASSERT_EQ(anime.GetFrameCount(), 3);
  EXPECT_EQ(anime.GetSize().x, 10);
  EXPECT_EQ(anime.GetSize().y, 4);
  const uint32_t colours[] = {0xFF0000, 0x00FF00, 0x0000FF};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(anime.GetFrame(i)->GetTexture()->GetPixel(0, 0) & 0xFFFFFF, colours[i]) << "frame " << i;
    EXPECT_EQ(anime.GetFrame(i)->GetTexture()->GetPixel(9, 3) & 0xFFFFFF, colours[i]) << "frame " << i;
  }

  // Attributes go to every frame and are read from the first.
  anime.SetPos(100, 50);
  anime.SetBright(300);
  anime.ShowNow();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(anime.GetFrame(i)->GetPos().x, 100);
  EXPECT_EQ(anime.GetBright(), 255);

  // One frame a game frame by default; with step 2 of 3 frames: 0, 2, 1, 0.
  std::vector<int> indices;
  for (int i = 0; i < 3; ++i) {
    anime.Update();
    indices.push_back(anime.GetIndex());
  }
  EXPECT_EQ(indices, (std::vector<int>{1, 2, 0}));
  anime.SetStep(2);
  indices.clear();
  for (int i = 0; i < 3; ++i) {
    anime.Update();
    indices.push_back(anime.GetIndex());
  }
  EXPECT_EQ(indices, (std::vector<int>{2, 1, 0}));

  // The current frame is drawn; with effects off only the first.
  auto drawn = [&] {
    device->ClearTarget(0xFF000000);
    device->BeginScene();
    anime.Draw();
    device->EndScene();
    return Screen(device)[52 * 800 + 105] & 0xFFFFFF;
  };
  anime.Update();
  ASSERT_EQ(anime.GetIndex(), 2);
  EXPECT_EQ(drawn(), 0x0000FFu);
  config.SetSetting(ITalkCgImageTaskBase::kEffectsSetting, 0);
  EXPECT_EQ(drawn(), 0xFF0000u);

  // Cross-fading: the previous frame fully, the current one over it with the pacing counter's alpha, which
  // a one-step pace has always just restarted at 0.
  config.SetSetting(ITalkCgImageTaskBase::kEffectsSetting, 1);
  ASSERT_TRUE(anime.Load(sheet, 3, true));
  anime.SetStep(1);  // the pace is the layer's, kept over a load
  anime.SetPos(100, 50);
  anime.ShowNow();
  anime.Update();
  ASSERT_EQ(anime.GetIndex(), 1);
  EXPECT_EQ(drawn(), 0xFF0000u);
  anime.SetStep(2);  // a faster pace draws the current frame alone
  EXPECT_EQ(drawn(), 0x00FF00u);

  // Frame counts the sheet cannot give are kept within one frame and one frame a pixel column.
  const struct {
    int asked, frames, width;
  } counts[] = {{0, 1, 30}, {-4, 1, 30}, {100, 30, 1}, {7, 7, 4}};
  for (const auto& c : counts) {
    ASSERT_TRUE(anime.Load(sheet, c.asked, false)) << c.asked;
    EXPECT_EQ(anime.GetFrameCount(), c.frames) << c.asked;
    EXPECT_EQ(anime.GetSize().x, c.width) << c.asked;
  }
  EXPECT_FALSE(anime.Load(dir.Engine("missing.bmp"), 3, false));
  EXPECT_FALSE(anime.IsLoaded());
  EXPECT_EQ(anime.GetSize().x, 0);
  EXPECT_EQ(anime.GetBright(), 0);
}

TEST_F(TalkCgLayersTest, AReplacementWaitsForThePictureChange) {
  const std::string red = Picture("red", 100, 100, 0xFF0000), blue = Picture("blue", 100, 100, 0x0000FF);
  auto at = [](const std::vector<uint32_t>& s, int x, int y) { return s[y * 800 + x] & 0xFFFFFF; };
  auto held = [](CTalkCgImageManager& m) {
    std::vector<int> ids;
    m.GetContainer().ForEachHeldTask([&](int id, VuskGameSDK4th::GameBase::ITask*) { ids.push_back(id); });
    std::sort(ids.begin(), ids.end());
    return ids;
  };
  // Negative ids keep the outgoing layer at 2n + 1 as well.
  for (int id : {100, -3}) {
    CTalkCgImageManager manager(&config, &pool, CTalkCgImageManager::PreloadThread::kOff);
    ASSERT_TRUE(manager.Load(CTalkCgImageManager::kImage, id, true, Image(red)));
    manager.ShowNow(id);
    EXPECT_EQ(at(Frame(manager), 50, 50), 0xFF0000u) << id;

    ASSERT_TRUE(manager.Load(CTalkCgImageManager::kImage, id, false, Image(blue)));
    manager.ShowNow(id);
    manager.SetPos(id, 10, 0);
    EXPECT_EQ(held(manager), (std::vector<int>{2 * id, 2 * id + 1})) << id;
    EXPECT_EQ(at(Frame(manager), 5, 50), 0xFF0000u) << "the old picture stays until the change " << id;
    EXPECT_EQ(manager.GetPos(id).x, 10) << "the id names the incoming layer";
    ASSERT_EQ(manager.GetData().m_Layers.size(), 1u);
    EXPECT_EQ(manager.GetData().m_Layers[0].m_FileName, blue);

    manager.UpdateCg(0, 0);
    EXPECT_FALSE(manager.IsTransition());
    auto screen = Frame(manager);
    EXPECT_EQ(at(screen, 5, 50), 0u) << id;
    EXPECT_EQ(at(screen, 50, 50), 0x0000FFu) << id;
    manager.Update();
    EXPECT_EQ(held(manager), (std::vector<int>{2 * id})) << id;

    // With `now` the old layer goes in the same frame.
    ASSERT_TRUE(manager.Load(CTalkCgImageManager::kImage, id, true, Image(red)));
    manager.ShowNow(id);
    EXPECT_EQ(at(Frame(manager), 5, 50), 0xFF0000u) << id;
    manager.Update();
    EXPECT_EQ(held(manager), (std::vector<int>{2 * id})) << id;
  }
}

// A blurred picture is blurred once and then drawn from the kept blur while nothing the blur is made from
// changes. The kept blur draws exactly what a blur made in that frame draws; a written picture, another
// strength or a device reset make it again, and it is let go with the blur or the layer.
TEST_F(TalkCgLayersTest, BlurIsKeptWhileNothingItIsMadeFromChanges) {
  // Bands across and a bar down, so the blur changes the picture along both axes.
  enginetest::BmpPicture bands;
  bands.width = 64;
  bands.height = 48;
  for (int y = 0; y < bands.height; ++y)
    for (int x = 0; x < bands.width; ++x)
      bands.pixels.push_back(x >= 20 && x < 28 ? 0xFFFFFF : (y / 6) % 2 ? 0xE02010 : 0x1040C0);
  dir.Write("bands.bmp", enginetest::BuildBmp(bands));
  const std::string file = dir.Engine("bands.bmp");
  platform::RecordingDevice* recorder = Record(device);
  VuskGameSDK4th::Base::Graphics::Graphics3D::CD3DDeviceCaps* caps = device->GetDeviceCaps();
  ASSERT_NE(caps, nullptr);

  auto setUp = [&](CTalkCgImageManager& m, int blur, float scale) {
    ASSERT_TRUE(m.Load(CTalkCgImageManager::kImage, 1, true, Image(file)));
    m.ShowNow(1);
    m.SetPos(1, 100, 50);
    m.SetScale(1, scale, scale, 32, 24);
    m.SetBlur(1, blur);
  };
  struct Drawn {
    std::vector<uint32_t> screen;
    int passes;  // shader passes run: a blur made in this frame
  };
  auto frame = [&](CTalkCgImageManager& m) {
    recorder->ClearCalls();
    // A stage left filtering linearly by an earlier draw must not change how a kept blur is drawn.
    device->SetTextureFilter(0, D3DTEXF_LINEAR, D3DTEXF_LINEAR);
    Drawn d;
    d.screen = Frame(m);
    d.passes = Count(recorder, "SetPixelShader(");
    return d;
  };
  // What a layer that has never blurred draws at that strength and scale.
  auto fresh = [&](int blur, float scale) {
    CTalkCgImageManager m(&config, &pool, CTalkCgImageManager::PreloadThread::kOff);
    setUp(m, blur, scale);
    const Drawn d = frame(m);
    EXPECT_EQ(d.passes > 0, blur > 0);
    return d.screen;
  };
  const int idle = caps->GetTextureTotalSize();
  const std::vector<uint32_t> sharp = fresh(0, 1.0f);

  CTalkCgImageManager manager(&config, &pool, CTalkCgImageManager::PreloadThread::kOff);
  setUp(manager, 128, 1.0f);
  const int picture = caps->GetTextureTotalSize() - idle;
  Drawn first = frame(manager);
  EXPECT_GT(first.passes, 0);
  EXPECT_NE(first.screen, sharp) << "drawn blurred";
  const int kept = caps->GetTextureTotalSize() - idle - picture;
  EXPECT_GT(kept, 0) << "the blur is kept after the frame";
  for (float scale : {1.0f, 1.5f}) {
    SCOPED_TRACE(scale);
    manager.SetScale(1, scale, scale, 32, 24);  // drawn elsewhere, not blurred again
    const std::vector<uint32_t> expected = fresh(128, scale);
    for (int i = 0; i < 2; ++i) {
      const Drawn again = frame(manager);
      EXPECT_EQ(again.passes, 0);
      EXPECT_TRUE(again.screen == expected);
    }
  }
  manager.SetScale(1, 1.0f, 1.0f, 32, 24);

  struct Change {
    const char* what;
    std::function<void()> apply;
    int blur;
  } changes[] = {
      // The picture, a file's as loaded, comes through the reset whole: only the kept blur is lost.
      {"a device reset",
       [&] {
         enginetest::LogCapture log;
         ASSERT_TRUE(device->RestoreDevice());
         EXPECT_TRUE(log.Lines().empty());
       },
       128},
      {"another strength", [&] { manager.SetBlur(1, 200); }, 200},
      {"the picture written",
       [&] {
         auto* layer = dynamic_cast<CTalkCgImage*>(manager.GetLayer(1));
         ASSERT_NE(layer, nullptr);
         ASSERT_TRUE(layer->GetTexture()->FillRect(0xFF00FF00, {40, 0, 64, 20}));
       },
       200},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    c.apply();
    const Drawn made = frame(manager);
    EXPECT_GT(made.passes, 0);
    EXPECT_TRUE(made.screen == fresh(c.blur, 1.0f));
    EXPECT_EQ(frame(manager).passes, 0);
  }

  // Let go with the blur and with the layer; a blur made again is kept again.
  EXPECT_EQ(caps->GetTextureTotalSize(), idle + picture + kept);
  manager.SetBlur(1, 0);
  EXPECT_EQ(caps->GetTextureTotalSize(), idle + picture);
  manager.SetBlur(1, 64);
  EXPECT_GT(frame(manager).passes, 0);
  EXPECT_EQ(caps->GetTextureTotalSize(), idle + picture + kept);
  manager.DeleteLayer(1, true);
  manager.Update();  // the container lets the task go
  EXPECT_EQ(caps->GetTextureTotalSize(), idle);
}

}  // namespace

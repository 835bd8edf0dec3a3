// The picture layer manager on a device: its records beside the layers, the shake, picture changes with
// transitions and without effects, the motion blur, the save record, the thumbnail, and the preload queue
// with and without its thread.
#include "adventure/talk_cg_image_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "adventure/talk_cg_image.h"
#include "adventure/talk_cg_image_zangeki.h"
#include "adventure/talk_manager.h"
#include "adventure/testing/fake_sound.h"
#include "adventure/testing/picture_layer_fixture.h"
#include "base/appframe/app_manager.h"
#include "base/appframe/testing/app_stub.h"
#include "platform/testing/wait_for.h"

using namespace VuskGameSDK4th::GameLibrary;

namespace {

using adventuretest::PictureLayerTest;
using Thread = CTalkCgImageManager::PreloadThread;
namespace fs = std::filesystem;

// Drives the layer manager through its public calls and checks three things against each other:
// its answers, the record it would save and the pixels on the screen. The fixture supplies the
// config, the texture pool, the device and small picture files, and each test makes its own
// manager, so no layer or shake carries over. Calls of Update count as frames, which lets timing
// be checked exactly. Most tests switch the preload thread off so that the queue changes just by
// their own calls; those that need the thread wait for its result before they look.
class TalkCgManagerTest : public PictureLayerTest {};

TEST_F(TalkCgManagerTest, RecordsFollowTheLayerAndEmptyIdsAnswerNeutrally) {
  CTalkCgImageManager manager(&config, &pool, Thread::kOff);
  const std::string picture = Picture("a", 40, 20, 0x0000FF);

  // An empty id: neutral answers, outputs left alone, setters do nothing.
  EXPECT_EQ(manager.GetSize(5), (IntPair{0, 0}));
  const std::array<float, 16> identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  EXPECT_EQ(manager.GetMatrix(5), identity);
  EXPECT_EQ(manager.GetPos(5).x, 0);
  EXPECT_EQ(manager.GetBright(5), 0);
  // A start value that a neutral answer would not give: if it is still there afterwards, GetScale
  // wrote nothing. The null outputs show that a caller may ask for just one of the values.
  float sx = -1;
  manager.GetScale(5, &sx, nullptr, nullptr);
  EXPECT_EQ(sx, -1.0f);
  manager.SetPos(5, 1, 1);
  // A setter on an empty id must not make a record, or a save would store a layer that was never
  // loaded.
  EXPECT_TRUE(manager.GetData().m_Layers.empty());

  ASSERT_TRUE(manager.Load(CTalkCgImageManager::kImage, 5, true, Image(picture)));
  GraphicsData record = manager.GetData().m_Layers.at(0);
  EXPECT_TRUE(record.m_bUse);
  EXPECT_EQ(record.m_Bright, 256) << "a new record holds 256 until a bright is set";
  EXPECT_EQ(record.m_FileName, picture);
  EXPECT_EQ(manager.GetSize(5), (IntPair{40, 20}));

  // Out-of-range values are clamped: 300 becomes 255 and -4 becomes 0, in the layer and in the
  // record alike. The record's blur flag follows the clamped value, so it is off at 0 and goes on
  // with the 10 set below.
  manager.SetBright(5, 300);
  manager.SetBlur(5, -4);
  record = manager.GetData().m_Layers.at(0);
  EXPECT_EQ(manager.GetBright(5), 255);
  EXPECT_EQ(record.m_Bright, 255);
  EXPECT_EQ(record.m_FinalBright, 255);
  EXPECT_EQ(record.m_Blur, 0);
  EXPECT_FALSE(record.m_bBlur);
  manager.SetBlur(5, 10);
  EXPECT_TRUE(manager.GetData().m_Layers.at(0).m_bBlur);

  // A setter first puts a running finite animation at its end, then sets its own value.
  manager.ParseAnimationText(5, "pos_x 100 0 10\nbright 50 0 10");
  manager.StartAnimation(5, false);
  for (int i = 0; i < 3; ++i) manager.Update();
  ASSERT_TRUE(manager.IsAnimating(5));
  // Sets the position while the animation is still under way. The x of 7 replaces the animation's
  // end value of 100, while the bright, which SetPos does not touch, is found at its end value of
  // 50; that shows the animation was carried to its end and not just dropped.
  manager.SetPos(5, 7, 8);
  EXPECT_FALSE(manager.IsAnimating(5));
  EXPECT_EQ(manager.GetPos(5).x, 7);
  EXPECT_EQ(manager.GetBright(5), 50);
  record = manager.GetData().m_Layers.at(0);
  EXPECT_EQ(record.m_Pos, (IntPair{7, 8}));
  EXPECT_EQ(record.m_FinalPos, (IntPair{7, 8}));
  EXPECT_EQ(record.m_Bright, 50);
  // With the flag cleared, a load of this record will not start the finished animation again.
  EXPECT_FALSE(record.m_bAnimation);

  // A save takes the frame of a running animation.
  manager.ParseAnimationText(5, "pos_y 100 0 50");
  manager.StartAnimation(5, true);
  for (int i = 0; i < 4; ++i) manager.Update();
  // The frame goes up by one for each Update, so four updates after the start give 4.
  EXPECT_EQ(manager.GetData().m_Layers.at(0).m_AnimationFrame, 4);

  // Ids whose task ids would not fit are refused, and no operation finds a layer there.
  for (int id : {CTalkCgImageManager::kMaxLayerId + 1, -CTalkCgImageManager::kMaxLayerId - 1}) {
    // kMaxLayerId is 1073741823, whose task ids are 2147483646 and 2147483647, the largest int.
    // The next id would double to 2147483648, which no longer fits. The limit is the same on the
    // negative side.
    EXPECT_FALSE(manager.Load(CTalkCgImageManager::kColor, id, true, Color(1, 1, 0xFF000000))) << id;
    // Operations other than Load have to check the range as well, before they double the id: the
    // overflow of a signed int is undefined.
    manager.SetPos(id, 1, 1);
    manager.DeleteLayer(id, false);
    EXPECT_EQ(manager.GetLayer(id), nullptr) << id;
  }
  // The two outermost ids themselves are still accepted.
  EXPECT_TRUE(manager.Load(CTalkCgImageManager::kColor, CTalkCgImageManager::kMaxLayerId, true, Color(1, 1, 0)));
  EXPECT_TRUE(manager.Load(CTalkCgImageManager::kColor, -CTalkCgImageManager::kMaxLayerId, true, Color(1, 1, 0)));
}

// The shake offset of each frame, per type: on x for the odd types' partners, as the table of shakes gives.
TEST_F(TalkCgManagerTest, ShakeOffsetsAndStopTiming) {
  struct Case {
    const char* name;
    int type;
    int stopAfter;  // frames before StopShake(true); -1: never
    // One entry for each Update, so the length of the list is also the number of frames the case
    // runs.
    std::vector<IntPair> offsets;
    bool shakingAfter;
  };
  // The sway values equal 32 * sin(2 * pi * k / 16) rounded down: k = 1 gives 12.2 and so 12, k =
  // 9 gives -12.2 and so -13, hence the uneven halves. Type 0 moves in pairs, so a stop asked
  // after three frames still shows the fourth, -2, before the zero, while after two frames the
  // pair is complete and the zero follows at once. A stopped sway runs through its 16 frames and
  // ends on the 17th.
  const Case cases[] = {
      {"type 0", 0, -1, {{2, 0}, {-2, 0}, {2, 0}, {-2, 0}}, true},
      {"type 1", 1, -1, {{0, 2}, {0, -2}, {0, 2}}, true},
      {"type 0, stop after an odd count: one more frame", 0, 3, {{2, 0}, {-2, 0}, {2, 0}, {-2, 0}, {0, 0}}, false},
      {"type 0, stop after an even count: at once", 0, 2, {{2, 0}, {-2, 0}, {0, 0}}, false},
      {"type 2, a sway of 16 frames",
       2,
       -1,
       {{0, 0}, {12, 0}, {22, 0}, {29, 0}, {32, 0}, {29, 0}, {22, 0}, {12, 0}, {0, 0}, {-13, 0}, {-23, 0},
        {-30, 0}, {-32, 0}, {-30, 0}, {-23, 0}, {-13, 0}, {0, 0}},
       true},
      {"type 2, a stop waits for the next sway", 2, 3,
       {{0, 0}, {12, 0}, {22, 0}, {29, 0}, {32, 0}, {29, 0}, {22, 0}, {12, 0}, {0, 0}, {-13, 0}, {-23, 0},
        {-30, 0}, {-32, 0}, {-30, 0}, {-23, 0}, {-13, 0}, {0, 0}},
       false},
      {"type 3", 3, -1, {{0, 0}, {0, 12}, {0, 22}}, true},
      {"type 4 decays and ends", 4, -1,
       {{27, 0}, {0, 0}, {-24, 0}, {0, 0}, {18, 0}, {0, 0}, {-12, 0}, {0, 0}, {6, 0}, {0, 0}, {0, 0}}, false},
      {"type 5", 5, -1, {{0, 27}, {0, 0}, {0, -24}}, true},
      {"unknown type", 9, -1, {{0, 0}, {0, 0}}, true},
  };
  for (const Case& c : cases) {
    // A new manager for each case, so that the shake starts from its first frame and the record
    // starts empty.
    CTalkCgImageManager manager(&config, &pool, Thread::kOff);
    ASSERT_TRUE(manager.Load(CTalkCgImageManager::kImage, 1, true, Image(Picture("s", 8, 8, 0xFFFFFF))));
    manager.StartShake(c.type);
    std::vector<IntPair> seen;
    for (size_t frame = 0; frame < c.offsets.size(); ++frame) {
      // Asked before the update of this frame: with stopAfter 3, frames 0 to 2 have been shown
      // already. The value -1 matches no frame.
      if (static_cast<int>(frame) == c.stopAfter) manager.StopShake(true);
      manager.Update();
      seen.push_back(manager.GetShakeOffset());
      // The layer must hold the offset that the manager reports for the same frame; a layer handed
      // it one frame late would fail here.
      const POINT layer = manager.GetLayer(1)->GetOffset();
      EXPECT_EQ((IntPair{static_cast<int>(layer.x), static_cast<int>(layer.y)}), seen.back()) << c.name;
    }
    EXPECT_EQ(seen, c.offsets) << c.name;
    EXPECT_EQ(manager.IsShaking(), c.shakingAfter) << c.name;
    // Looks at the saved flag for the runs without a stop. Type 4 ends by itself, and its record
    // has to say so, or a load would find a shake that is already over.
    if (c.stopAfter < 0) {
      EXPECT_EQ(manager.GetData().m_bShake, c.shakingAfter) << c.name << ": the record";
    }
  }

  // The random kinds stay within their ranges; type 8 narrows by 2 a frame and ends after 16 frames.
  const struct {
    // low and high bound both axes in the first frame, narrowing is what each later frame takes
    // off both ends, and frames is how many updates are checked against the bounds.
    int type, low, high, narrowing, frames;
  } random[] = {{6, -3, 2, 0, 40}, {7, -30, 29, 0, 40}, {8, -30, 29, 2, 15}};
  for (const auto& r : random) {
    CTalkCgImageManager manager(&config, &pool, Thread::kOff);
    manager.StartShake(r.type);
    for (int frame = 0; frame < r.frames; ++frame) {
      manager.Update();
      const IntPair o = manager.GetShakeOffset();
      // For type 8, frame 0 allows -30 to 29 and frame 14, the last one checked, allows -2 to 1.
      // One frame later the bounds would cross at 0 and -1, and that update is the one that ends
      // the shake below.
      const int low = r.low + r.narrowing * frame, high = r.high - r.narrowing * frame;
      EXPECT_TRUE(o.x >= low && o.x <= high && o.y >= low && o.y <= high)
          << "type " << r.type << " frame " << frame << ": " << o.x << ", " << o.y;
    }
    EXPECT_TRUE(manager.IsShaking()) << r.type;
    if (r.type == 8) {
      manager.Update();
      EXPECT_EQ(manager.GetShakeOffset(), (IntPair{0, 0}));
      EXPECT_FALSE(manager.IsShaking());
      EXPECT_FALSE(manager.GetData().m_bShake);
    } else {
      // The random kinds have no cycle to complete, so even a stop that asks for the cycle's end
      // takes just one more update.
      manager.StopShake(true);
      manager.Update();
      EXPECT_FALSE(manager.IsShaking()) << "a stop takes effect at the next frame: " << r.type;
    }
  }
}

// Two layers are held for one id here: the new one under task id 2 and the replaced one under 3.
// Both are drawn or about to be, so a shake or its end that reached only one of them would leave
// the other out of place.
TEST_F(TalkCgManagerTest, AStopAtOnceReachesEveryLayerIncludingTheOutgoingOne) {
  CTalkCgImageManager manager(&config, &pool, Thread::kOff);
  const std::string picture = Picture("p", 8, 8, 0xFFFFFF);
  ASSERT_TRUE(manager.Load(CTalkCgImageManager::kImage, 1, true, Image(picture)));
  ASSERT_TRUE(manager.Load(CTalkCgImageManager::kImage, 1, false, Image(picture)));  // the old one waits at 3
  manager.StartShake(2);
  auto offsets = [&] {
    std::vector<int> xs;
    manager.GetContainer().ForEachHeldTask([&](int, VuskGameSDK4th::GameBase::ITask* task) {
      // The cast holds because the tasks in this container were put there by the two loads above,
      // so they are layers.
      xs.push_back(static_cast<int>(static_cast<ITalkCgImageTaskBase*>(task)->GetOffset().x));
    });
    return xs;
  };
  manager.Update();
  // A second update is needed because the sway of type 2 starts at 0; its second frame gives 12,
  // an offset whose removal can be seen.
  manager.Update();
  EXPECT_EQ(offsets(), (std::vector<int>{12, 12}));
  // With false the stop does not wait for the sway to finish: the next update puts all offsets
  // back to 0, though 14 frames of the cycle were left.
  manager.StopShake(false);
  manager.Update();
  EXPECT_EQ(offsets(), (std::vector<int>{0, 0}));
  EXPECT_FALSE(manager.IsShaking());
}

TEST_F(TalkCgManagerTest, PictureChangesRunTheirFramesAndAreCutsWithoutEffects) {
  const std::string red = Picture("red", 100, 100, 0xFF0000), blue = Picture("blue", 100, 100, 0x0000FF);
  CTalkCgImageManager manager(&config, &pool, Thread::kOff);
  ASSERT_TRUE(manager.Load(CTalkCgImageManager::kImage, 100, true, Image(red)));
  manager.ShowNow(100);

  // Loaded without `now`, so the blue picture waits and the red one stays on screen until UpdateCg
  // starts the exchange.
  ASSERT_TRUE(manager.Load(CTalkCgImageManager::kImage, 100, false, Image(blue)));
  manager.ShowNow(100);
  EXPECT_TRUE(manager.UpdateCg(1, 4));
  EXPECT_TRUE(manager.IsTransition());
  int frames = 0;
  // The bound of 100 keeps the test from hanging if the transition never ends; the count is then
  // wrong and the check below fails.
  while (manager.IsTransition() && frames < 100) {
    manager.Update();
    ++frames;
  }
  EXPECT_EQ(frames, 4);
  EXPECT_EQ(At(Frame(manager), 50, 50), 0x0000FFu);

  // A load without `now` during a change finishes the change first.
  ASSERT_TRUE(manager.Load(CTalkCgImageManager::kImage, 100, false, Image(red)));
  manager.ShowNow(100);
  // Thirty frames with no update in between, so the change is certain to be running when the next
  // load comes.
  manager.UpdateCg(1, 30);
  ASSERT_TRUE(manager.IsTransition());
  ASSERT_TRUE(manager.Load(CTalkCgImageManager::kImage, 100, false, Image(blue)));
  EXPECT_FALSE(manager.IsTransition());
  // Ending the change early completes it, so its target, red, is on screen; the blue picture just
  // loaded waits for the next UpdateCg.
  EXPECT_EQ(At(Frame(manager), 50, 50), 0xFF0000u);

  // Effects off: any change is a cut, seen in the same frame.
  SetEffects(false);
  manager.ShowNow(100);
  // Commits the blue picture that has been waiting since the last load. With effects off the 60
  // frames are not run, and no Update is needed before the new picture is seen.
  manager.UpdateCg(12, 60);
  EXPECT_FALSE(manager.IsTransition());
  EXPECT_EQ(At(Frame(manager), 50, 50), 0x0000FFu);
}

TEST_F(TalkCgManagerTest, MotionBlurFollowsTheEffectsSettingAndTheRecordKeepsIt) {
  CTalkCgImageManager manager(&config, &pool, Thread::kOff);
  SetEffects(false);
  // True although nothing can be seen yet: the request is kept in the record, which is how
  // switching the effects on later finds a blur to start.
  EXPECT_TRUE(manager.BeginMotionBlur(100));
  EXPECT_FALSE(manager.IsMotionBlur()) << "nothing shows while effects are off";
  SetEffects(true);
  EXPECT_TRUE(manager.IsMotionBlur()) << "switching effects on starts it";
  SetEffects(false);
  EXPECT_FALSE(manager.IsMotionBlur());
  // The record says what the script asked for and not what is visible, so a save made with effects
  // off still brings the blur back.
  EXPECT_TRUE(manager.GetData().m_bMotionBlur);
  EXPECT_EQ(manager.GetData().m_MotionBlur, 100);

  SetEffects(true);
  ASSERT_TRUE(manager.IsMotionBlur());
  // The record drops the blur at once while the picture still fades, so a save made during these
  // three frames comes back without it.
  manager.EndMotionBlur(3);
  EXPECT_FALSE(manager.GetData().m_bMotionBlur);
  // The blur is tested before each update: it is there after 0, 1 and 2 updates and gone after the
  // third.
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(manager.IsMotionBlur()) << i;
    manager.Update();
  }
  EXPECT_FALSE(manager.IsMotionBlur()) << "faded out over its frames";
  manager.BeginMotionBlur(50);
  manager.StopMotionBlur();
  EXPECT_FALSE(manager.IsMotionBlur());
  // Announces the setting again after the stop. The manager must go by its record here and not
  // restart the last strength.
  SetEffects(true);
  EXPECT_FALSE(manager.IsMotionBlur()) << "a stopped blur stays stopped";
}

TEST_F(TalkCgManagerTest, ASavedGameComesBackWithItsShakeAndBlurButNotADecayingShake) {
  const std::string picture = Picture("p", 64, 32, 0x00FF00);
  // Types 0 and 2 repeat until they are stopped, while 4, 5 and 8 fade and end by themselves.
  for (const int shake : {0, 2, 4, 5, 8}) {
    CTalkCgImageManager manager(&config, &pool, Thread::kOff);
    ASSERT_TRUE(manager.Load(CTalkCgImageManager::kImage, 3, true, Image(picture)));
    manager.SetInMotion(3, 1, 20);
    manager.ShowNow(3);
    manager.SetPos(3, 12, 34);
    manager.SetScale(3, 2.0f, 0.5f, 4, 5);
    manager.SetBlendMode(3, 1);
    manager.StartShake(shake);
    manager.BeginMotionBlur(70);
    // A separate copy, taken before any update, so the first manager, which lives on beside the
    // second, cannot change it.
    const TalkCgImageManagerData saved = manager.GetData();

    CTalkCgImageManager restored(&config, &pool, Thread::kOff);
    restored.RestoreLayers(saved);
    // A shake that ends by itself is a passing effect, so a restored game does not play it a
    // second time; a repeating one has to go on.
    const bool decaying = shake == 4 || shake == 5 || shake == 8;
    EXPECT_EQ(restored.IsShaking(), !decaying) << shake;
    EXPECT_TRUE(restored.IsMotionBlur()) << shake;
    // Saves the restored manager once more: whatever was lost in the load is then missing from
    // this second record.
    const TalkCgImageManagerData again = restored.GetData();
    ASSERT_EQ(again.m_Layers.size(), 1u);
    const GraphicsData& r = again.m_Layers[0];
    EXPECT_EQ(r.m_Pos, (IntPair{12, 34}));
    EXPECT_EQ(r.m_ScaleX, 2.0f);
    EXPECT_EQ(r.m_InMotionFrames, 20);
    EXPECT_TRUE(r.m_bShow);
    EXPECT_EQ(restored.GetBlendMode(3), 1);
  }
}

// A saved game names its pictures: a name that leads out of the game folder restores no layer, as the save's
// sounds and script name are checked; the layers of the game's own pictures come back.
TEST_F(TalkCgManagerTest, ASavedLayerOfAPictureOutsideTheGameFolderIsNotRestored) {
  enginetest::TempFolder outside(enginetest::TempFolder::kOutsideTheGame);
  enginetest::BmpPicture bmp;
  bmp.width = bmp.height = 8;
  bmp.pixels.assign(64, 0xFF0000);
  // A real, readable picture is written outside, so a missing layer cannot be put down to a
  // missing or broken file.
  outside.Write("p.bmp", enginetest::BuildBmp(bmp));
  const std::string inside = Picture("p", 8, 8, 0x00FF00);
  TalkCgImageManagerData saved;
  // Three ways to name a picture: id 1 is the game's own, id 2 names the outside file directly,
  // and id 3 starts in the game folder and climbs out by \"..\". The last shows that comparing the
  // beginning of a name is not enough; the folder it really leads to counts.
  for (const auto& [id, file] : {std::pair<int, std::string>{1, inside}, {2, outside.Engine("p.bmp")},
                                 {3, dir.Engine("..\\" + outside.Path().filename().string() + "\\p.bmp")}}) {
    GraphicsData layer = Image(file);
    layer.m_bUse = true;
    layer.m_Kind = CTalkCgImageManager::kImage;
    layer.m_Id = id;
    saved.m_Layers.push_back(layer);
  }
  CTalkCgImageManager restored(&config, &pool, Thread::kOff);
  restored.RestoreLayers(saved);
  const TalkCgImageManagerData again = restored.GetData();
  // The two refused layers leave no record either, so saving again does not carry their names on.
  ASSERT_EQ(again.m_Layers.size(), 1u);
  EXPECT_EQ(again.m_Layers[0].m_Id, 1);
}

// A layer that counts what its container forwards.
class CountingLayer : public CTalkCgImageColor {
 public:
  // The three overrides count and do not call the base class, since this layer is never given a
  // fill to restore.
  void Restore() override { ++restored; }
  void Suspend() override { ++suspended; }
  void Resume() override { ++resumed; }
  int restored = 0, suspended = 0, resumed = 0;
};

TEST_F(TalkCgManagerTest, ThumbnailDrawsLayersLowestFirstAndTheTaskSlotsReachEveryLayer) {
  CTalkCgImageManager manager(&config, &pool, Thread::kOff);
  // Three fills over one spot; the highest id must end on top. The outgoing layer under an odd task id
  // is no layer of the thumbnail.
  ASSERT_TRUE(manager.Load(CTalkCgImageManager::kColor, 7, true, Color(10, 10, 0xFF00FF00)));
  // Loaded in the order 7, -2, 3, 9, which differs from the order of the ids, so the picture below
  // shows that drawing goes by id and not by time of loading.
  ASSERT_TRUE(manager.Load(CTalkCgImageManager::kColor, -2, true, Color(10, 10, 0xFFFF0000)));
  ASSERT_TRUE(manager.Load(CTalkCgImageManager::kColor, 3, true, Color(20, 20, 0xFF0000FF)));
  ASSERT_TRUE(manager.Load(CTalkCgImageManager::kColor, 9, true, Color(30, 30, 0xFFFFFFFF)));
  // Without `now` the layer goes to task id 19 and is held until the next transition. It is the
  // only fill that reaches (25, 25), so any trace of it in the thumbnail would show there.
  manager.DeleteLayer(9, false);
  auto thumbnail = [&] {
    device->ClearTarget(0xFF000000);
    device->BeginScene();
    manager.DrawSmallAll();
    device->EndScene();
    return Screen(device);
  };
  auto screen = thumbnail();
  // All three remaining fills cover this spot, and layer 7, the highest, wins. At (15, 15) only
  // the 20 by 20 fill of layer 3 is left.
  EXPECT_EQ(At(screen, 5, 5), 0x00FF00u);
  EXPECT_EQ(At(screen, 15, 15), 0x0000FFu);
  EXPECT_EQ(At(screen, 25, 25), 0u) << "the outgoing layer";

  auto* counting = new CountingLayer;
  // Task id 40 is the slot of layer 20, an id not loaded in this test. The layer goes straight
  // into the container, so the calls below can reach it only by being forwarded there.
  ASSERT_TRUE(manager.GetContainer().AddTask(counting, 40, true));
  manager.Restore();
  manager.Suspend();
  manager.Resume();
  EXPECT_EQ(counting->restored, 1);
  EXPECT_EQ(counting->suspended, 1);
  EXPECT_EQ(counting->resumed, 1);
}

TEST_F(TalkCgManagerTest, PreloadRequestsWithoutTheThread) {
  CTalkCgImageManager manager(&config, &pool, Thread::kOff);
  EXPECT_FALSE(manager.HasPreloadThread());
  const std::string picture = Picture("p", 8, 8, 0xFFFFFF);
  EXPECT_TRUE(manager.Preload(CTalkCgImageManager::kImage, Image(picture)));
  EXPECT_TRUE(manager.Preload(CTalkCgImageManager::kImage, Image(picture)));
  EXPECT_EQ(manager.GetPreloadCount(), 1u) << "two requests of one name queue one entry";
  // None of these three kinds is built ahead, so the queue must not grow, although Preload answers
  // true for them as well.
  for (int kind : {CTalkCgImageManager::kColor, CTalkCgImageManager::kMovie, CTalkCgImageManager::kText})
    manager.Preload(kind, Image(picture));
  EXPECT_EQ(manager.GetPreloadCount(), 1u) << "kinds without requests";

  // A matching load takes the request and builds the layer itself.
  ASSERT_TRUE(manager.Load(CTalkCgImageManager::kImage, 1, true, Image(picture)));
  // The request leaves the queue even though nothing was built for it; if it stayed, a preload
  // thread would later build a layer nobody asks for.
  EXPECT_EQ(manager.GetPreloadCount(), 0u);
  EXPECT_NE(manager.GetLayer(1), nullptr);

  // Particles: a request of the same emitter type is the same request, but a load takes only one whose
  // every parameter matches.
  GraphicsData a, b;
  a.m_ParticleType = b.m_ParticleType = 2;
  a.m_ParticleInfo.m_nAmount = 100;
  b.m_ParticleInfo.m_nAmount = 200;
  manager.Preload(CTalkCgImageManager::kParticle1, a);
  // Same emitter type as the request before, so nothing is added and the queued one keeps its
  // amount of 100.
  manager.Preload(CTalkCgImageManager::kParticle1, b);
  EXPECT_EQ(manager.GetPreloadCount(), 1u);
  // Builds its own layer, since its amount of 200 does not match the queued 100, and leaves that
  // request for the load that does match.
  manager.Load(CTalkCgImageManager::kParticle1, 50, true, b);
  EXPECT_EQ(manager.GetPreloadCount(), 1u);
  manager.Load(CTalkCgImageManager::kParticle1, 50, true, a);
  EXPECT_EQ(manager.GetPreloadCount(), 0u);

  // Sand, rain and slash requests compare their first two values; their loads compare all three.
  GraphicsData sand1, sand2;
  sand1.m_SandParam = {1, 2, 3};
  sand2.m_SandParam = {1, 2, 4};
  manager.Preload(CTalkCgImageManager::kSand, sand1);
  // The first two values, 1 and 2, are equal, so the differing third value does not make this a
  // new request.
  manager.Preload(CTalkCgImageManager::kSand, sand2);
  EXPECT_EQ(manager.GetPreloadCount(), 1u);
  manager.ClearPreloadQueue();
  EXPECT_EQ(manager.GetPreloadCount(), 0u);
}

TEST_F(TalkCgManagerTest, ThePreloadThreadRunsOnlyAboveFortyMebibytesOfTextureMemory) {
  // The device reads the figure when it is made.
  auto remakeDevice = [&](uint64_t bytes) {
    // The old device has to go first: its figure was read when it was made, so a change of the
    // profile alone would have no effect.
    VuskGameSDK4th::Base::Graphics::Graphics3D::CDirect3D8Manager::GetInstance().Finalize(graphics3dtest::kWindow);
    platform::GetProfile().textureMemoryBytes = bytes;
    device = MakeTransitionDevice();
  };
  // Exactly the limit, 41943040 bytes, is not above it, so no thread may start; one byte more
  // below is enough.
  remakeDevice(CTalkCgImageManager::kPreloadTextureMemory);
  {
    // The block ends this manager before its device is replaced by the next remakeDevice.
    CTalkCgImageManager manager(&config, &pool);
    EXPECT_FALSE(manager.HasPreloadThread());
  }
  remakeDevice(CTalkCgImageManager::kPreloadTextureMemory + 1);
  CTalkCgImageManager manager(&config, &pool);
  EXPECT_TRUE(manager.HasPreloadThread());
}

TEST_F(TalkCgManagerTest, ThePreloadThreadJoinsTheApplicationOfTheThreadThatMadeIt) {
  namespace AppFrame = VuskGameSDK4th::Base::AppFrame;
  // The game's application as the preload thread looks it up: the test window.
  appframetest::StubApp app(graphics3dtest::kWindow);
  // Registered before the manager is made, because the preload thread may look for the application
  // as soon as it starts.
  AppFrame::CAppManager::GetInstance().RegisterAppBase(&app);
  {
    CTalkCgImageManager manager(&config, &pool, Thread::kOn);
    const DWORD preload = manager.GetPreloadThreadId();
    // The thread attaches itself in its own time, so the list is asked again until its id appears.
    // The list read is that of the test's own thread, which made the manager.
    EXPECT_TRUE(platform::testing::WaitFor([&] {
      const auto attached =
          AppFrame::CAppManager::GetInstance().GetAttachedThreads(AppFrame::CAppManager::CallingThreadId());
      return std::find(attached.begin(), attached.end(), preload) != attached.end();
    }));
  }
  // Comes after the block, whose end joins the preload thread, so that the thread is gone before
  // its application is.
  AppFrame::CAppManager::GetInstance().UnregisterAppBase(&app);
}

TEST_F(TalkCgManagerTest, ThePreloadThreadBuildsEachRequestOnceAndTheTalkManagerTakesIt) {
  const std::string names[] = {Picture("a", 16, 16, 0xFF0000), Picture("b", 16, 16, 0x00FF00),
                               Picture("c", 16, 16, 0x0000FF)};
  adventuretest::FakeSounds sounds;
  TalkManagerParts parts;
  parts.soundFactory = sounds.Factory();
  auto owned = std::make_unique<CTalkCgImageManager>(&config, &pool, Thread::kOn);
  // The reference is taken before the ownership moves to the talk manager. It stays good as long
  // as `talk` lives, and lets the test look into the queue directly.
  CTalkCgImageManager& layers = *owned;
  parts.layers = std::move(owned);
  CTalkManager talk(&config, &pool, nullptr, nullptr, false, std::move(parts));
  ASSERT_TRUE(layers.HasPreloadThread());

  for (const std::string& name : names) {
    LayerPreload request;
    request.m_Kind = LayerPreload::kImage;
    request.m_Name = name;
    talk.PreloadLayer(request);
    // The same request twice in a row: it must not lead to a second entry or a second build, which
    // the counts below would show.
    talk.PreloadLayer(request);
  }
  // A request whose picture is missing leaves the queue; the next one is built after it.
  layers.Preload(CTalkCgImageManager::kImage, Image(dir.Engine("missing.bmp")));
  // Uses the picture of the first request again, but as another kind, so it is a request of its
  // own.
  layers.Preload(CTalkCgImageManager::kAnime, [&] {
    GraphicsData sheet = Image(names[0]);
    sheet.m_AnimeFrameCount = 2;
    return sheet;
  }());
  // Four is three pictures and the sheet. The sheet was asked for after the missing picture, so
  // reaching four shows that the failed request did not block the queue, and the queue length of
  // four shows that it was dropped.
  ASSERT_TRUE(platform::testing::WaitFor([&] { return layers.GetPreloadedCount() == 4; }));
  EXPECT_EQ(layers.GetPreloadCount(), 4u);
  EXPECT_EQ(layers.GetPreloadBuildCount(), 4) << "each request built once";

  const ITalkCgImageTaskBase* built[3];
  // The addresses are kept because the loads below must hand over these very objects and not equal
  // ones built anew.
  for (size_t i = 0; i < 3; ++i) built[i] = layers.GetQueuedLayer(i);
  // Taken out of request order, the third picture first: a load finds its layer by its arguments
  // and not by its place in the queue.
  ASSERT_TRUE(talk.LoadImage(300, false, names[2]));
  ASSERT_TRUE(talk.LoadImage(200, true, names[1]));
  EXPECT_EQ(layers.GetLayer(300), built[2]) << "the load took the built layer";
  EXPECT_EQ(layers.GetLayer(200), built[1]);
  // The first picture and the sheet are left.
  EXPECT_EQ(layers.GetPreloadCount(), 2u);
  EXPECT_FALSE(talk.LoadImage(400, true, dir.Engine("missing.bmp")));

  // After a clear a load builds its layer itself.
  talk.Reset();
  EXPECT_EQ(layers.GetPreloadCount(), 0u);
  ASSERT_TRUE(talk.LoadImage(100, true, names[0]));
  // Still four: the count covers builds of the preload thread, and this layer was built by the
  // load itself.
  EXPECT_EQ(layers.GetPreloadBuildCount(), 4);
}

// A picture asked for ahead with the blur the script gives it after its load: once the preload thread has
// built it, a draw of the manager makes its blurred picture, and the load takes the layer with it.
TEST_F(TalkCgManagerTest, ABlurAskedForWithAQueuedPictureIsMadeByADrawBeforeItsLoad) {
  const std::string name = Picture("blurred", 64, 32, 0x808080);
  adventuretest::FakeSounds sounds;
  TalkManagerParts parts;
  parts.soundFactory = sounds.Factory();
  auto owned = std::make_unique<CTalkCgImageManager>(&config, &pool, Thread::kOn);
  CTalkCgImageManager& layers = *owned;
  parts.layers = std::move(owned);
  CTalkManager talk(&config, &pool, nullptr, nullptr, false, std::move(parts));
  LayerPreload request;
  request.m_Kind = LayerPreload::kImage;
  request.m_Layer = 200;
  request.m_Name = name;
  talk.PreloadLayer(request);
  request.m_Blur = 40;
  // Asks for the same picture again, now with a blur of 40. No second entry is made; the blur
  // joins the one already queued, as the count of one below and the later check for 40 show.
  talk.PreloadLayer(request);
  ASSERT_TRUE(platform::testing::WaitFor([&] { return layers.GetPreloadedCount() == 1; }));
  const auto* built = dynamic_cast<const CTalkCgImage*>(layers.GetQueuedLayer(0));
  ASSERT_NE(built, nullptr);
  // Building the layer does not make the blur: that is left to a draw.
  EXPECT_FALSE(built->HasBlurFor(40));

  device->BeginScene();
  // No layer is loaded yet, so this draw shows nothing of its own; what matters is that it makes
  // the waiting blur in a frame before the picture is first needed.
  layers.Draw();
  device->EndScene();
  EXPECT_TRUE(built->HasBlurFor(40));
  ASSERT_TRUE(talk.LoadImage(200, true, name));
  EXPECT_EQ(layers.GetLayer(200), built) << "the load took the layer with its blur";
  EXPECT_TRUE(built->HasBlurFor(40));
}

// A slash layer is built by its load on the game thread; the preload thread reads the pictures of its start,
// and the load hands them over.
TEST_F(TalkCgManagerTest, ThePreloadThreadReadsASlashsFirstPicturesForItsLoad) {
  Picture("zan/zan000-004", 80, 60, 0x404040);
  const fs::path previous = fs::current_path();
  // The slash effect looks for its pictures relative to the current folder, so the test moves into
  // its own folder for a while and goes back at the end.
  fs::current_path(dir.Path());
  {
    adventuretest::FakeSounds sounds;
    CTalkCgImageManager layers(&config, &pool, Thread::kOn);
    layers.SetSoundFactory(sounds.Factory());
    GraphicsData slash;
    slash.m_ZangekiParam = {1, 0, 4};  // one cut, of type 4
    ASSERT_TRUE(layers.Preload(CTalkCgImageManager::kZangeki, slash));
    // For a slash, a request counts as preloaded once its pictures have been read, although
    // GetQueuedLayer has no layer to give for it.
    ASSERT_TRUE(platform::testing::WaitFor([&] { return layers.GetPreloadedCount() == 1; }));
    EXPECT_EQ(layers.GetPreloadBuildCount(), 0) << "the layer itself waits for its load";
    // From here on the file could not be read.
    fs::rename(dir.Path() / "zan/zan000-004.bmp", dir.Path() / "zan/away.bmp");
    // The file has been moved away, so this load can get the picture only from what was read
    // ahead.
    ASSERT_TRUE(layers.Load(CTalkCgImageManager::kZangeki, 100001, true, slash));
    EXPECT_EQ(layers.GetPreloadCount(), 0u);
    auto* layer = dynamic_cast<CTalkCgImageZangeki*>(layers.GetLayer(100001));
    ASSERT_NE(layer, nullptr);
    int w = 0, h = 0;
    layer->GetEffect()->GetPicture(0)->GetSize(w, h);
    EXPECT_TRUE(layer->GetEffect()->GetPicture(0)->IsLoaded());
    // The width of the picture written at the start, which shows that the decoded picture itself
    // arrived and not an empty one.
    EXPECT_EQ(w, 80);
  }
  fs::current_path(previous);
}

// A talk scene on the software device: a background, two standing characters whose left halves their alpha
// planes leave transparent, and a colour layer replaced under a fade of four frames.
TEST_F(TalkCgManagerTest, ATalkSceneChangesUnderAFade) {
  auto character = [&](const std::string& name, uint32_t rgb) {
    enginetest::BmpPicture picture;
    picture.width = 100;
    picture.height = 200;
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 100; ++x) picture.pixels.push_back(x < 50 ? 0x00FF00 : rgb);
    dir.Write(name + ".bmp", enginetest::BuildBmp(picture));
    std::string plane;
    // One byte for each pixel, row by row: 50 transparent ones and 50 opaque ones, 20000 in all.
    // The hidden half of the picture is bright green, so a plane that was ignored would be seen at
    // once.
    for (int y = 0; y < 200; ++y) plane += std::string(50, '\0') + std::string(50, '\xFF');
    dir.Write(name + ".alp", plane);
    return dir.Engine(name + ".bmp");
  };
  CTalkCgImageManager manager(&config, &pool, Thread::kOff);
  ASSERT_TRUE(manager.Load(CTalkCgImageManager::kImage, 100, true, Image(Picture("bg", 800, 600, 0x204060))));
  ASSERT_TRUE(manager.Load(CTalkCgImageManager::kImage, 200, true, Image(character("left", 0xC02020))));
  ASSERT_TRUE(manager.Load(CTalkCgImageManager::kImage, 300, true, Image(character("right", 0xE0E000))));
  ASSERT_TRUE(manager.Load(CTalkCgImageManager::kColor, 400, true, Color(200, 100, 0xFFFF0000)));
  manager.SetPos(200, 100, 300);
  manager.SetPos(300, 500, 300);
  manager.SetPos(400, 300, 50);
  for (int id : {100, 200, 300}) manager.ShowNow(id);

  ASSERT_TRUE(manager.Load(CTalkCgImageManager::kColor, 400, false, Color(200, 100, 0xFF0000FF)));
  // Reaches the new layer, which now holds task id 800; the outgoing one under 801 keeps the place
  // it was given before.
  manager.SetPos(400, 300, 50);
  ASSERT_TRUE(manager.UpdateCg(1, 4));

  struct Spot {
    const char* what;
    int x, y;
    // The colours expected before the first update, after two of the four, and after the last.
    uint32_t start, middle, end;
  };
  const Spot spots[] = {
      {"background", 10, 10, 0x204060, 0x204060, 0x204060},
      {"left character", 175, 400, 0xC02020, 0xC02020, 0xC02020},
      {"transparent half of the left character", 120, 400, 0x204060, 0x204060, 0x204060},
      {"right character", 590, 480, 0xE0E000, 0xE0E000, 0xE0E000},
      {"colour layer", 400, 100, 0xFF0000, 0x800080, 0x0000FF},
  };
  // The second argument is a pointer to a member and picks the column of the table to compare
  // with, so a single frame is drawn for all spots.
  auto check = [&](const char* when, uint32_t Spot::*expected) {
    const std::vector<uint32_t> screen = Frame(manager);
    for (const Spot& spot : spots) {
      const uint32_t got = At(screen, spot.x, spot.y), want = spot.*expected;
      // Compares red, green and blue one by one with a tolerance of 2, because blending rounds:
      // half of 255 is 127.5, while the table says 128. Compared as whole numbers, a difference of
      // one in red would count as 65536.
      for (int shift : {0, 8, 16})
        EXPECT_NEAR(static_cast<int>((got >> shift) & 0xFF), static_cast<int>((want >> shift) & 0xFF), 2)
            << when << ", " << spot.what << std::hex << ": 0x" << got;
    }
  };
  // No update has run since UpdateCg, so the fade must still show the old red fill in full.
  check("start", &Spot::start);
  manager.Update();
  manager.Update();
  ASSERT_TRUE(manager.IsTransition());
  // Two of four frames are done, so red and blue each stand at about half, 0x800080. The other
  // spots must not change, as their layers are the same before and after.
  check("middle", &Spot::middle);
  manager.Update();
  manager.Update();
  EXPECT_FALSE(manager.IsTransition());
  check("end", &Spot::end);
}

}  // namespace

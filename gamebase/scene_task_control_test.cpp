#include "gamebase/scene_task_control.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "gamebase/testing/recording_task.h"
#include "graphics/transition/testing/transition_fixture.h"
#include "graphics/transition/trans3d_factory.h"

namespace gamebasetest {
namespace {

using gb::CSceneTaskControl;

// A scene control on a journalling transiter with a factory that makes recording scenes.
class SceneControl : public ::testing::Test {
 protected:
  SceneControl()
      : factory(&journal), transiter(new RecordingTransiter(&journal)),
        control(new gb::CTaskControlWithTrans(transiter)) {
    control.SetTaskFactory(&factory);
  }
  Journal Frame() {
    journal.clear();
    control.Update();
    control.Draw();
    return journal;
  }
  /// Runs frames until the transition is over.
  void Settle() {
    for (int i = 0; i < 100 && control.IsBusy(); ++i) Frame();
  }
  std::vector<int> StackIds() {
    std::vector<int> ids;
    for (const auto& s : control.GetStack()) ids.push_back(s.id);
    return ids;
  }
  /// The scenes that ran in a frame outside a transition.
  Journal Running() { return Only(Frame(), {"Update"}); }

  Journal journal;
  RecordingFactory factory;
  RecordingTransiter* transiter;
  CSceneTaskControl control;
};

TEST_F(SceneControl, TheGameStarts) {
  control.ChangeScene(2);
  EXPECT_FALSE(control.IsBusy());
  control.StartTransition(0, 0);
  EXPECT_TRUE(control.IsBusy());  // queued, before any Update
  EXPECT_TRUE(factory.made == 0);
  Journal f = Frame();
  // Made and initialized before the transition starts, updated in the same Update, which ends it.
  EXPECT_EQ(f, (Journal{"2.Initialize", "trans.Create(0)", "2.Update", "trans.Release", "2.Draw"}));
  EXPECT_FALSE(control.IsBusy());
  EXPECT_EQ(control.GetSceneId(), 2);
}

TEST_F(SceneControl, CallAndReturnKeepTheCaller) {
  control.ChangeScene(2);
  control.StartTransition(0, 0);
  Frame();
  RecordingTask* caller = factory.last;
  control.CallScene(5);
  control.StartTransition(1, 3);
  Settle();
  EXPECT_EQ(caller->Count("Suspend"), 1);
  EXPECT_EQ(Running(), (Journal{"5.Update"}));
  EXPECT_EQ(StackIds(), (std::vector<int>{2}));
  control.ReturnScene();
  control.StartTransition(1, 3);
  journal.clear();
  control.Update();
  EXPECT_EQ(caller->Count("Resume"), 1);  // at the start of the return's transition
  Settle();
  EXPECT_EQ(caller->Count("Finalize"), 0);
  EXPECT_EQ(factory.made, 2);
  EXPECT_EQ(Running(), (Journal{"2.Update"}));
  EXPECT_EQ(control.GetSceneId(), 2);
  EXPECT_TRUE(control.GetStack().empty());
}

// A scene called over a caller of its own id: the caller waits suspended and comes back on return.
TEST_F(SceneControl, ACallToASceneOfTheCallersOwnIdKeepsTheCaller) {
  control.ChangeScene(2);
  control.StartTransition(0, 0);
  Frame();
  RecordingTask* caller = factory.last;
  control.CallScene(2);
  control.StartTransition(1, 2);
  Settle();
  RecordingTask* called = factory.last;
  ASSERT_NE(called, caller);
  EXPECT_EQ(caller->Count("Suspend"), 1);
  const int callerUpdates = caller->Count("Update"), calledUpdates = called->Count("Update");
  EXPECT_EQ(Running(), (Journal{"2.Update"}));
  EXPECT_EQ(caller->Count("Update"), callerUpdates);
  EXPECT_EQ(called->Count("Update"), calledUpdates + 1);
  EXPECT_EQ(control.GetInner()->GetTask(2), called);
  control.ReturnScene();
  control.StartTransition(1, 2);
  Settle();
  EXPECT_EQ(caller->Count("Resume"), 1);
  EXPECT_EQ(caller->Count("Finalize"), 0);
  EXPECT_EQ(factory.alive, 1);
  EXPECT_EQ(control.GetInner()->GetTask(2), caller);
  EXPECT_TRUE(control.GetStack().empty());
  // Cleared while stacked, a held caller is let go.
  control.CallScene(2);
  control.StartTransition(0, 0);
  Frame();
  control.ClearStack();
  const Journal f = Frame();
  EXPECT_EQ(std::count(f.begin(), f.end(), "2.Finalize"), 1);  // the caller; the called scene runs on
  EXPECT_EQ(factory.alive, 1);
}

TEST_F(SceneControl, PushAndReturnMakeTheSceneAgain) {
  control.ChangeScene(2);
  control.StartTransition(0, 0);
  Frame();
  control.PushScene(4);
  control.StartTransition(1, 2);
  Settle();
  EXPECT_EQ(factory.released, 1);  // the pushed scene was given back after its transition
  EXPECT_EQ(StackIds(), (std::vector<int>{2}));
  control.ReturnScene();
  control.StartTransition(1, 2);
  Settle();
  EXPECT_EQ(factory.made, 3);
  EXPECT_EQ(factory.alive, 1);
  EXPECT_EQ(Running(), (Journal{"2.Update"}));
}

TEST_F(SceneControl, ReturnWithAnEmptyStackLeavesNoScene) {
  control.ChangeScene(3);
  control.StartTransition(0, 0);
  Frame();
  control.ReturnScene();
  control.StartTransition(1, 2);
  Settle();
  EXPECT_EQ(factory.alive, 0);
  EXPECT_EQ(control.GetSceneId(), 3);
  EXPECT_EQ(Running(), Journal{});
  // The next change starts from nothing.
  control.ChangeScene(4);
  control.StartTransition(0, 0);
  Frame();
  EXPECT_EQ(Running(), (Journal{"4.Update"}));
}

TEST_F(SceneControl, TwoChangesInOneFrame) {
  control.ChangeScene(2);
  control.StartTransition(0, 0);
  Frame();
  control.ChangeScene(3);
  control.StartTransition(1, 2);
  control.ChangeScene(4);
  control.StartTransition(1, 2);
  journal.clear();
  control.Update();
  // Scene 3 is made and already on its way out when the second transition starts.
  EXPECT_EQ(Only(journal, {"Initialize", "trans.Create(1)", "trans.Release"}),
            (Journal{"3.Initialize", "trans.Create(1)", "4.Initialize", "trans.Release", "trans.Create(1)"}));
  Settle();
  EXPECT_EQ(Running(), (Journal{"4.Update"}));
  EXPECT_EQ(factory.alive, 1);
  EXPECT_EQ(control.GetSceneId(), 4);
}

TEST_F(SceneControl, ALoadedStackReturnsInSavedOrder) {
  control.ChangeScene(8);  // the load screen
  control.StartTransition(0, 0);
  Frame();
  control.CallScene(9);  // a stacked scene from before the load, to be dropped
  control.StartTransition(0, 0);
  Frame();
  control.ClearCommands();
  control.ClearStack();
  const int saved[] = {11, 12, 13};  // oldest first
  control.PushScenes(3, saved);
  control.StartTransition(1, 40);
  Settle();
  EXPECT_EQ(control.GetSceneId(), 13);
  EXPECT_EQ(StackIds(), (std::vector<int>{11, 12}));
  EXPECT_EQ(Running(), (Journal{"13.Update"}));
  for (int expected : {12, 11}) {
    control.ReturnScene();
    control.StartTransition(1, 2);
    Settle();
    EXPECT_EQ(Running(), (Journal{std::to_string(expected) + ".Update"}));
  }
  control.ReturnScene();
  control.StartTransition(1, 2);
  Settle();
  EXPECT_EQ(Running(), Journal{});
  EXPECT_EQ(factory.alive, 0);  // the detached load screen and its caller are gone too
}

TEST_F(SceneControl, AnUnknownSceneRunsNothing) {
  factory.known = {2};
  control.ChangeScene(77);
  control.StartTransition(0, 0);
  Frame();
  EXPECT_EQ(control.GetSceneId(), 77);
  EXPECT_EQ(Running(), Journal{});
}

// The real transiter on the recording device: every scene change is drawn through a transition.
namespace g3d = VuskGameSDK4th::Base::Graphics::Graphics3D;
class SceneControlOnDevice : public transitiontest::TransitionTest {};

TEST_F(SceneControlOnDevice, EveryChangeGoesThroughATransition) {
  g3d::CD3DDevice* device = MakeTransitionDevice();
  ASSERT_NE(device, nullptr);
  platform::RecordingDevice* recorder = Record(device);
  Journal journal;
  RecordingFactory factory(&journal);
  g3d::CTrans3DFactory transitions;
  CSceneTaskControl control;
  control.SetTaskFactory(&factory);
  control.SetTransFactory(&transitions);
  // A frame as the game loop draws it; the render-target switches the recorder saw during it.
  auto frame = [&] {
    recorder->ClearCalls();
    control.Update();
    control.Draw();
    return Count(recorder, "SetRenderTarget");
  };
  control.ChangeScene(2);
  control.StartTransition(1, 2);
  EXPECT_GT(frame(), 0);
  struct Step {
    std::function<void()> command;
    int scene;
  };
  const Step steps[] = {
      {[&] { control.CallScene(5); }, 5},
      {[&] { control.ReturnScene(); }, 2},
      {[&] { control.PushScene(6); }, 6},
      {[&] { control.ReturnScene(); }, 2},
      {[&] { control.ChangeScene(7); }, 7},
  };
  for (const Step& s : steps) {
    while (control.IsBusy()) frame();
    EXPECT_EQ(frame(), 0);  // idle frames draw straight to the screen
    s.command();
    control.StartTransition(1, 2);
    EXPECT_GT(frame(), 0) << s.scene;  // the outgoing and incoming scenes went into textures
    EXPECT_TRUE(control.IsBusy());
    EXPECT_EQ(control.GetSceneId(), s.scene);
  }
  // The motion blur rides on the frame and fades with the control's updates.
  EXPECT_TRUE(control.BeginMotionBlur(200));
  EXPECT_TRUE(control.IsMotionBlur());
  frame();
  control.EndMotionBlur(2);
  frame();
  EXPECT_TRUE(control.IsMotionBlur());
  frame();
  EXPECT_FALSE(control.IsMotionBlur());
}

}  // namespace
}  // namespace gamebasetest

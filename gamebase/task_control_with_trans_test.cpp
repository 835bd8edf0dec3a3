#include "gamebase/task_control_with_trans.h"

#include <gtest/gtest.h>

#include "gamebase/testing/recording_task.h"

namespace gamebasetest {
namespace {

using gb::CTaskControlWithTrans;

// A container on a journalling transiter, with recording tasks named after their ids.
class TransControl : public ::testing::Test {
 protected:
  TransControl() : transiter(new RecordingTransiter(&journal)), control(transiter) {}
  ~TransControl() override { control.Release(); }

  RecordingTask* Make(int id) {
    auto* t = new RecordingTask(std::to_string(id), &journal, &alive);
    tasks[id] = t;
    return t;
  }
  void Add(std::initializer_list<int> ids) {
    for (int id : ids) control.AddTask(Make(id), id, true);
  }
  /// One frame; the journal of that frame.
  Journal Frame() {
    journal.clear();
    control.Update();
    control.Draw();
    return journal;
  }
  /// What was drawn into the outgoing and the incoming picture in the last frame.
  Journal Picture(const Journal& frame, const std::string& begin, const std::string& end) {
    Journal out;
    bool in = false;
    for (const std::string& line : frame) {
      if (line == begin) in = true;
      else if (line == end) in = false;
      else if (in) out.push_back(line);
    }
    return out;
  }
  Journal Old(const Journal& frame) { return Picture(frame, "trans.BeginOld", "trans.EndOld"); }
  Journal New(const Journal& frame) { return Picture(frame, "trans.BeginNew", "trans.EndNew"); }

  Journal journal;
  int alive = 0;
  std::map<int, RecordingTask*> tasks;
  RecordingTransiter* transiter;
  CTaskControlWithTrans control;
};

TEST_F(TransControl, WithoutATransitionTheCurrentSetRunsInIdOrder) {
  Add({5, 1, 3});
  EXPECT_EQ(Frame(), (Journal{"5.Update", "3.Update", "1.Update", "1.Draw", "3.Draw", "5.Draw"}));
  EXPECT_EQ(control.GetTaskIdAt(0), 5);
  EXPECT_EQ(control.GetTaskIdAt(3), gb::kNoTaskId);
  Journal unheld;
  RecordingTask stranger("s", &unheld);
  EXPECT_EQ(control.GetTaskId(&stranger), gb::kNoTaskId);
  EXPECT_FALSE(control.AddTask(&stranger, 5, false));
  EXPECT_TRUE(unheld.empty());
  // Immediate id changes reorder at the next tidy.
  control.SetTaskIdById(1, 7);
  EXPECT_EQ(Frame(), (Journal{"1.Update", "5.Update", "3.Update", "3.Draw", "5.Draw", "1.Draw"}));
}

TEST_F(TransControl, AddedForTheNextTransition) {
  Add({1});
  control.AddTaskNext(Make(2), 2, true);
  EXPECT_EQ(journal.back(), "2.Initialize");
  EXPECT_TRUE(control.HasTaskById(2));
  EXPECT_EQ(control.GetTaskCount(), 2);
  EXPECT_FALSE(control.AddTaskNext(Make(9), 2, true));  // id in use, also while pending
  delete tasks[9];
  EXPECT_EQ(Frame(), (Journal{"1.Update", "1.Draw"}));
  ASSERT_TRUE(control.StartTransition(1, 2));
  Journal f = Frame();
  EXPECT_EQ(Old(f), (Journal{"1.Draw"}));
  EXPECT_EQ(New(f), (Journal{"1.Draw", "2.Draw"}));
  EXPECT_EQ(Only(f, {"Update"}), (Journal{"2.Update", "1.Update"}));
}

TEST_F(TransControl, ARemovedTaskPlaysOutTheTransition) {
  Add({1, 2});
  control.RemoveTaskById(2);
  EXPECT_FALSE(control.HasTaskById(2));
  EXPECT_EQ(control.GetTaskCount(), 1);
  // Until the transition starts, it still runs.
  EXPECT_EQ(Frame(), (Journal{"2.Update", "1.Update", "1.Draw", "2.Draw"}));
  ASSERT_TRUE(control.StartTransition(1, 2));
  Journal f = Frame();
  EXPECT_EQ(Only(f, {"Update"}), (Journal{"2.Update", "1.Update"}));
  EXPECT_EQ(Old(f), (Journal{"1.Draw", "2.Draw"}));
  EXPECT_EQ(New(f), (Journal{"1.Draw"}));
  EXPECT_EQ(tasks[2]->Count("Finalize"), 0);
  f = Frame();  // the second step ends the transition; the tidy after it collects
  EXPECT_EQ(Only(f, {"Finalize", "Delete", "trans.Release"}), (Journal{"trans.Release", "2.Finalize", "2.Delete"}));
  EXPECT_EQ(alive, 1);
}

TEST_F(TransControl, SuspendAndResumeWithTheNextTransition) {
  Add({1, 2});
  control.SuspendTaskNextById(2);
  EXPECT_TRUE(control.IsSuspendTaskById(2));  // counts the waiting request
  ASSERT_TRUE(control.StartTransition(1, 2));
  Journal f = Frame();
  EXPECT_EQ(Old(f), (Journal{"1.Draw", "2.Draw"}));
  EXPECT_EQ(New(f), (Journal{"1.Draw"}));
  EXPECT_EQ(Only(f, {"Update"}), (Journal{"2.Update", "1.Update"}));
  EXPECT_EQ(tasks[2]->Count("Suspend"), 0);
  f = Frame();
  EXPECT_EQ(tasks[2]->Count("Suspend"), 1);
  EXPECT_EQ(Frame(), (Journal{"1.Update", "1.Draw"}));

  // Resumed: heard at the start, updated during the transition, drawn into the incoming picture only.
  control.ResumeTaskNext(tasks[2]);
  journal.clear();
  ASSERT_TRUE(control.StartTransition(1, 2));
  EXPECT_EQ(journal, (Journal{"2.Resume", "trans.Create(1)"}));
  f = Frame();
  EXPECT_EQ(Only(f, {"Update"}), (Journal{"2.Update", "1.Update"}));
  EXPECT_EQ(Old(f), (Journal{"1.Draw"}));
  EXPECT_EQ(New(f), (Journal{"1.Draw", "2.Draw"}));
  Frame();
  EXPECT_FALSE(control.IsSuspendTaskById(2));
  EXPECT_EQ(Frame(), (Journal{"2.Update", "1.Update", "1.Draw", "2.Draw"}));
}

TEST_F(TransControl, AResumeOfARunningTaskLeavesItRunning) {
  Add({1});
  control.ResumeTaskNextById(1);
  ASSERT_TRUE(control.StartTransition(1, 2));
  Journal f = Frame();
  EXPECT_EQ(New(f), (Journal{"1.Draw"}));
  EXPECT_EQ(Only(f, {"Update"}), (Journal{"1.Update"}));
  Frame();
  EXPECT_FALSE(control.IsSuspendTaskById(1));
  EXPECT_EQ(Frame(), (Journal{"1.Update", "1.Draw"}));
}

TEST_F(TransControl, IdChangesForTheNextTransition) {
  Add({1, 2});
  control.SetTaskIdNextById(1, 3);
  ASSERT_TRUE(control.StartTransition(1, 2));
  Journal f = Frame();
  EXPECT_EQ(Old(f), (Journal{"1.Draw", "2.Draw"}));
  EXPECT_EQ(New(f), (Journal{"2.Draw", "1.Draw"}));  // already on top in the incoming picture
  EXPECT_EQ(control.GetTaskId(tasks[1]), 1);
  Frame();
  EXPECT_EQ(control.GetTaskId(tasks[1]), 3);
}

TEST_F(TransControl, ProgressAndTheTransitionsEnds) {
  struct Case {
    int frames;
    std::vector<int> progresses;  // drawn once a frame until the transition is over
  };
  for (const Case& c : {Case{0, {}}, Case{1, {}}, Case{4, {256, 512, 768}}}) {
    transiter->progresses.clear();
    ASSERT_TRUE(control.StartTransition(1, c.frames));
    for (int i = 0; i < 6 && control.IsTransition(); ++i) Frame();
    EXPECT_FALSE(control.IsTransition());
    EXPECT_EQ(transiter->progresses, c.progresses) << c.frames;
  }
  // A second start ends the first, applying its requests.
  Add({1});
  control.SuspendTaskNextById(1);
  ASSERT_TRUE(control.StartTransition(1, 10));
  journal.clear();
  ASSERT_TRUE(control.StartTransition(2, 10));
  EXPECT_EQ(journal, (Journal{"trans.Release", "1.Suspend", "trans.Create(2)"}));
  // A transition the transiter cannot prepare makes the change at once.
  control.AddTaskNext(Make(2), 2, true);
  transiter->failCreate = true;
  EXPECT_FALSE(control.StartTransition(3, 10));
  EXPECT_FALSE(control.IsTransition());
  EXPECT_EQ(Frame(), (Journal{"2.Update", "2.Draw"}));
}

TEST_F(TransControl, DetachDuringATransition) {
  Add({1, 2});
  ASSERT_TRUE(control.StartTransition(1, 3));
  Frame();
  control.DetachTaskById(2);
  EXPECT_FALSE(control.HasTaskById(2));
  Journal f = Frame();
  EXPECT_EQ(Old(f), (Journal{"1.Draw", "2.Draw"}));
  EXPECT_EQ(New(f), (Journal{"1.Draw"}));
  EXPECT_EQ(Only(f, {"Update"}), (Journal{"2.Update", "1.Update"}));
  f = Frame();
  EXPECT_EQ(Only(f, {"Finalize", "Delete"}), (Journal{"2.Finalize", "2.Delete"}));
}

TEST_F(TransControl, TasksChangeTheContainerFromTheirOwnCalls) {
  Add({1, 2});
  // Task 2 detaches itself and removes task 1 for the next transition; both still run this frame.
  tasks[2]->On("Update", [&] {
    control.DetachTask(tasks[2]);
    control.RemoveTaskById(1);
    control.AddTask(Make(3), 3, true);
  });
  EXPECT_EQ(Frame(), (Journal{"2.Update", "3.Initialize", "1.Update", "2.Finalize", "2.Delete", "1.Draw", "3.Draw"}));
  control.StartTransition(0, 0);
  Frame();
  EXPECT_EQ(Frame(), (Journal{"3.Update", "3.Draw"}));
  EXPECT_EQ(alive, 1);
}

// A task that draws the container for a capture while it initializes is not collected under its own feet.
TEST_F(TransControl, ATaskDrawingTheContainerFromItsInitializeSurvives) {
  Add({1});
  RecordingTask* next = Make(2);
  next->On("Initialize", [&] { control.DrawCapture(); });
  EXPECT_TRUE(control.AddTaskNext(next, 2, true));
  EXPECT_EQ(alive, 2);
  EXPECT_TRUE(control.HasTaskById(2));
  control.StartTransition(0, 0);
  Frame();
  EXPECT_EQ(Frame(), (Journal{"2.Update", "1.Update", "1.Draw", "2.Draw"}));
}

TEST_F(TransControl, RestoreAndReleaseReachEveryEntry) {
  Add({1, 2, 3});
  control.SuspendTaskById(1);
  control.RemoveTaskById(2);
  control.AddTaskNext(Make(4), 4, true);
  control.StartTransition(1, 5);
  control.DetachTaskById(3);  // only the old set holds it now
  journal.clear();
  control.Restore();
  EXPECT_EQ(Only(journal, {"Restore"}).size(), 4u);
  journal.clear();
  control.Release();
  EXPECT_EQ(Only(journal, {"Finalize"}).size(), 4u);
  EXPECT_EQ(alive, 0);
  EXPECT_FALSE(control.IsTransition());
}

TEST_F(TransControl, MotionBlurForwarding) {
  // Without a device there is no room for the blur: it stays off without a word.
  EXPECT_TRUE(control.BeginMotionBlur(128));
  EXPECT_FALSE(control.IsMotionBlur());
  control.EndMotionBlur(0);
  control.StopMotionBlur();
  EXPECT_FALSE(control.IsMotionBlur());
}

}  // namespace
}  // namespace gamebasetest

#include "gamebase/task_control.h"

#include <gtest/gtest.h>

#include <memory>

#include "gamebase/testing/recording_task.h"

namespace gamebasetest {
namespace {

using gb::CTaskControl;

// A container holding recording tasks under the given ids; each task is named after its id.
struct Fixture {
  explicit Fixture(std::initializer_list<int> ids) {
    for (int id : ids) Add(id);
    journal.clear();
  }
  RecordingTask* Add(int id, bool owned = true) {
    auto* t = new RecordingTask(std::to_string(id), &journal, &alive);
    tasks[id] = t;
    EXPECT_TRUE(control.AddTask(t, id, owned));
    return t;
  }
  Journal journal;
  int alive = 0;
  std::map<int, RecordingTask*> tasks;
  CTaskControl control;
};

TEST(TaskControl, WalkOrder) {
  Fixture f({5, 1, 3});
  f.control.Update();
  f.control.Draw();
  f.control.DrawCapture();
  EXPECT_EQ(f.journal, (Journal{"5.Update", "3.Update", "1.Update", "1.Draw", "3.Draw", "5.Draw", "1.DrawCapture",
                                "3.DrawCapture", "5.DrawCapture"}));
  EXPECT_EQ(f.control.GetTaskIdAt(0), 5);
  EXPECT_EQ(f.control.GetTaskIdAt(2), 1);
  EXPECT_EQ(f.control.GetTaskIdAt(-1), gb::kNoTaskId);
  EXPECT_EQ(f.control.GetTaskIdAt(f.control.GetTaskCount()), gb::kNoTaskId);
  // A new id moves the entry in the order; ids in use are refused.
  EXPECT_TRUE(f.control.SetTaskIdById(1, 9));
  EXPECT_FALSE(f.control.SetTaskIdById(3, 5));
  EXPECT_FALSE(f.control.SetTaskIdById(42, 43));
  EXPECT_EQ(f.control.GetTaskIdAt(0), 9);
  EXPECT_EQ(f.control.GetTaskId(f.tasks[1]), 9);
  // Negative ids order as signed numbers.
  f.Add(-7);
  EXPECT_EQ(f.control.GetTaskIdAt(3), -7);
}

TEST(TaskControl, StopAndHideFlags) {
  struct Case {
    bool stop, hide;
    bool updated, drawn;
  };
  for (const Case& c : {Case{false, false, true, true}, Case{true, false, false, true}, Case{false, true, true, false},
                        Case{true, true, false, false}}) {
    Fixture f({1});
    EXPECT_TRUE(f.control.SetStopUpdateById(1, c.stop));
    EXPECT_TRUE(f.control.SetHide(f.tasks[1], c.hide));
    EXPECT_EQ(f.control.IsStopUpdateById(1), c.stop);
    EXPECT_EQ(f.control.IsHide(f.tasks[1]), c.hide);
    f.control.Update();
    f.control.Draw();
    EXPECT_EQ(f.tasks[1]->Count("Update"), c.updated ? 1 : 0) << c.stop << c.hide;
    EXPECT_EQ(f.tasks[1]->Count("Draw"), c.drawn ? 1 : 0) << c.stop << c.hide;
  }
  Fixture f({1, 2});
  EXPECT_TRUE(f.control.SetHideAll(true));
  EXPECT_TRUE(f.control.IsHideById(2));
  EXPECT_FALSE(f.control.SetHideById(3, true));
}

TEST(TaskControl, StoresAreRefusedWithoutSideEffects) {
  Fixture f({4});
  Journal journal;
  RecordingTask other("other", &journal);
  EXPECT_FALSE(f.control.AddTask(&other, 4, false));
  EXPECT_FALSE(f.control.AddTask(nullptr, 8, false));
  EXPECT_TRUE(journal.empty());  // not initialized, still the caller's
  RecordingFactory factory(&journal);
  factory.known = {1};
  EXPECT_FALSE(f.control.CreateTask(1, 4, &factory));  // id in use: the factory is not asked
  EXPECT_FALSE(f.control.CreateTask(2, 5, &factory));  // unknown kind
  EXPECT_EQ(factory.made, 0);
  EXPECT_EQ(f.control.GetTaskCount(), 1);
  EXPECT_TRUE(f.control.CreateTask(1, 5, &factory));
  EXPECT_EQ(journal, (Journal{"1.Initialize"}));
  // Removing the made task gives it back to its factory.
  f.control.RemoveTaskById(5);
  EXPECT_EQ(journal, (Journal{"1.Initialize", "1.Finalize", "1.Released", "1.Delete"}));
  EXPECT_EQ(factory.alive, 0);
  EXPECT_EQ(f.control.GetTaskId(&other), 0);
}

TEST(TaskControl, ATaskRemovingItselfAndOthersDuringUpdate) {
  Fixture f({3, 2, 1});
  f.tasks[2]->On("Update", [&] {
    f.control.RemoveTask(f.tasks[2]);
    f.control.RemoveTaskById(1);
    // Finalized at once, invisible, but still alive while the walk runs.
    EXPECT_EQ(f.alive, 3);
    EXPECT_FALSE(f.control.HasTaskById(2));
    EXPECT_EQ(f.control.GetTaskCount(), 1);
  });
  f.control.Update();
  EXPECT_EQ(f.journal, (Journal{"3.Update", "2.Update", "2.Finalize", "1.Finalize", "2.Delete", "1.Delete"}));
  f.journal.clear();
  f.control.Draw();
  EXPECT_EQ(f.journal, (Journal{"3.Draw"}));
}

TEST(TaskControl, TasksAddedDuringAWalk) {
  Fixture f({2});
  RecordingTask* added = nullptr;
  f.tasks[2]->On("Update", [&] {
    added = new RecordingTask("9", &f.journal, &f.alive);
    EXPECT_TRUE(f.control.AddTask(added, 9, true));
    // Pending: found and counted, and its id is taken.
    EXPECT_TRUE(f.control.HasTaskById(9));
    EXPECT_EQ(f.control.GetTaskIdAt(1), 9);
    EXPECT_FALSE(f.control.AddTask(added, 9, true));
    EXPECT_TRUE(f.control.SuspendTaskById(9));
    EXPECT_TRUE(f.control.ResumeTaskById(9));
  });
  f.control.Update();
  f.control.Draw();
  // Not updated in the frame it came, but drawn in it, on top.
  EXPECT_EQ(f.journal, (Journal{"2.Update", "9.Initialize", "9.Suspend", "9.Resume", "2.Draw", "9.Draw"}));
  f.journal.clear();
  f.control.Update();
  EXPECT_EQ(f.journal, (Journal{"9.Update", "2.Update"}));
}

TEST(TaskControl, RemoveAllInsideAWalkKeepsWhatTheWalkStored) {
  Fixture f({3, 2, 1});
  f.tasks[3]->On("Update", [&] {
    f.control.AddTask(new RecordingTask("7", &f.journal, &f.alive), 7, true);
    f.control.RemoveAllTask();
  });
  f.control.Update();
  EXPECT_EQ(f.journal, (Journal{"3.Update", "7.Initialize", "3.Finalize", "2.Finalize", "1.Finalize", "3.Delete",
                                "2.Delete", "1.Delete"}));
  EXPECT_EQ(f.control.GetTaskCount(), 1);
  EXPECT_EQ(f.control.GetTaskIdAt(0), 7);
  // Out of a walk everything goes at once; a disowned task is finalized but not deleted.
  RecordingTask kept("kept", &f.journal);
  f.control.AddTask(&kept, 8, true);
  EXPECT_TRUE(f.control.DisownById(8));
  EXPECT_FALSE(f.control.IsOwned(&kept));
  f.journal.clear();
  f.control.RemoveAllTask();
  EXPECT_EQ(f.journal, (Journal{"kept.Finalize", "7.Finalize", "7.Delete"}));
  EXPECT_TRUE(f.control.IsEmpty());
  EXPECT_EQ(f.alive, 0);
}

TEST(TaskControl, SuspendCounts) {
  // Each step: the call, its result, what the task heard, whether it counts as suspended.
  struct Step {
    bool suspend;
    bool result;
    const char* heard;
    bool suspended;
  };
  const Step steps[] = {
      {true, true, "1.Suspend", true}, {true, true, "", true},         {false, true, "", true},
      {false, true, "1.Resume", false}, {false, false, "", false},
  };
  Fixture f({1, 2});
  for (const Step& s : steps) {
    f.journal.clear();
    EXPECT_EQ(s.suspend ? f.control.SuspendTaskById(1) : f.control.ResumeTask(f.tasks[1]), s.result);
    EXPECT_EQ(f.journal, s.heard[0] ? Journal{s.heard} : Journal{});
    EXPECT_EQ(f.control.IsSuspendTaskById(1), s.suspended);
    f.journal.clear();
    f.control.Update();
    f.control.Draw();
    // A suspended task is neither updated nor drawn.
    EXPECT_EQ(f.journal, s.suspended ? (Journal{"2.Update", "2.Draw"})
                                     : (Journal{"2.Update", "1.Update", "1.Draw", "2.Draw"}));
  }
  EXPECT_FALSE(f.control.SuspendTaskById(3));
  // A container suspends everything inside it, however deep.
  Journal journal;
  CTaskControl outer;
  auto* inner = new CTaskControl;
  outer.AddTask(inner, 1, true);
  inner->AddTask(new RecordingTask("deep", &journal), 1, true);
  journal.clear();
  outer.SuspendAllTask();
  outer.ResumeAllTask();
  EXPECT_EQ(journal, (Journal{"deep.Suspend", "deep.Resume"}));
}

TEST(TaskControl, RestoreReachesEveryTask) {
  Fixture f({1, 2, 3, 4});
  f.control.SuspendTaskById(1);
  f.control.SetHideById(2, true);
  f.control.SetStopUpdateById(3, true);
  RecordingTask* pending = nullptr;
  f.tasks[4]->On("Update", [&] {
    pending = new RecordingTask("5", &f.journal, &f.alive);
    f.control.AddTask(pending, 5, true);
    f.control.Restore();
  });
  f.journal.clear();
  f.control.Update();
  EXPECT_EQ(Only(f.journal, {".Restore"}), (Journal{"4.Restore", "3.Restore", "2.Restore", "1.Restore", "5.Restore"}));
}

TEST(TaskControl, DestructionFinalizesAndReleasesOwnedTasks) {
  Journal journal;
  int alive = 0;
  RecordingTask borrowed("b", &journal);
  {
    CTaskControl control;
    control.AddTask(new RecordingTask("a", &journal, &alive), 1, true);
    control.AddTask(&borrowed, 2, false);
  }
  EXPECT_EQ(journal, (Journal{"a.Initialize", "b.Initialize", "b.Finalize", "a.Finalize", "a.Delete"}));
  EXPECT_EQ(alive, 0);
}

}  // namespace
}  // namespace gamebasetest

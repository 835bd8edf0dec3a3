#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "base/appframe/app_frame.h"
#include "base/appframe/app_manager.h"
#include "base/appframe/game_app_base.h"
#include "base/testing/log_capture.h"
#include "base/thread/thread_manager.h"
#include "platform/testing/wait_for.h"
#include "platform/win_thread.h"
#include "platform/win_time.h"

namespace {

using namespace VuskGameSDK4th::Base;
using namespace VuskGameSDK4th::Base::AppFrame;

// An application of the game's shape: a frame on the application thread and a loop that pumps messages.
class TestApp : public CGameAppBase {
 public:
  void SetWindowInfo(CWindowInfo& info) override {
    info.m_Title = "test";
    info.m_Width = 320;
    info.m_Height = 240;
    if (failCreation) info.m_ClassName.clear();
  }
  void Main() override {
    mainThread = GetCurrentThreadId();
    hwndSeenInMain = CAppManager::GetInstance().GetHWnd();
    CAppFrame frame;
    frameSupportsWindowed = frame.IsModeSupported(0);
    frameHwnd = frame.GetHWnd();
    inMain = true;
    while (frame.ProcessMessages()) Sleep(2);
    ++mainReturns;
  }
  bool OnCloseQuery() override {
    ++questions;
    if (closeWhileAsking) {
      // The question's message box pumps messages; a close posted meanwhile must not ask again.
      PostMessageA(GetHWnd(), WM_CLOSE, 0, 0);
      PumpMessages();
    }
    return answer;
  }
  void OnExit() override { exited = true; }
  // Seen on the application thread itself: whether the end of its window left a quit in its own queue.
  LRESULT OnWinMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override {
    const LRESULT result = CGameAppBase::OnWinMessage(hwnd, message, wParam, lParam);
    if (message == WM_DESTROY) {
      MSG msg;
      quitPosted = PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE) != FALSE;
      destroySeen = true;
    }
    return result;
  }

  bool failCreation = false;
  bool closeWhileAsking = false;
  std::atomic<bool> answer{true};
  std::atomic<int> questions{0};
  std::atomic<int> mainReturns{0};
  std::atomic<bool> inMain{false};
  std::atomic<bool> exited{false};
  std::atomic<bool> destroySeen{false};
  std::atomic<bool> quitPosted{false};
  std::atomic<DWORD> mainThread{0};
  std::atomic<HWND> hwndSeenInMain{nullptr};
  std::atomic<HWND> frameHwnd{nullptr};
  std::atomic<bool> frameSupportsWindowed{false};
};

class AppBaseTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { setenv("ENGINE_VIDEO", "none", 1); }
  static void WaitFor(const std::atomic<bool>& flag) {
    ASSERT_TRUE(platform::testing::WaitFor([&] { return flag.load(); }));
  }
  // As the program does: the main thread waits until every engine thread has ended (the application
  // thread stops the others at its end, its interval timer included).
  static void WaitUntilStopped(TestApp&) { Thread::CThreadManager::GetInstance()->WaitAll(); }
  // Returns once the application thread has dealt with everything sent or posted to its window before:
  // a message sent to another thread's window waits until that thread has taken it, in queue order.
  static void Drain(TestApp& app) { SendMessageA(app.GetHWnd(), WM_NULL, 0, 0); }
};

TEST_F(AppBaseTest, TheWindowLivesOnTheApplicationThreadAndCloseAsks) {
  TestApp app;
  ASSERT_TRUE(app.Run());
  WaitFor(app.inMain);
  EXPECT_NE(app.mainThread.load(), GetCurrentThreadId());
  HWND hwnd = app.GetHWnd();
  ASSERT_NE(hwnd, nullptr);
  EXPECT_EQ(app.hwndSeenInMain.load(), hwnd);
  EXPECT_EQ(app.frameHwnd.load(), hwnd);
  EXPECT_TRUE(app.frameSupportsWindowed);
  EXPECT_EQ(CAppManager::GetInstance().GetHWnd(), nullptr);  // the main thread has no application
  EXPECT_EQ(CAppManager::GetInstance().GetAppBase(hwnd), &app);
  EXPECT_FALSE(DestroyWindow(hwnd));  // not the owner
  RECT client;
  GetClientRect(hwnd, &client);
  EXPECT_EQ(client.right, 320);

  app.answer = false;
  app.Close();
  platform::testing::WaitFor([&] { return app.questions != 0; });
  Drain(app);
  EXPECT_EQ(app.questions, 1);
  EXPECT_TRUE(app.IsRunning());  // "no" keeps it open
  app.answer = true;
  app.Close();
  WaitUntilStopped(app);
  EXPECT_EQ(app.questions, 2);
  EXPECT_EQ(app.mainReturns, 1);
  EXPECT_TRUE(app.exited);
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_EQ(CAppManager::GetInstance().GetAppBase(), nullptr);
}

TEST_F(AppBaseTest, QuitDoesNotAsk) {
  TestApp app;
  ASSERT_TRUE(app.Run());
  WaitFor(app.inMain);
  app.Quit();
  WaitUntilStopped(app);
  EXPECT_EQ(app.questions, 0);
  EXPECT_EQ(app.mainReturns, 1);
}

TEST_F(AppBaseTest, ACloseWhileTheQuestionIsOpenIsNotDoubled) {
  TestApp app;
  app.closeWhileAsking = true;
  app.answer = false;
  ASSERT_TRUE(app.Run());
  WaitFor(app.inMain);
  app.Close();
  platform::testing::WaitFor([&] { return app.questions != 0; });
  Drain(app);  // the close posted while asking has been taken too
  EXPECT_EQ(app.questions, 1);
  EXPECT_TRUE(app.IsRunning());
  app.Quit();
  WaitUntilStopped(app);
  EXPECT_EQ(app.questions, 1);
}

TEST_F(AppBaseTest, AFailedWindowEndsRunAtOnceWithoutMain) {
  enginetest::LogCapture log;
  TestApp app;
  app.failCreation = true;
  const DWORD start = timeGetTime();
  EXPECT_FALSE(app.Run());
  EXPECT_LT(static_cast<DWORD>(timeGetTime() - start), 5000u);
  // As the program does: wait for every thread; the failed application stopped them all, its timer too.
  Thread::CThreadManager::GetInstance()->WaitAll();
  EXPECT_EQ(app.mainReturns, 0);
  EXPECT_EQ(log.Count("CAppBase::ThreadProc() ウィンドウ作成に失敗しました"), 1u);
  EXPECT_EQ(app.GetWindow(), nullptr);
}

// A thread of the kind the debug window leaves alone.
class Worker : public Thread::CThread {
 public:
  ~Worker() override { Join(); }
  void ThreadProc() override {
    while (IsRunning()) WaitStop(5);
  }
};

// Whether the application's end stops the program is the application's own choice: with it, its thread
// posts itself a quit (and stops every engine thread, which the thread manager does once a process, so
// only the quit in the application thread's own queue tells the two apart here); without it, neither.
TEST_F(AppBaseTest, WithoutStopThreadsOnExitOtherThreadsKeepRunning) {
  for (const bool stopThreads : {true, false}) {
    SCOPED_TRACE(stopThreads ? "stops threads" : "leaves threads");
    Worker worker;
    ASSERT_TRUE(worker.Start(0));
    TestApp app;
    app.SetStopThreadsOnExit(stopThreads);
    ASSERT_TRUE(app.Run());
    WaitFor(app.inMain);
    app.Quit();
    app.Join();
    EXPECT_TRUE(app.destroySeen);
    EXPECT_EQ(app.quitPosted.load(), stopThreads);
    if (!stopThreads) {
      EXPECT_TRUE(worker.IsRunning());
    }
    worker.Stop();
    worker.Join();
  }
}

TEST_F(AppBaseTest, AttachedThreadsFindTheApplicationWindow) {
  TestApp app;
  ASSERT_TRUE(app.Run());
  WaitFor(app.inMain);
  const DWORD owner = app.mainThread;
  std::atomic<HWND> seen{nullptr};
  std::thread([&] {
    CAppManager::GetInstance().AttachThread(owner);
    seen = CAppManager::GetInstance().GetHWnd();
  }).join();
  EXPECT_EQ(seen.load(), app.GetHWnd());
  app.Quit();
  WaitUntilStopped(app);
}

}  // namespace

namespace {

// The sound library registers its frame from above base/; the application frame owns what the builder
// made for exactly its own lifetime, and runs silent without a builder.
std::atomic<int> g_SoundFramesBuilt{0};
std::atomic<int> g_SoundFramesFreed{0};

struct ProbeSoundFrame : IFrameSound {
  ~ProbeSoundFrame() override { ++g_SoundFramesFreed; }
};

TEST(AppFrameSound, TheFrameOwnsWhatTheRegisteredBuilderMakes) {
  SetSoundFrameBuilder([]() -> std::unique_ptr<IFrameSound> {
    ++g_SoundFramesBuilt;
    return std::make_unique<ProbeSoundFrame>();
  });
  {
    CAppFrame frame;
    EXPECT_EQ(g_SoundFramesBuilt, 1);
    EXPECT_EQ(g_SoundFramesFreed, 0);
  }
  EXPECT_EQ(g_SoundFramesFreed, 1);

  SetSoundFrameBuilder(nullptr);
  { CAppFrame frame; }
  EXPECT_EQ(g_SoundFramesBuilt, 1);
  EXPECT_EQ(g_SoundFramesFreed, 1);
}

}  // namespace

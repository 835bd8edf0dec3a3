// Per-thread message queues: posting, sending across threads, peeking, dispatching, the default procedure.

#include <algorithm>

#include "platform/user_internal.h"
#include "platform/win_time.h"

namespace platform::user {
namespace {

// Completion of cross-thread sends. One process-wide pair keeps the wait simple; sends across threads
// are rare (the debug window's list box).
std::mutex& SendMutex() {
  static std::mutex* m = new std::mutex;
  return *m;
}
std::condition_variable& SendCv() {
  static std::condition_variable* cv = new std::condition_variable;
  return *cv;
}

void Complete(const std::shared_ptr<SentMessage>& sent, LRESULT result) {
  {
    std::lock_guard<std::mutex> lock(SendMutex());
    sent->result = result;
    sent->done = true;
  }
  SendCv().notify_all();
}

/// Handles every message other threads sent to this thread's windows.
void ProcessSent(const std::shared_ptr<ThreadQueue>& queue) {
  for (;;) {
    std::shared_ptr<SentMessage> sent;
    {
      std::lock_guard<std::mutex> lock(queue->mutex);
      if (queue->sent.empty()) return;
      sent = queue->sent.front();
      queue->sent.pop_front();
    }
    Complete(sent, CallProc(sent->hwnd, sent->message, sent->wParam, sent->lParam));
  }
}

// The thread's queue lives until the thread ends; then its windows go, waiting senders are released and a
// display the thread owns is closed.
struct QueueHolder {
  std::shared_ptr<ThreadQueue> queue;
  bool ended = false;

  void End() {
    if (ended) return;
    ended = true;
    if (queue) {
      std::deque<std::shared_ptr<SentMessage>> sent;
      {
        std::lock_guard<std::mutex> lock(queue->mutex);
        queue->alive = false;
        queue->posted.clear();
        sent.swap(queue->sent);
      }
      for (auto& s : sent) Complete(s, 0);
      DropWindowsOfThread(queue.get());
    }
    CloseDisplayOfThisThread();
  }
  // For threads the platform did not start (the main thread, library threads): their end is known only here.
  ~QueueHolder() { End(); }
};

QueueHolder& Holder() {
  thread_local QueueHolder holder;
  return holder;
}

bool Matches(const MSG& m, HWND filter, UINT msgMin, UINT msgMax) {
  if (filter == reinterpret_cast<HWND>(static_cast<intptr_t>(-1))) {
    if (m.hwnd) return false;
  } else if (filter && m.hwnd != filter) {
    return false;
  }
  if (msgMin == 0 && msgMax == 0) return true;
  return m.message >= msgMin && m.message <= msgMax;
}

bool InRange(UINT message, UINT msgMin, UINT msgMax) {
  return (msgMin == 0 && msgMax == 0) || (message >= msgMin && message <= msgMax);
}

POINT CursorNow() {
  POINT p{0, 0};
  GetCursorPos(&p);
  return p;
}

}  // namespace

std::shared_ptr<ThreadQueue> CurrentQueue() {
  QueueHolder& holder = Holder();
  if (!holder.queue) {
    holder.queue = std::make_shared<ThreadQueue>();
    holder.queue->thread = std::this_thread::get_id();
  }
  return holder.queue;
}

void EndThread() { Holder().End(); }

bool PostToWindow(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<ThreadQueue> queue;
  {
    std::lock_guard<std::recursive_mutex> lock(WindowLock());
    Window* w = Lookup(hwnd);
    if (!w) return false;
    queue = w->queue;
  }
  MSG m{hwnd, message, wParam, lParam, timeGetTime(), CursorNow()};
  {
    std::lock_guard<std::mutex> lock(queue->mutex);
    if (!queue->alive) return false;
    queue->posted.push_back(m);
  }
  queue->cv.notify_all();
  return true;
}

LRESULT CallProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  WNDPROC proc = nullptr;
  {
    std::lock_guard<std::recursive_mutex> lock(WindowLock());
    Window* w = Lookup(hwnd);
    if (!w) return 0;
    proc = w->proc;
  }
  return proc ? proc(hwnd, message, wParam, lParam) : DefWindowProcA(hwnd, message, wParam, lParam);
}

void PurgeMessages(const std::shared_ptr<ThreadQueue>& queue, HWND hwnd) {
  std::lock_guard<std::mutex> lock(queue->mutex);
  auto& posted = queue->posted;
  posted.erase(std::remove_if(posted.begin(), posted.end(), [hwnd](const MSG& m) { return m.hwnd == hwnd; }),
               posted.end());
}

void ReleaseSenders(const std::shared_ptr<ThreadQueue>& queue, HWND hwnd) {
  std::deque<std::shared_ptr<SentMessage>> released;
  {
    std::lock_guard<std::mutex> lock(queue->mutex);
    auto& sent = queue->sent;
    for (auto it = sent.begin(); it != sent.end();) {
      if ((*it)->hwnd == hwnd) {
        released.push_back(*it);
        it = sent.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& s : released) Complete(s, 0);
}

}  // namespace platform::user

using namespace platform::user;

BOOL PeekMessageA(LPMSG msg, HWND hwnd, UINT msgMin, UINT msgMax, UINT removeFlags) {
  if (!msg) return FALSE;
  auto queue = CurrentQueue();
  if (IsDisplayThread()) PumpDisplayEvents();
  ProcessSent(queue);
  {
    std::lock_guard<std::mutex> lock(queue->mutex);
    auto& posted = queue->posted;
    for (auto it = posted.begin(); it != posted.end(); ++it) {
      if (!Matches(*it, hwnd, msgMin, msgMax)) continue;
      *msg = *it;
      if (removeFlags & PM_REMOVE) posted.erase(it);
      return TRUE;
    }
    const bool threadFilter = !hwnd || hwnd == reinterpret_cast<HWND>(static_cast<intptr_t>(-1));
    if (queue->quitPosted && threadFilter && InRange(WM_QUIT, msgMin, msgMax)) {
      *msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(queue->quitCode), 0, timeGetTime(), {0, 0}};
      if (removeFlags & PM_REMOVE) queue->quitPosted = false;
      return TRUE;
    }
  }
  if (!InRange(WM_PAINT, msgMin, msgMax) || hwnd == reinterpret_cast<HWND>(static_cast<intptr_t>(-1)))
    return FALSE;
  std::lock_guard<std::recursive_mutex> lock(WindowLock());
  for (HWND h : AllWindows()) {
    Window* w = Lookup(h);
    if (w->queue != queue || !w->needsPaint || !w->visible) continue;
    if (hwnd && h != hwnd) continue;
    *msg = MSG{h, WM_PAINT, 0, 0, timeGetTime(), {0, 0}};
    return TRUE;  // stays until the area is validated
  }
  return FALSE;
}

BOOL GetMessageA(LPMSG msg, HWND hwnd, UINT msgMin, UINT msgMax) {
  if (!msg) return -1;
  if (hwnd && hwnd != reinterpret_cast<HWND>(static_cast<intptr_t>(-1)) && !IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return -1;
  }
  auto queue = CurrentQueue();
  for (;;) {
    if (PeekMessageA(msg, hwnd, msgMin, msgMax, PM_REMOVE)) return msg->message == WM_QUIT ? 0 : 1;
    std::unique_lock<std::mutex> lock(queue->mutex);
    if (!queue->posted.empty() || !queue->sent.empty() || queue->quitPosted) continue;
    // The display thread also polls the display: its events do not wake the queue.
    queue->cv.wait_for(lock, std::chrono::milliseconds(IsDisplayThread() ? 5 : 50));
  }
}

BOOL TranslateMessage(const MSG* msg) {
  if (!msg) return FALSE;
  switch (msg->message) {
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
      return TRUE;
    default:
      return FALSE;
  }
}

LRESULT DispatchMessageA(const MSG* msg) {
  if (!msg || !msg->hwnd) return 0;
  {
    std::lock_guard<std::recursive_mutex> lock(WindowLock());
    Window* w = Lookup(msg->hwnd);
    if (!w || w->queue->thread != std::this_thread::get_id()) return 0;
  }
  const LRESULT result = CallProc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
  // A procedure that handles WM_PAINT without validating would get it again at once and a pump that runs
  // until the queue is empty would never end; the area counts as painted once WM_PAINT was dispatched.
  if (msg->message == WM_PAINT) ValidateRect(msg->hwnd, nullptr);
  return result;
}

BOOL PostMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!hwnd) {
    auto queue = CurrentQueue();
    {
      std::lock_guard<std::mutex> lock(queue->mutex);
      queue->posted.push_back(MSG{nullptr, message, wParam, lParam, timeGetTime(), {0, 0}});
    }
    queue->cv.notify_all();
    return TRUE;
  }
  if (!PostToWindow(hwnd, message, wParam, lParam)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return TRUE;
}

LRESULT SendMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<ThreadQueue> target;
  auto sent = std::make_shared<SentMessage>(SentMessage{hwnd, message, wParam, lParam});
  {
    // The send is queued while the window is known to live: DestroyWindow releases the senders of a window
    // only after removing it under this lock, so a send queued after that release (which an owner that no
    // longer pumps would never answer) cannot happen.
    std::lock_guard<std::recursive_mutex> lock(WindowLock());
    Window* w = Lookup(hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    target = w->queue;
    if (target->thread != std::this_thread::get_id()) {
      std::lock_guard<std::mutex> queueLock(target->mutex);
      if (!target->alive) return 0;
      target->sent.push_back(sent);
    }
  }
  if (target->thread == std::this_thread::get_id()) return CallProc(hwnd, message, wParam, lParam);

  target->cv.notify_all();
  auto own = CurrentQueue();
  for (;;) {
    ProcessSent(own);  // a thread waiting on a send still answers sends to its own windows
    std::unique_lock<std::mutex> lock(SendMutex());
    if (sent->done) return sent->result;
    SendCv().wait_for(lock, std::chrono::milliseconds(5));
    if (sent->done) return sent->result;
  }
}

void PostQuitMessage(int exitCode) {
  auto queue = CurrentQueue();
  {
    std::lock_guard<std::mutex> lock(queue->mutex);
    queue->quitPosted = true;
    queue->quitCode = exitCode;
  }
  queue->cv.notify_all();
}

LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return proc ? proc(hwnd, message, wParam, lParam) : 0;
}

LRESULT DefWindowProcA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCCREATE:
      return TRUE;
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_PAINT:
      ValidateRect(hwnd, nullptr);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_SYSKEYDOWN:
      if (wParam == VK_F4 && (lParam & (1 << 29))) PostMessageA(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
      return 0;
    case WM_SYSKEYUP:
      if (wParam == VK_MENU || wParam == VK_F10) PostMessageA(hwnd, WM_SYSCOMMAND, SC_KEYMENU, 0);
      return 0;
    case WM_SYSCOMMAND:
      switch (wParam & 0xFFF0) {
        case SC_CLOSE:
          return SendMessageA(hwnd, WM_CLOSE, 0, 0);
        case SC_MINIMIZE:
          ShowWindow(hwnd, SW_MINIMIZE);
          return 0;
        case SC_MAXIMIZE:
          ShowWindow(hwnd, SW_SHOWMAXIMIZED);
          return 0;
        case SC_RESTORE:
          ShowWindow(hwnd, SW_RESTORE);
          return 0;
        default:
          return 0;
      }
    default:
      return 0;
  }
}

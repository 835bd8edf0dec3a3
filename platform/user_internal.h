#pragma once
// Shared between the window, message, input and display sources of platform/; not for engine code.

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/backend/backend.h"
#include "platform/win_input.h"
#include "platform/win_user.h"

namespace platform::user {

/// A message sent from another thread, waiting for the owner to handle it.
struct SentMessage {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  LRESULT result = 0;
  bool done = false;
};

/// One thread's message queue. Shared by the thread and by its windows, so that other threads can post
/// to it; `alive` goes false when the thread ends.
struct ThreadQueue {
  std::mutex mutex;
  std::condition_variable cv;
  std::deque<MSG> posted;
  std::deque<std::shared_ptr<SentMessage>> sent;
  bool quitPosted = false;
  int quitCode = 0;
  bool alive = true;
  std::thread::id thread;
};

/// The calling thread's queue, created on first use.
std::shared_ptr<ThreadQueue> CurrentQueue();
/// Ends the calling thread's part in the window layer: its queue stops taking messages, waiting senders are
/// released, its windows go and a display it owns is closed. Threads started by _beginthreadex call it when
/// their function returns, before they are reported finished, so nothing of the display outlives what the
/// waiting threads see; other threads get the same from a thread-local destructor. Call it only as a thread's
/// last use of the window layer.
void EndThread();

/// The presentation target of a window the display thread does not own: every frame goes to the window's
/// null-display host (kept in memory, from any thread), and while the display thread hosts the window on the
/// screen, the last one is kept for that thread to show at its next pump (frames in between are dropped:
/// only the newest picture matters). Its lock is innermost.
class RelayPresenter : public PresentTarget {
 public:
  explicit RelayPresenter(PresentTarget* memory);
  void Present(const PresentFrame& frame) override;
  bool GetClientSize(int* width, int* height) override;
  /// On while a screen window shows it; off drops a kept frame.
  void SetForwarding(bool on);
  /// Shows the kept frame, if a new one came, on `screen` (the display thread).
  void Deliver(PresentTarget& screen);

 private:
  PresentTarget* memory_;
  std::mutex mutex_;
  bool forwarding_ = false;
  bool fresh_ = false;
  std::vector<uint8_t> pixels_;
  int width_ = 0;
  int height_ = 0;
  D3DFORMAT format_ = D3DFMT_X8R8G8B8;
  RECT dest_{};
};

struct ClassInfo {
  WNDCLASSEXA wc{};
  std::string name;
  std::string menuName;
  bool system = false;
};

/// One window. Fields are guarded by WindowLock(); procedures are never called with it held.
struct Window {
  std::shared_ptr<ClassInfo> cls;
  std::shared_ptr<ThreadQueue> queue;
  WNDPROC proc = nullptr;
  LONG_PTR userData = 0;
  DWORD style = 0;
  DWORD exStyle = 0;
  HWND parent = nullptr;  // parent of a child, owner of a top-level window
  HMENU menu = nullptr;   // menu, or a child's identifier
  HINSTANCE instance = nullptr;
  std::string title;      // Shift-JIS
  RECT rect{};            // outer rectangle in screen coordinates
  int clientWidth = 0;
  int clientHeight = 0;
  bool visible = false;
  bool iconic = false;
  bool zoomed = false;
  bool needsPaint = false;
  bool destroying = false;
  HIMC imc = nullptr;
  std::vector<unsigned char> extra;
  // A list box's items and selection.
  std::vector<std::string> items;
  int curSel = -1;
  int topIndex = 0;  // the first row shown
  // The window on a display behind a top-level window: the screen's when its thread owns the display, else
  // the null display's. Its presenter is registered under `handle` for Direct3D's frames.
  std::unique_ptr<backend::HostWindow> host;
  bool onScreenDisplay = false;  // the host belongs to the display this thread owns (calls on that thread only)
  HWND handle = nullptr;
  bool hostFullscreen = false;   // the host covers the screen (a full-screen window on a changed mode)
  // A top-level window of a thread that does not own the display lives on the null display; while a display
  // that shows windows is open on another thread, that thread hosts it on the screen as well (screenHost,
  // made, driven and destroyed on the display thread only) and the relay carries its frames there.
  std::shared_ptr<RelayPresenter> relay;
  std::unique_ptr<backend::HostWindow> screenHost;
  bool screenDirty = false;    // the state changed since the display thread last applied it
  bool screenRefused = false;  // the display refused a screen window for it: not asked again
};

std::recursive_mutex& WindowLock();
/// The live window of a handle, or null (for null, stale or foreign handles). Call with WindowLock() held.
Window* Lookup(HWND hwnd);
HWND HandleOf(Window* w);
/// Every live window, in creation order (WindowLock() held).
std::vector<HWND> AllWindows();

/// Client origin in screen coordinates (frame offsets of the style) — WindowLock() held.
POINT ClientOrigin(const Window& w);
/// Outer frame insets of a style: how far the outer rectangle reaches beyond the client area.
RECT FrameInsets(DWORD style, bool menu, DWORD exStyle);

/// Posts to the window's owner queue (input included); false for a dead window.
bool PostToWindow(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
/// Calls the window's procedure on the calling (owner) thread without the lock.
LRESULT CallProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
/// Drops every queued message for a window being destroyed.
void PurgeMessages(const std::shared_ptr<ThreadQueue>& queue, HWND hwnd);
/// Ends waiting senders of a window that is going away.
void ReleaseSenders(const std::shared_ptr<ThreadQueue>& queue, HWND hwnd);

// Activation (window.cpp).
void ActivateWindow(HWND hwnd, WORD how);
void DeactivateWindow(HWND hwnd);

// The display (win_display.cpp): the backend's display owned by one thread, and the null display for the rest.
/// True when this thread may own display windows (the first thread that asks while a display exists).
bool EnsureDisplayOnThisThread();
bool IsDisplayThread();
/// True when a real screen shows windows (not the dummy driver, not the null display).
bool HasRealDisplay();
/// Gives a top-level window its host window (the display's when this thread owns one, else the null
/// display's, relayed to the display thread's screen) and registers its presentation target. A window
/// that may not open the display (a system control such as a list box) takes the display only when this
/// thread owns it already. WindowLock() held or not. False when a screen that shows windows refused this
/// one (its size, say): the window would exist only in memory, seen by nobody and closable by nobody, so
/// its creation fails instead. Failure point "CreateHostWindow".
bool CreateHostWindow(HWND hwnd, bool mayOpenDisplay);
/// Removes the presentation target, then the host window (WindowLock() held).
void DestroyHostWindow(Window& w);
void SyncHostWindow(HWND hwnd);  // position, size, visibility, title, full screen
/// Sets the client size of a window's hosts (WindowLock() held).
void SetHostClientSize(Window& w);
void RaiseHostWindow(HWND hwnd);
void SetHostIcon(HWND hwnd, HICON icon);
void PumpDisplayEvents();
void SetTextInputEnabled(bool enabled);
void SetPointerVisible(bool visible);
/// Moves the system pointer when (x, y) lies on a display window of this thread.
void WarpPointer(int x, int y);
void DropWindowsOfThread(const ThreadQueue* queue);
/// Closes the display when the calling thread owns it (its windows are gone by then).
void CloseDisplayOfThisThread();
/// Closes the display when the calling thread owns it and no window is left on it.
void CloseDisplayIfUnused();
/// The changed display mode, when one is set.
bool GetChangedMode(int& width, int& height, int& bits);
/// The desktop: the open display's, else a probe of the display, else the null display's. Any thread.
void DesktopSize(int& width, int& height);
/// The display modes (refresh 0 when unknown) and the display device's name, as DesktopSize. Any thread.
std::vector<backend::Display::Mode> DisplayModes();
std::string DisplayDeviceName();

// Input translation (input.cpp): raw device events to messages and key state.
void TranslateKey(HWND hwnd, BYTE vk, bool down, bool repeat, bool extended);
void TranslateMouseMove(HWND hwnd, int x, int y);
void TranslateMouseButton(HWND hwnd, int button, bool down, int x, int y);
void TranslateMouseWheel(HWND hwnd, int delta);
void TranslateMouseLeave(HWND hwnd);
bool ButtonsSwapped();
void ResetKeyState();

// Icons (window.cpp).
/// The picture file behind an icon handle, or "".
std::string IconFile(HICON icon);

}  // namespace platform::user

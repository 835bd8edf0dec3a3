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

#include "platform/present_target.h"
#include "platform/win_input.h"
#include "platform/win_user.h"

struct SDL_Window;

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
  // The display window, when there is one (display thread only).
  SDL_Window* sdl = nullptr;
  uint32_t sdlId = 0;
  // Where the window's Direct3D frames go while it has a display window; registered under `handle`.
  std::unique_ptr<platform::SdlPresentTarget> presenter;
  HWND handle = nullptr;
  bool sdlFullscreen = false;
  bool ignoreNextMaximize = false;
};

std::recursive_mutex& WindowLock();
/// The live window of a handle, or null (for null, stale or foreign handles). Call with WindowLock() held.
Window* Lookup(HWND hwnd);
HWND HandleOf(Window* w);
/// Every live window, in creation order (WindowLock() held).
std::vector<HWND> AllWindows();
/// The window whose display window has that id, or null.
HWND FindBySdlId(uint32_t id);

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

// The display (sdl_video.cpp).
/// True when this thread may own display windows (the first thread that asks while a display exists).
bool EnsureDisplayOnThisThread();
bool IsDisplayThread();
/// True when a real screen shows windows (not the dummy driver, not virtual).
bool HasRealDisplay();
/// Makes the display window and registers its presentation target (WindowLock() held or not).
void CreateDisplayWindow(HWND hwnd);
/// Removes the presentation target, then the display window (WindowLock() held).
void DestroyDisplayWindow(Window& w);
void SyncDisplayWindow(HWND hwnd);  // position, size, visibility, title, full screen
void RaiseDisplayWindow(HWND hwnd);
void SetDisplayIcon(HWND hwnd, HICON icon);
void PumpDisplayEvents();
void SetTextInputEnabled(bool enabled);
void SetPointerVisible(bool visible);
/// Moves the system pointer when (x, y) lies on a display window of this thread.
void WarpPointer(int x, int y);
/// The display window behind a window, for the presenter; null for virtual windows.
SDL_Window* DisplayWindowOf(HWND hwnd);
void DropWindowsOfThread(const ThreadQueue* queue);
/// The changed display mode, when one is set.
bool GetChangedMode(int& width, int& height, int& bits);
void DesktopSize(int& width, int& height);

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

// Window classes, windows, their slots and geometry, activation, menus, icons and cursors.

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <unistd.h>

#include "platform/dsound.h"
#include "platform/user_internal.h"
#include "platform/win_dc.h"
#include "platform/win_gdi_text.h"

namespace platform::user {
namespace {

// Frame metrics of the classic Windows look; AdjustWindowRectEx, GetSystemMetrics and the client origin of
// every window agree on them.
constexpr int kCaption = 19;
constexpr int kDlgFrame = 3;
constexpr int kThickFrame = 4;
constexpr int kBorder = 1;
constexpr int kMenu = 19;

std::string Lower(const char* s) {
  std::string out = s ? s : "";
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Window coordinates and sizes stay in the signed 16-bit range the messages carry them in (WM_MOVE, WM_SIZE
// and the mouse messages pack them into 16 bits), so the sums of positions, sizes and frames never overflow,
// whatever sizes a configuration asks for.
constexpr int64_t kMinCoordinate = -32768;
constexpr int64_t kMaxCoordinate = 32767;
LONG Coordinate(int64_t v) { return static_cast<LONG>(std::clamp(v, kMinCoordinate, kMaxCoordinate)); }
LONG Extent(int64_t v) { return static_cast<LONG>(std::clamp<int64_t>(v, 0, kMaxCoordinate)); }

bool IsIntResource(LPCSTR name) { return reinterpret_cast<uintptr_t>(name) < 0x10000; }

struct Registry {
  std::recursive_mutex lock;
  std::map<uintptr_t, std::unique_ptr<Window>> windows;  // handle value -> window, in creation order
  uintptr_t nextHandle = 0x10002;
  std::map<std::string, std::shared_ptr<ClassInfo>> classes;  // application classes, by lower-case name
  std::map<std::string, std::shared_ptr<ClassInfo>> systemClasses;
  HWND active = nullptr;
  HWND focus = nullptr;
};

LRESULT ListBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT StaticControlProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

Registry& Reg() {
  static Registry* registry = [] {
    auto* r = new Registry;  // lives for the process: windows may be looked up from exit-time code
    for (const char* name : {"BUTTON", "COMBOBOX", "EDIT", "LISTBOX", "MDICLIENT", "SCROLLBAR", "STATIC"}) {
      auto info = std::make_shared<ClassInfo>();
      info->name = name;
      info->system = true;
      info->wc.cbSize = sizeof(WNDCLASSEXA);
      info->wc.lpfnWndProc = std::strcmp(name, "LISTBOX") == 0 ? ListBoxProc : StaticControlProc;
      r->systemClasses[Lower(name)] = info;
    }
    return r;
  }();
  return *registry;
}

bool IsOwner(const Window& w) { return w.queue->thread == std::this_thread::get_id(); }

bool CanActivate(const Window& w) { return !(w.style & WS_CHILD) && !w.cls->system; }

bool IsListBoxMessage(UINT message) { return message >= LB_ADDSTRING && message <= LB_GETCOUNT; }

// The list box's look: black rows on white, the selected row white on the classic highlight blue.
constexpr COLORREF kListText = RGB(0, 0, 0);
constexpr COLORREF kListBackground = RGB(255, 255, 255);
constexpr COLORREF kListSelectedText = RGB(255, 255, 255);
constexpr COLORREF kListSelectedBackground = RGB(0, 0, 128);
constexpr int kListRowPadding = 1;  // above and below the text of a row

// Scrolls so that the selected row is whole in view (the newest debug line stays visible), and keeps the
// first row shown within the list. WindowLock() held.
void ScrollToSelection(Window& w, int rowHeight) {
  const int count = static_cast<int>(w.items.size());
  const int whole = std::max(1, w.clientHeight / rowHeight);
  if (w.curSel >= 0) {
    if (w.curSel < w.topIndex) w.topIndex = w.curSel;
    if (w.curSel >= w.topIndex + whole) w.topIndex = w.curSel - whole + 1;
  }
  w.topIndex = std::clamp(w.topIndex, 0, std::max(0, count - whole));
}

void FillRows(uint8_t* bits, int pitch, int width, int top, int bottom, COLORREF color) {
  for (int y = top; y < bottom; ++y) {
    uint8_t* p = bits + static_cast<ptrdiff_t>(y) * pitch;
    for (int x = 0; x < width; ++x, p += 4) {
      p[0] = static_cast<uint8_t>(color >> 16);
      p[1] = static_cast<uint8_t>(color >> 8);
      p[2] = static_cast<uint8_t>(color);
      p[3] = 0;
    }
  }
}

struct ListPicture {
  const uint8_t* bits;
  int width, height;
};

void PresentListPicture(PresentTarget* target, void* context) {
  const auto* picture = static_cast<const ListPicture*>(context);
  if (!target) return;
  const RECT all{0, 0, picture->width, picture->height};
  target->TryPresent(PresentFrame{picture->bits, picture->width, picture->height, picture->width * 4,
                                  D3DFMT_X8R8G8B8, all, all});
}

// Paints the visible rows with GDI text into a DIB section of the client size and presents it to the
// window's host like a Direct3D frame: on the screen when a display shows it, else kept in memory.
void PaintListBox(HWND hwnd) {
  HDC memory = CreateCompatibleDC(nullptr);
  SIZE cell{};
  GetTextExtentPoint32A(memory, "A", 1, &cell);  // the default face's cell height
  const int rowHeight = std::max<int>(1, cell.cy + 2 * kListRowPadding);
  std::vector<std::string> rows;
  int width = 0, height = 0, first = 0, selected = -1;
  {
    std::lock_guard<std::recursive_mutex> lock(WindowLock());
    Window* w = Lookup(hwnd);
    if (!w) {
      DeleteDC(memory);
      return;
    }
    ScrollToSelection(*w, rowHeight);
    width = w->clientWidth;
    height = w->clientHeight;
    first = w->topIndex;
    selected = w->curSel;
    const int shown = (height + rowHeight - 1) / rowHeight;  // the last one may be cut (no integral height)
    for (int i = first; i < static_cast<int>(w->items.size()) && i < first + shown; ++i) rows.push_back(w->items[i]);
  }
  if (width <= 0 || height <= 0) {
    DeleteDC(memory);
    return;
  }
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top row first, as a frame is
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap) {
    DeleteDC(memory);
    return;
  }
  HGDIOBJ previous = SelectObject(memory, reinterpret_cast<HGDIOBJ>(bitmap));
  auto* pixels = static_cast<uint8_t*>(bits);
  const int pitch = width * 4;
  FillRows(pixels, pitch, width, 0, height, kListBackground);
  SetBkMode(memory, TRANSPARENT);
  for (size_t i = 0; i < rows.size(); ++i) {
    const int top = static_cast<int>(i) * rowHeight;
    const bool isSelected = first + static_cast<int>(i) == selected;
    if (isSelected) FillRows(pixels, pitch, width, top, std::min(height, top + rowHeight), kListSelectedBackground);
    SetTextColor(memory, isSelected ? kListSelectedText : kListText);
    TextOutA(memory, 2, top + kListRowPadding, rows[i].c_str(), static_cast<int>(rows[i].size()));
  }
  GdiFlush();
  ListPicture picture{pixels, width, height};
  platform::WithPresentTarget(hwnd, &PresentListPicture, &picture);
  SelectObject(memory, previous);
  // A bitmap still selected into a context cannot be deleted, and the context had none to select back: the
  // context goes first, so that every paint gives its picture back.
  DeleteDC(memory);
  DeleteObject(reinterpret_cast<HGDIOBJ>(bitmap));
}

// The items live in the window record, guarded by the window lock like every other field.
LRESULT ListBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT) {
    PAINTSTRUCT paint{};
    BeginPaint(hwnd, &paint);
    PaintListBox(hwnd);
    EndPaint(hwnd, &paint);
    return 0;
  }
  if (!IsListBoxMessage(message)) return DefWindowProcA(hwnd, message, wParam, lParam);
  LRESULT result = 0;
  bool changed = false;
  {
    std::lock_guard<std::recursive_mutex> lock(WindowLock());
    Window* w = Lookup(hwnd);
    if (!w) return LB_ERR;
    const auto index = static_cast<intptr_t>(static_cast<int>(wParam));
    const auto count = static_cast<intptr_t>(w->items.size());
    switch (message) {
      case LB_ADDSTRING:
        if (!lParam) return LB_ERR;
        w->items.emplace_back(reinterpret_cast<const char*>(lParam));
        result = count;
        changed = true;
        break;
      case LB_DELETESTRING:
        if (index < 0 || index >= count) return LB_ERR;
        w->items.erase(w->items.begin() + index);
        if (w->curSel >= count - 1) w->curSel = -1;
        result = count - 1;
        changed = true;
        break;
      case LB_RESETCONTENT:
        w->items.clear();
        w->curSel = -1;
        w->topIndex = 0;
        changed = true;
        break;
      case LB_SETCURSEL:
        changed = true;
        if (index < -1 || index >= count) {
          w->curSel = -1;
          result = LB_ERR;
          break;
        }
        w->curSel = static_cast<int>(index);
        result = index < 0 ? LB_ERR : index;
        break;
      case LB_GETCURSEL:
        return w->curSel < 0 ? LB_ERR : w->curSel;
      case LB_GETTEXTLEN:
        if (index < 0 || index >= count) return LB_ERR;
        return static_cast<LRESULT>(w->items[index].size());
      case LB_GETTEXT:
        if (index < 0 || index >= count || !lParam) return LB_ERR;
        std::memcpy(reinterpret_cast<char*>(lParam), w->items[index].c_str(), w->items[index].size() + 1);
        return static_cast<LRESULT>(w->items[index].size());
      case LB_GETCOUNT:
        return count;
      default:
        return 0;
    }
  }
  // Painted when the window's thread next looks at its queue, once however many lines came meanwhile.
  if (changed) InvalidateRect(hwnd, nullptr, FALSE);
  return result;
}

void RecomputeClient(Window& w) {
  const RECT in = FrameInsets(w.style, w.menu != nullptr && !(w.style & WS_CHILD), w.exStyle);
  w.clientWidth = std::max<LONG>(0, (w.rect.right - w.rect.left) - in.left - in.right);
  w.clientHeight = std::max<LONG>(0, (w.rect.bottom - w.rect.top) - in.top - in.bottom);
  SetHostClientSize(w);
}

/// Sends `message` to a window: directly on its own thread, posted to another (activation never blocks).
void Notify(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  bool own = false;
  {
    std::lock_guard<std::recursive_mutex> lock(WindowLock());
    Window* w = Lookup(hwnd);
    if (!w) return;
    own = IsOwner(*w);
  }
  if (own)
    CallProc(hwnd, message, wParam, lParam);
  else
    PostToWindow(hwnd, message, wParam, lParam);
}

// Removes a window record without calling anything (its thread has ended).
void DropWindow(uintptr_t key) {
  Registry& r = Reg();
  auto it = r.windows.find(key);
  if (it == r.windows.end()) return;
  HWND h = reinterpret_cast<HWND>(key);
  if (it->second->host) DestroyHostWindow(*it->second);
  if (r.active == h) r.active = nullptr;
  if (r.focus == h) r.focus = nullptr;
  r.windows.erase(it);
}

struct IconRecord {
  std::string file;
};

}  // namespace

std::recursive_mutex& WindowLock() { return Reg().lock; }

Window* Lookup(HWND hwnd) {
  auto& windows = Reg().windows;
  auto it = windows.find(reinterpret_cast<uintptr_t>(hwnd));
  return it == windows.end() ? nullptr : it->second.get();
}

HWND HandleOf(Window* w) {
  for (auto& [key, win] : Reg().windows)
    if (win.get() == w) return reinterpret_cast<HWND>(key);
  return nullptr;
}

std::vector<HWND> AllWindows() {
  std::vector<HWND> out;
  for (auto& entry : Reg().windows) out.push_back(reinterpret_cast<HWND>(entry.first));
  return out;
}

RECT FrameInsets(DWORD style, bool menu, DWORD exStyle) {
  RECT r{0, 0, 0, 0};
  int frame = 0;
  if (style & WS_THICKFRAME)
    frame = kThickFrame;
  else if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME))
    frame = kDlgFrame;
  else if (style & WS_BORDER)
    frame = kBorder;
  if (exStyle & WS_EX_CLIENTEDGE) frame += 2;
  r.left = r.top = r.right = r.bottom = frame;
  if ((style & WS_CAPTION) == WS_CAPTION) r.top += kCaption;
  if (menu) r.top += kMenu;
  return r;
}

POINT ClientOrigin(const Window& w) {
  const RECT in = FrameInsets(w.style, w.menu != nullptr && !(w.style & WS_CHILD), w.exStyle);
  return POINT{w.rect.left + in.left, w.rect.top + in.top};
}

void ActivateWindow(HWND hwnd, WORD how) {
  HWND old = nullptr;
  {
    std::lock_guard<std::recursive_mutex> lock(WindowLock());
    Window* w = Lookup(hwnd);
    if (!w || !CanActivate(*w) || Reg().active == hwnd) return;
    old = Reg().active;
    Reg().active = hwnd;
    Reg().focus = hwnd;
  }
  // Sound buffers without global focus follow the active window.
  if (old) platform::SetSoundFocus(old, false);
  platform::SetSoundFocus(hwnd, true);
  if (old) {
    Notify(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), reinterpret_cast<LPARAM>(hwnd));
  } else {
    Notify(hwnd, WM_ACTIVATEAPP, TRUE, 0);
  }
  Notify(hwnd, WM_ACTIVATE, MAKEWPARAM(how, 0), reinterpret_cast<LPARAM>(old));
  Notify(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
}

void DeactivateWindow(HWND hwnd) {
  {
    std::lock_guard<std::recursive_mutex> lock(WindowLock());
    if (!hwnd || Reg().active != hwnd) return;
    Reg().active = nullptr;
    if (Reg().focus == hwnd) Reg().focus = nullptr;
  }
  platform::SetSoundFocus(hwnd, false);
  Notify(hwnd, WM_KILLFOCUS, 0, 0);
  Notify(hwnd, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), 0);
  Notify(hwnd, WM_ACTIVATEAPP, FALSE, 0);
}

std::string IconFile(HICON icon) {
  if (!icon) return "";
  std::lock_guard<std::recursive_mutex> lock(WindowLock());
  return reinterpret_cast<IconRecord*>(icon)->file;
}

/// Called when a thread's queue goes away: its windows die with it, as on Windows, without messages.
void DropWindowsOfThread(const ThreadQueue* queue) {
  std::lock_guard<std::recursive_mutex> lock(WindowLock());
  std::vector<uintptr_t> keys;
  for (auto& [key, win] : Reg().windows)
    if (win->queue.get() == queue) keys.push_back(key);
  for (uintptr_t key : keys) DropWindow(key);
}

}  // namespace platform::user

using namespace platform::user;

// ---- classes ---------------------------------------------------------------------------------------------------

ATOM RegisterClassExA(const WNDCLASSEXA* wc) {
  if (!wc || wc->cbSize != sizeof(WNDCLASSEXA) || !wc->lpszClassName || IsIntResource(wc->lpszClassName) ||
      !*wc->lpszClassName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::lock_guard<std::recursive_mutex> lock(WindowLock());
  auto& classes = Reg().classes;
  const std::string key = Lower(wc->lpszClassName);
  if (classes.count(key)) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  auto info = std::make_shared<ClassInfo>();
  info->wc = *wc;
  info->name = wc->lpszClassName;
  info->menuName = wc->lpszMenuName && !IsIntResource(wc->lpszMenuName) ? wc->lpszMenuName : "";
  info->wc.lpszClassName = nullptr;  // the copies below own the texts
  info->wc.lpszMenuName = nullptr;
  classes[key] = info;
  static std::atomic<ATOM> nextAtom{0xC000};
  return nextAtom++;
}

BOOL UnregisterClassA(LPCSTR className, HINSTANCE instance) {
  if (!className || IsIntResource(className)) return FALSE;
  std::lock_guard<std::recursive_mutex> lock(WindowLock());
  return Reg().classes.erase(Lower(className)) ? TRUE : FALSE;
}

BOOL GetClassInfoExA(HINSTANCE instance, LPCSTR className, WNDCLASSEXA* out) {
  if (!className || IsIntResource(className) || !out) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::recursive_mutex> lock(WindowLock());
  const std::string key = Lower(className);
  std::shared_ptr<ClassInfo> info;
  if (auto it = Reg().classes.find(key); it != Reg().classes.end())
    info = it->second;
  else if (!instance)
    if (auto sys = Reg().systemClasses.find(key); sys != Reg().systemClasses.end()) info = sys->second;
  if (!info) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return FALSE;
  }
  *out = info->wc;
  out->cbSize = sizeof(WNDCLASSEXA);
  out->lpszClassName = info->name.c_str();
  out->lpszMenuName = info->menuName.empty() ? nullptr : info->menuName.c_str();
  return TRUE;
}

// ---- creation and destruction -----------------------------------------------------------------------------------

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR title, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  if (!className || IsIntResource(className)) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return nullptr;
  }
  HWND hwnd = nullptr;
  bool display = false;
  bool systemClass = false;
  {
    std::lock_guard<std::recursive_mutex> lock(WindowLock());
    Registry& r = Reg();
    const std::string key = Lower(className);
    std::shared_ptr<ClassInfo> cls;
    if (auto it = r.classes.find(key); it != r.classes.end())
      cls = it->second;
    else if (auto sys = r.systemClasses.find(key); sys != r.systemClasses.end())
      cls = sys->second;
    if (!cls) {
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    if ((style & WS_CHILD) && !Lookup(parent)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    if (parent && !Lookup(parent)) parent = nullptr;  // an owner that no longer exists
    auto w = std::make_unique<Window>();
    w->cls = cls;
    w->queue = CurrentQueue();
    w->proc = cls->wc.lpfnWndProc;
    w->style = style & ~(WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE);
    w->exStyle = exStyle;
    w->parent = parent;
    w->menu = menu;
    w->instance = instance;
    w->title = title ? title : "";
    w->rect = RECT{Coordinate(x), Coordinate(y), 0, 0};
    w->rect.right = w->rect.left + Extent(width);
    w->rect.bottom = w->rect.top + Extent(height);
    w->extra.assign(static_cast<size_t>(std::max(0, cls->wc.cbWndExtra)), 0);
    const uintptr_t key2 = r.nextHandle;
    r.nextHandle += 2;
    w->imc = reinterpret_cast<HIMC>(key2 | 1);  // every window starts with a context of its own
    RecomputeClient(*w);
    w->handle = reinterpret_cast<HWND>(key2);
    r.windows[key2] = std::move(w);
    hwnd = reinterpret_cast<HWND>(key2);
    display = !(style & WS_CHILD);
    systemClass = cls->system;
  }
  // A system control made as a top-level window (a list box of its own) is shown like any other window, but
  // never opens the display for its thread: the application's first window takes it.
  if (display && !CreateHostWindow(hwnd, !systemClass)) {
    DestroyWindow(hwnd);
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }

  CREATESTRUCTA cs{param, instance, menu, parent, height, width, y, x, static_cast<LONG>(style), title, className,
                   exStyle};
  if (!CallProc(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) ||
      CallProc(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindow(hwnd);
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  HICON icon = nullptr;
  {
    std::lock_guard<std::recursive_mutex> lock(WindowLock());
    if (Window* w = Lookup(hwnd)) icon = w->cls->wc.hIconSm ? w->cls->wc.hIconSm : w->cls->wc.hIcon;
  }
  if (icon) SetHostIcon(hwnd, icon);
  if (style & WS_VISIBLE) ShowWindow(hwnd, SW_SHOW);
  return IsWindow(hwnd) ? hwnd : nullptr;
}

BOOL DestroyWindow(HWND hwnd) {
  std::shared_ptr<ThreadQueue> queue;
  std::vector<HWND> dependants;
  {
    std::lock_guard<std::recursive_mutex> lock(WindowLock());
    Window* w = Lookup(hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    if (!IsOwner(*w)) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    if (w->destroying) return TRUE;
    w->destroying = true;
    queue = w->queue;
    for (auto& [key, other] : Reg().windows)
      if (other->parent == hwnd) dependants.push_back(reinterpret_cast<HWND>(key));
  }
  for (HWND child : dependants) DestroyWindow(child);
  {
    std::lock_guard<std::recursive_mutex> lock(WindowLock());
    if (Window* w = Lookup(hwnd)) w->visible = false;
  }
  DeactivateWindow(hwnd);
  CallProc(hwnd, WM_DESTROY, 0, 0);
  CallProc(hwnd, WM_NCDESTROY, 0, 0);
  {
    std::lock_guard<std::recursive_mutex> lock(WindowLock());
    DropWindow(reinterpret_cast<uintptr_t>(hwnd));
  }
  PurgeMessages(queue, hwnd);
  ReleaseSenders(queue, hwnd);
  return TRUE;
}

BOOL IsWindow(HWND hwnd) {
  std::lock_guard<std::recursive_mutex> lock(WindowLock());
  return Lookup(hwnd) ? TRUE : FALSE;
}

// ---- slots ------------------------------------------------------------------------------------------------------------

LONG_PTR SetWindowLongA(HWND hwnd, int index, LONG_PTR value) {
  bool sync = false;
  LONG_PTR old = 0;
  {
    std::lock_guard<std::recursive_mutex> lock(WindowLock());
    Window* w = Lookup(hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    switch (index) {
      case GWL_WNDPROC:
        old = reinterpret_cast<LONG_PTR>(w->proc);
        w->proc = reinterpret_cast<WNDPROC>(value);
        break;
      case GWL_USERDATA:
        old = w->userData;
        w->userData = value;
        break;
      case GWL_STYLE: {
        old = static_cast<LONG_PTR>(static_cast<LONG>(w->style | (w->visible ? WS_VISIBLE : 0)));
        const DWORD style = static_cast<DWORD>(value);
        w->style = style & ~(WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE);
        w->visible = (style & WS_VISIBLE) != 0;
        sync = true;
        break;
      }
      case GWL_EXSTYLE:
        old = static_cast<LONG_PTR>(static_cast<LONG>(w->exStyle));
        w->exStyle = static_cast<DWORD>(value);
        sync = true;
        break;
      case GWL_ID:
        old = reinterpret_cast<LONG_PTR>(w->menu);
        w->menu = reinterpret_cast<HMENU>(value);
        break;
      default:
        if (index < 0 || static_cast<size_t>(index) + sizeof(LONG_PTR) > w->extra.size()) {
          SetLastError(ERROR_INVALID_PARAMETER);
          return 0;
        }
        std::memcpy(&old, w->extra.data() + index, sizeof old);
        std::memcpy(w->extra.data() + index, &value, sizeof value);
        break;
    }
  }
  if (sync) SyncHostWindow(hwnd);
  return old;
}

LONG_PTR GetWindowLongA(HWND hwnd, int index) {
  std::lock_guard<std::recursive_mutex> lock(WindowLock());
  Window* w = Lookup(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  switch (index) {
    case GWL_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWL_USERDATA: return w->userData;
    case GWL_STYLE:
      return static_cast<LONG>(w->style | (w->visible ? WS_VISIBLE : 0) | (w->iconic ? WS_MINIMIZE : 0) |
                               (w->zoomed ? WS_MAXIMIZE : 0));
    case GWL_EXSTYLE: return static_cast<LONG>(w->exStyle);
    case GWL_ID: return reinterpret_cast<LONG_PTR>(w->menu);
    case GWL_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->instance);
    case GWL_HWNDPARENT: return reinterpret_cast<LONG_PTR>(w->parent);
    default: break;
  }
  if (index < 0 || static_cast<size_t>(index) + sizeof(LONG_PTR) > w->extra.size()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  LONG_PTR value = 0;
  std::memcpy(&value, w->extra.data() + index, sizeof value);
  return value;
}

// ---- geometry and state -------------------------------------------------------------------------------------------------

BOOL ShowWindow(HWND hwnd, int command) {
  bool wasVisible = false;
  bool activate = false;
  bool deactivate = false;
  {
    std::lock_guard<std::recursive_mutex> lock(WindowLock());
    Window* w = Lookup(hwnd);
    if (!w) return FALSE;
    wasVisible = w->visible;
    switch (command) {
      case SW_HIDE:
        w->visible = false;
        deactivate = true;
        break;
      case SW_SHOWNORMAL:
      case SW_RESTORE:
        w->visible = true;
        w->iconic = w->zoomed = false;
        activate = true;
        break;
      case SW_SHOW:
        w->visible = true;
        activate = !w->iconic;
        break;
      case SW_SHOWNOACTIVATE:
        w->visible = true;
        w->iconic = false;
        break;
      case SW_SHOWNA:
        w->visible = true;
        break;
      case SW_MINIMIZE:
      case SW_SHOWMINIMIZED:
      case SW_SHOWMINNOACTIVE:
        w->visible = true;
        w->iconic = true;
        deactivate = true;
        break;
      case SW_SHOWMAXIMIZED:
        w->visible = true;
        w->iconic = false;
        w->zoomed = true;
        activate = true;
        break;
      default:
        return wasVisible ? TRUE : FALSE;
    }
    if (w->visible && !wasVisible) w->needsPaint = true;
  }
  SyncHostWindow(hwnd);
  if (deactivate) DeactivateWindow(hwnd);
  if (activate) ActivateWindow(hwnd, WA_ACTIVE);
  return wasVisible ? TRUE : FALSE;
}

BOOL AnimateWindow(HWND hwnd, DWORD ms, DWORD flags) {
  if (!IsWindow(hwnd)) return FALSE;
  if (flags & AW_HIDE) return ShowWindow(hwnd, SW_HIDE), TRUE;
  ShowWindow(hwnd, (flags & AW_ACTIVATE) ? SW_SHOW : SW_SHOWNA);
  return TRUE;
}

BOOL UpdateWindow(HWND hwnd) {
  bool paint = false;
  {
    std::lock_guard<std::recursive_mutex> lock(WindowLock());
    Window* w = Lookup(hwnd);
    if (!w) return FALSE;
    paint = w->needsPaint && w->visible;
  }
  if (paint) {
    CallProc(hwnd, WM_PAINT, 0, 0);
    ValidateRect(hwnd, nullptr);
  }
  return TRUE;
}

BOOL BringWindowToTop(HWND hwnd) {
  if (!IsWindow(hwnd)) return FALSE;
  RaiseHostWindow(hwnd);
  bool visible = false;
  {
    std::lock_guard<std::recursive_mutex> lock(WindowLock());
    Window* w = Lookup(hwnd);
    visible = w && w->visible && !w->iconic;
  }
  if (visible) ActivateWindow(hwnd, WA_ACTIVE);
  return TRUE;
}

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  {
    std::lock_guard<std::recursive_mutex> lock(WindowLock());
    Window* w = Lookup(hwnd);
    if (!w) return FALSE;
    const LONG width = w->rect.right - w->rect.left;
    const LONG height = w->rect.bottom - w->rect.top;
    if (!(flags & SWP_NOMOVE)) w->rect = RECT{Coordinate(x), Coordinate(y), 0, 0};
    w->rect.right = w->rect.left + ((flags & SWP_NOSIZE) ? width : Extent(cx));
    w->rect.bottom = w->rect.top + ((flags & SWP_NOSIZE) ? height : Extent(cy));
    if (!(flags & SWP_NOZORDER)) {
      if (insertAfter == HWND_TOPMOST) w->exStyle |= WS_EX_TOPMOST;
      if (insertAfter == HWND_NOTOPMOST) w->exStyle &= ~WS_EX_TOPMOST;
    }
    RecomputeClient(*w);
  }
  if (flags & SWP_SHOWWINDOW) ShowWindow(hwnd, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
  if (flags & SWP_HIDEWINDOW) ShowWindow(hwnd, SW_HIDE);
  SyncHostWindow(hwnd);
  return TRUE;
}

BOOL GetClientRect(HWND hwnd, RECT* rect) {
  std::lock_guard<std::recursive_mutex> lock(WindowLock());
  Window* w = Lookup(hwnd);
  if (!w || !rect) return FALSE;
  *rect = RECT{0, 0, w->clientWidth, w->clientHeight};
  return TRUE;
}

BOOL GetWindowRect(HWND hwnd, RECT* rect) {
  std::lock_guard<std::recursive_mutex> lock(WindowLock());
  Window* w = Lookup(hwnd);
  if (!w || !rect) return FALSE;
  *rect = w->rect;
  return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* point) {
  std::lock_guard<std::recursive_mutex> lock(WindowLock());
  Window* w = Lookup(hwnd);
  if (!w || !point) return FALSE;
  const POINT o = ClientOrigin(*w);
  point->x -= o.x;
  point->y -= o.y;
  return TRUE;
}

BOOL ClientToScreen(HWND hwnd, POINT* point) {
  std::lock_guard<std::recursive_mutex> lock(WindowLock());
  Window* w = Lookup(hwnd);
  if (!w || !point) return FALSE;
  const POINT o = ClientOrigin(*w);
  point->x += o.x;
  point->y += o.y;
  return TRUE;
}

BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD exStyle) {
  if (!rect) return FALSE;
  const RECT in = FrameInsets(style, menu != FALSE, exStyle);
  rect->left = Coordinate(int64_t{rect->left} - in.left);
  rect->top = Coordinate(int64_t{rect->top} - in.top);
  rect->right = Coordinate(int64_t{rect->right} + in.right);
  rect->bottom = Coordinate(int64_t{rect->bottom} + in.bottom);
  return TRUE;
}

BOOL SetWindowTextA(HWND hwnd, LPCSTR text) {
  {
    std::lock_guard<std::recursive_mutex> lock(WindowLock());
    Window* w = Lookup(hwnd);
    if (!w) return FALSE;
    w->title = text ? text : "";
  }
  SyncHostWindow(hwnd);
  return TRUE;
}

int GetWindowTextA(HWND hwnd, LPSTR buffer, int size) {
  if (!buffer || size <= 0) return 0;
  buffer[0] = '\0';
  std::lock_guard<std::recursive_mutex> lock(WindowLock());
  Window* w = Lookup(hwnd);
  if (!w) return 0;
  const size_t n = std::min(w->title.size(), static_cast<size_t>(size - 1));
  std::memcpy(buffer, w->title.data(), n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

BOOL IsIconic(HWND hwnd) {
  std::lock_guard<std::recursive_mutex> lock(WindowLock());
  Window* w = Lookup(hwnd);
  return w && w->iconic ? TRUE : FALSE;
}

BOOL IsZoomed(HWND hwnd) {
  std::lock_guard<std::recursive_mutex> lock(WindowLock());
  Window* w = Lookup(hwnd);
  return w && w->zoomed ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hwnd) {
  std::lock_guard<std::recursive_mutex> lock(WindowLock());
  Window* w = Lookup(hwnd);
  return w && w->visible ? TRUE : FALSE;
}

HWND GetActiveWindow() {
  std::lock_guard<std::recursive_mutex> lock(WindowLock());
  Window* w = Lookup(Reg().active);
  return w && IsOwner(*w) ? Reg().active : nullptr;
}

HWND SetActiveWindow(HWND hwnd) {
  HWND previous = GetActiveWindow();
  {
    std::lock_guard<std::recursive_mutex> lock(WindowLock());
    Window* w = Lookup(hwnd);
    if (!w || !IsOwner(*w)) return nullptr;
  }
  ActivateWindow(hwnd, WA_ACTIVE);
  return previous;
}

HWND SetFocus(HWND hwnd) {
  HWND previous = GetFocus();
  HWND top = hwnd;
  {
    std::lock_guard<std::recursive_mutex> lock(WindowLock());
    Window* w = Lookup(hwnd);
    if (!w || !IsOwner(*w)) return nullptr;
    while (w && (w->style & WS_CHILD) && Lookup(w->parent)) {
      top = w->parent;
      w = Lookup(top);
    }
  }
  ActivateWindow(top, WA_ACTIVE);
  std::lock_guard<std::recursive_mutex> lock(WindowLock());
  Reg().focus = hwnd;
  return previous;
}

HWND GetFocus() {
  std::lock_guard<std::recursive_mutex> lock(WindowLock());
  Window* w = Lookup(Reg().focus);
  return w && IsOwner(*w) ? Reg().focus : nullptr;
}

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
  std::shared_ptr<ThreadQueue> queue;
  {
    std::lock_guard<std::recursive_mutex> lock(WindowLock());
    Window* w = Lookup(hwnd);
    if (!w) return FALSE;
    w->needsPaint = true;
    queue = w->queue;
  }
  queue->cv.notify_all();
  return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT* rect) {
  std::lock_guard<std::recursive_mutex> lock(WindowLock());
  Window* w = Lookup(hwnd);
  if (!w) return FALSE;
  w->needsPaint = false;
  return TRUE;
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint) {
  if (!paint || !ValidateRect(hwnd, nullptr)) return nullptr;
  // A real window context, so that painting code may select into it and fill with it; EndPaint releases it.
  HDC dc = GetDC(hwnd);
  paint->hdc = dc;
  paint->fErase = FALSE;
  GetClientRect(hwnd, &paint->rcPaint);
  return dc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint) {
  if (paint && paint->hdc) ReleaseDC(hwnd, paint->hdc);
  return IsWindow(hwnd);
}

int GetSystemMetrics(int index) {
  int width = 0, height = 0, bits = 0;
  switch (index) {
    case SM_CXSCREEN:
    case SM_CYSCREEN:
      if (!GetChangedMode(width, height, bits)) DesktopSize(width, height);
      return index == SM_CXSCREEN ? width : height;
    case SM_CYCAPTION: return kCaption;
    case SM_CXBORDER:
    case SM_CYBORDER: return kBorder;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return kDlgFrame;
    case SM_CXFRAME:
    case SM_CYFRAME: return kThickFrame;
    case SM_CYMENU: return kMenu;
    case SM_SWAPBUTTON: return ButtonsSwapped() ? 1 : 0;
    default: return 0;
  }
}

// ---- menus --------------------------------------------------------------------------------------------------------------

namespace {
struct SystemMenuTag {};
SystemMenuTag g_systemMenu;
}  // namespace

HMENU LoadMenuA(HINSTANCE instance, LPCSTR name) { return nullptr; }
BOOL SetMenu(HWND hwnd, HMENU menu) { return IsWindow(hwnd); }
HMENU GetMenu(HWND hwnd) { return nullptr; }
BOOL DestroyMenu(HMENU menu) { return menu ? TRUE : FALSE; }
HMENU GetSystemMenu(HWND hwnd, BOOL revert) {
  return IsWindow(hwnd) && !revert ? reinterpret_cast<HMENU>(&g_systemMenu) : nullptr;
}
BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) { return menu ? TRUE : FALSE; }

// ---- icons and cursors --------------------------------------------------------------------------------------------------

namespace {

std::string ProgramFolder() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  std::string p(path, static_cast<size_t>(n));
  const size_t slash = p.rfind('/');
  return slash == std::string::npos ? "." : p.substr(0, slash);
}

bool SafeResourceName(const std::string& name) {
  if (name.empty() || name.size() > 64) return false;
  for (char c : name)  // a resource name, never a path
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-'))
      return false;
  return true;
}

}  // namespace

HICON LoadIconA(HINSTANCE instance, LPCSTR name) {
  static IconRecord stockApplication{""}, stockLogo{""};
  static std::map<std::string, std::unique_ptr<IconRecord>>* loaded = new std::map<std::string, std::unique_ptr<IconRecord>>;
  if (!name) return nullptr;
  if (IsIntResource(name)) {
    if (instance) return nullptr;  // no numbered resources in the program
    if (name == IDI_APPLICATION) return reinterpret_cast<HICON>(&stockApplication);
    if (name == IDI_WINLOGO) return reinterpret_cast<HICON>(&stockLogo);
    return nullptr;
  }
  const std::string resource = name;
  if (!SafeResourceName(resource)) return nullptr;
  std::lock_guard<std::recursive_mutex> lock(WindowLock());
  if (auto it = loaded->find(resource); it != loaded->end()) return reinterpret_cast<HICON>(it->second.get());
  const std::string file = ProgramFolder() + "/" + resource + ".bmp";
  if (access(file.c_str(), R_OK) != 0) return nullptr;
  auto record = std::make_unique<IconRecord>(IconRecord{file});
  HICON icon = reinterpret_cast<HICON>(record.get());
  (*loaded)[resource] = std::move(record);
  return icon;
}

namespace {
struct CursorTag {};
CursorTag g_arrow;
std::atomic<HCURSOR> g_cursor{nullptr};
std::atomic<int> g_cursorCount{0};
}  // namespace

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name) {
  if (!instance && name == IDC_ARROW) return reinterpret_cast<HCURSOR>(&g_arrow);
  return nullptr;
}

HCURSOR SetCursor(HCURSOR cursor) { return g_cursor.exchange(cursor); }

int ShowCursor(BOOL show) {
  const int count = show ? ++g_cursorCount : --g_cursorCount;
  platform::user::SetPointerVisible(count >= 0);
  return count;
}

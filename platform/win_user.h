#pragma once
// Windows, window classes, message queues and the window-management calls the engine makes.
//
// Model kept from Windows on purpose, because the application frame depends on it:
// - a window belongs to the thread that created it; only that thread receives its messages, and only that
//   thread may destroy it;
// - every thread has its own message queue, created on first use; PostMessageA to a null window posts to
//   the calling thread's queue;
// - SendMessageA to a window of the calling thread calls its procedure at once; to a window of another
//   thread it waits until that thread next looks at its queue (PeekMessageA / GetMessageA);
// - display events (platform/backend/backend.h) are read only on the one thread that created the first
//   real window, and turned into WM_ messages in its queue. Windows made without a display (no X server,
//   ENGINE_VIDEO=none) and child windows are virtual: they have every property, receive posted and sent
//   messages, and show nothing (the null display keeps what is presented to them in memory). A top-level
//   window of another thread is kept the same way and shown by the display thread as well (backend.h);
//   a system control made as a top-level window ("LISTBOX") never opens the display itself.
// - a top-level "LISTBOX" paints its rows with GDI text (black on white, the selection white on blue),
//   scrolled so that the selection is whole in view, and presents the picture like a Direct3D frame.
//
// Pointer-holding window slots (GWL_WNDPROC, GWL_USERDATA) are pointer-wide here, as the ...LongPtr
// forms are on 64-bit Windows; every other number keeps its 32-bit Windows width.

#include <functional>

#include "platform/win_types.h"

// ---- handles --------------------------------------------------------------------------------------------

struct HICON__; using HICON = HICON__*;      // an icon picture; null when it could not be loaded
using HCURSOR = HICON;                        // cursors are icons, as on Windows
struct HMENU__; using HMENU = HMENU__*;      // menus exist only as handles here (see LoadMenuA)
struct HBRUSH__; using HBRUSH = HBRUSH__*;   // a GDI brush (the class background)
struct HIMC__; using HIMC = HIMC__*;         // an input method context
using LONG_PTR = intptr_t;
using ATOM = WORD;

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);

constexpr WORD LOWORD(uintptr_t v) { return static_cast<WORD>(v & 0xFFFF); }
constexpr WORD HIWORD(uintptr_t v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
/// Packs two 16-bit values as a message parameter (coordinates are signed shorts in each half).
constexpr LPARAM MAKELPARAM(int lo, int hi) {
  return static_cast<LPARAM>(static_cast<DWORD>(static_cast<WORD>(lo)) |
                             (static_cast<DWORD>(static_cast<WORD>(hi)) << 16));
}
constexpr WPARAM MAKEWPARAM(int lo, int hi) { return static_cast<WPARAM>(static_cast<DWORD>(MAKELPARAM(lo, hi))); }
/// Integer resource identifiers (IDI_..., IDC_...) travel in a name pointer.
inline LPCSTR MAKEINTRESOURCEA(WORD id) { return reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(id)); }

// ---- window classes -----------------------------------------------------------------------------------

/// The class description of RegisterClassExA. cbSize must be sizeof(WNDCLASSEXA) (48 on 32-bit Windows,
/// larger here because of pointer widths); the menu name is ignored (menus have no resources here).
struct WNDCLASSEXA {
  UINT cbSize;
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCSTR lpszMenuName;
  LPCSTR lpszClassName;
  HICON hIconSm;
};

/// Registers an application class. Class names compare without regard to case, as on Windows. Fails
/// (0, ERROR_CLASS_ALREADY_EXISTS) when an application class of that name exists; a system class of the
/// same name does not stop it (the application's class is then found first).
ATOM RegisterClassExA(const WNDCLASSEXA* wc);
BOOL UnregisterClassA(LPCSTR className, HINSTANCE instance);
/// Application classes are found with any instance; the system control classes ("BUTTON", "COMBOBOX",
/// "EDIT", "LISTBOX", "MDICLIENT", "SCROLLBAR", "STATIC") only with a null instance, as documented.
BOOL GetClassInfoExA(HINSTANCE instance, LPCSTR className, WNDCLASSEXA* out);

constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;
constexpr DWORD ERROR_CLASS_ALREADY_EXISTS = 1410;
constexpr DWORD ERROR_CANNOT_FIND_WND_CLASS = 1407;

// ---- window styles --------------------------------------------------------------------------------------

constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_MINIMIZE = 0x20000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_DISABLED = 0x08000000;
constexpr DWORD WS_MAXIMIZE = 0x01000000;
constexpr DWORD WS_CAPTION = 0x00C00000;  // WS_BORDER | WS_DLGFRAME
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_DLGFRAME = 0x00400000;
constexpr DWORD WS_VSCROLL = 0x00200000;
constexpr DWORD WS_HSCROLL = 0x00100000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
constexpr DWORD WS_OVERLAPPEDWINDOW =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
constexpr DWORD WS_EX_DLGMODALFRAME = 0x00000001;
constexpr DWORD WS_EX_TOPMOST = 0x00000008;
constexpr DWORD WS_EX_CLIENTEDGE = 0x00000200;
constexpr DWORD LBS_NOINTEGRALHEIGHT = 0x0100;

// ---- creation and destruction ------------------------------------------------------------------------------

/// What WM_NCCREATE and WM_CREATE carry in lParam.
struct CREATESTRUCTA {
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int cy;
  int cx;
  int y;
  int x;
  LONG style;
  LPCSTR lpszName;
  LPCSTR lpszClass;
  DWORD dwExStyle;
};

/// x, y, width and height give the outer rectangle (CW_USEDEFAULT is not supported). The window's procedure
/// receives WM_NCCREATE (FALSE cancels) and WM_CREATE (-1 cancels) before this returns. WS_VISIBLE in the
/// style shows (and activates) it at once. For a child window `menu` is its identifier.
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR title, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
/// Only the owning thread may destroy a window (others get FALSE, ERROR_ACCESS_DENIED). Owned and child
/// windows go first; the procedure receives WM_DESTROY and then WM_NCDESTROY; messages still queued for
/// the window are dropped.
BOOL DestroyWindow(HWND hwnd);
/// False for null, destroyed or never-created handles (a stale handle never reaches freed memory).
BOOL IsWindow(HWND hwnd);

// ---- window slots ----------------------------------------------------------------------------------------------

constexpr int GWL_WNDPROC = -4;
constexpr int GWL_HINSTANCE = -6;
constexpr int GWL_HWNDPARENT = -8;
constexpr int GWL_ID = -12;
constexpr int GWL_STYLE = -16;
constexpr int GWL_EXSTYLE = -20;
constexpr int GWL_USERDATA = -21;
/// Returns the previous value. GWL_WNDPROC subclasses the window (CallWindowProcA reaches the old one);
/// a changed GWL_STYLE takes effect on the frame with SetWindowPos(SWP_FRAMECHANGED), as on Windows.
/// Non-negative indexes address the class's cbWndExtra bytes (a LONG_PTR at that byte offset).
LONG_PTR SetWindowLongA(HWND hwnd, int index, LONG_PTR value);
LONG_PTR GetWindowLongA(HWND hwnd, int index);

// ---- messages -------------------------------------------------------------------------------------------------

struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
};
using LPMSG = MSG*;

constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_ACTIVATE = 0x0006;  // LOWORD(wParam): WA_INACTIVE, WA_ACTIVE or WA_CLICKACTIVE
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_ERASEBKGND = 0x0014;
constexpr UINT WM_SHOWWINDOW = 0x0018;
constexpr UINT WM_ACTIVATEAPP = 0x001C;  // wParam: TRUE when the application becomes active
constexpr UINT WM_NCCREATE = 0x0081;
constexpr UINT WM_NCDESTROY = 0x0082;
constexpr UINT WM_NCLBUTTONUP = 0x00A2;
constexpr UINT WM_NCRBUTTONUP = 0x00A5;
constexpr UINT WM_NCMBUTTONUP = 0x00A8;
constexpr UINT WM_KEYDOWN = 0x0100;  // wParam: virtual-key code; lParam: repeat, scan code, flags
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_SYSKEYDOWN = 0x0104;  // a key pressed while Alt is down, and F10
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_SYSCOMMAND = 0x0112;  // wParam & 0xFFF0: one of the SC_ codes below
constexpr UINT WM_MOUSEMOVE = 0x0200;   // lParam: client x (low word) and y (high word) as signed shorts
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT WM_MBUTTONUP = 0x0208;
constexpr UINT WM_MOUSEWHEEL = 0x020A;  // signed HIWORD(wParam): WHEEL_DELTA a notch, positive away from the user;
                                        // lParam: screen coordinates
constexpr UINT WM_USER = 0x0400;
constexpr int WHEEL_DELTA = 120;

constexpr WORD WA_INACTIVE = 0;
constexpr WORD WA_ACTIVE = 1;
constexpr WORD WA_CLICKACTIVE = 2;

constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_RBUTTON = 0x0002;
constexpr WPARAM MK_SHIFT = 0x0004;
constexpr WPARAM MK_CONTROL = 0x0008;
constexpr WPARAM MK_MBUTTON = 0x0010;

constexpr WPARAM SC_SIZE = 0xF000;
constexpr WPARAM SC_MOVE = 0xF010;
constexpr WPARAM SC_MINIMIZE = 0xF020;
constexpr WPARAM SC_MAXIMIZE = 0xF030;
constexpr WPARAM SC_CLOSE = 0xF060;
constexpr WPARAM SC_KEYMENU = 0xF100;
constexpr WPARAM SC_RESTORE = 0xF120;

constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;
constexpr UINT PM_NOYIELD = 0x0002;

/// Looks at the calling thread's queue without waiting. Messages sent from other threads are handled
/// first (inside this call); then posted and input messages in order, then WM_QUIT once PostQuitMessage
/// was called, then WM_PAINT for a window with an invalid area (WM_PAINT stays until the area is
/// validated: BeginPaint, ValidateRect or DefWindowProcA). hwnd null: every message of the thread;
/// (HWND)-1: thread messages only; otherwise that window's. min = max = 0 takes every message number.
/// On the display thread this also reads the pending display events first.
BOOL PeekMessageA(LPMSG msg, HWND hwnd, UINT msgMin, UINT msgMax, UINT removeFlags);
/// Waits for a message; 0 for WM_QUIT, -1 for a bad window filter, otherwise nonzero.
BOOL GetMessageA(LPMSG msg, HWND hwnd, UINT msgMin, UINT msgMax);
/// No character messages are made here (nothing reads WM_CHAR); TRUE for key messages, FALSE otherwise.
BOOL TranslateMessage(const MSG* msg);
/// Calls the procedure of msg->hwnd (GWL_WNDPROC); 0 for a null or dead window (WM_QUIT and thread
/// messages are "dispatched" to nobody).
LRESULT DispatchMessageA(const MSG* msg);
/// hwnd null: the calling thread's own queue. FALSE (ERROR_INVALID_WINDOW_HANDLE) for a dead window.
BOOL PostMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
/// Same thread: the procedure at once. Other thread: waits until the owner has handled it; 0 when the window
/// or its thread goes away first. While it waits the caller handles messages sent to its own windows.
LRESULT SendMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
/// Marks the calling thread's queue: WM_QUIT (wParam = code) is returned once posted messages are gone.
void PostQuitMessage(int exitCode);
LRESULT DefWindowProcA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
/// Calls `proc` (a previous GWL_WNDPROC); 0 when it is null.
LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// ---- list box messages (the one system control the engine uses: the debug window) --------------------------------

constexpr UINT LB_ADDSTRING = 0x0180;     // lParam: text; returns the index, or LB_ERR
constexpr UINT LB_DELETESTRING = 0x0182;  // wParam: index; returns the count left, or LB_ERR
constexpr UINT LB_RESETCONTENT = 0x0184;
constexpr UINT LB_SETCURSEL = 0x0186;  // wParam: index, or -1 for none
constexpr UINT LB_GETCURSEL = 0x0188;
constexpr UINT LB_GETTEXT = 0x0189;     // wParam: index, lParam: buffer of LB_GETTEXTLEN + 1 bytes
constexpr UINT LB_GETTEXTLEN = 0x018A;
constexpr UINT LB_GETCOUNT = 0x018B;
constexpr LRESULT LB_ERR = -1;

// ---- geometry and state -----------------------------------------------------------------------------------------

constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_MAXIMIZE = 3;
constexpr int SW_SHOWNOACTIVATE = 4;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_SHOWMINNOACTIVE = 7;
constexpr int SW_SHOWNA = 8;
constexpr int SW_RESTORE = 9;
/// Returns whether the window was visible before. SW_SHOW and SW_SHOWNORMAL activate a top-level window;
/// the NOACTIVATE/NA forms do not; minimising deactivates. Maximising only sets the zoomed state (the
/// game window goes full screen through the engine instead of growing).
BOOL ShowWindow(HWND hwnd, int command);
/// AW_HIDE hides; anything else shows (activating with AW_ACTIVATE). The blend itself is not drawn.
BOOL AnimateWindow(HWND hwnd, DWORD ms, DWORD flags);
constexpr DWORD AW_HIDE = 0x00010000;
constexpr DWORD AW_ACTIVATE = 0x00020000;
constexpr DWORD AW_BLEND = 0x00080000;
/// Sends WM_PAINT at once when the window has an invalid area.
BOOL UpdateWindow(HWND hwnd);
BOOL BringWindowToTop(HWND hwnd);

inline HWND const HWND_TOP = nullptr;
inline HWND const HWND_BOTTOM = reinterpret_cast<HWND>(static_cast<intptr_t>(1));
inline HWND const HWND_TOPMOST = reinterpret_cast<HWND>(static_cast<intptr_t>(-1));
inline HWND const HWND_NOTOPMOST = reinterpret_cast<HWND>(static_cast<intptr_t>(-2));
constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOACTIVATE = 0x0010;
constexpr UINT SWP_FRAMECHANGED = 0x0020;
constexpr UINT SWP_SHOWWINDOW = 0x0040;
constexpr UINT SWP_HIDEWINDOW = 0x0080;
/// x, y, cx, cy give the outer rectangle; the client size follows from the current style (so a style change
/// shows in the client size after SWP_FRAMECHANGED). HWND_TOPMOST / HWND_NOTOPMOST set or clear WS_EX_TOPMOST.
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
/// The client rectangle is (0, 0, client width, client height). While the display mode is changed the
/// window keeps reporting its own size, whatever the screen is scaled to.
BOOL GetClientRect(HWND hwnd, RECT* rect);
BOOL GetWindowRect(HWND hwnd, RECT* rect);
BOOL ScreenToClient(HWND hwnd, POINT* point);
BOOL ClientToScreen(HWND hwnd, POINT* point);
/// Grows a client rectangle into the outer rectangle of a window with that style: a fixed frame of
/// SM_CXDLGFRAME for WS_DLGFRAME, SM_CXFRAME for WS_THICKFRAME, SM_CXBORDER for WS_BORDER alone, the caption
/// (SM_CYCAPTION) for WS_CAPTION, a menu bar (SM_CYMENU) when `menu`, and 2 for WS_EX_CLIENTEDGE.
BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD exStyle);
/// The title is Shift-JIS; it reaches the display as UTF-8. GetWindowTextA copies at most size - 1 bytes
/// and returns the length copied (0 and an empty string for a dead window).
BOOL SetWindowTextA(HWND hwnd, LPCSTR text);
int GetWindowTextA(HWND hwnd, LPSTR buffer, int size);
BOOL IsIconic(HWND hwnd);
BOOL IsZoomed(HWND hwnd);
BOOL IsWindowVisible(HWND hwnd);
/// The active top-level window when it belongs to the calling thread, else null.
HWND GetActiveWindow();
/// Activates a top-level window of the calling thread; WM_ACTIVATE (and WM_ACTIVATEAPP when activation
/// enters or leaves this program) are sent to the windows concerned. Returns the previously active window.
HWND SetActiveWindow(HWND hwnd);
/// Gives the keyboard focus to a window of the calling thread, activating its top-level window.
HWND SetFocus(HWND hwnd);
HWND GetFocus();
/// Marks the whole client area invalid (the rectangle is ignored); WM_PAINT follows when the queue is empty.
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
BOOL ValidateRect(HWND hwnd, const RECT* rect);

constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CYCAPTION = 4;
constexpr int SM_CXBORDER = 5;
constexpr int SM_CYBORDER = 6;
constexpr int SM_CXDLGFRAME = 7;
constexpr int SM_CYDLGFRAME = 8;
constexpr int SM_CYMENU = 15;
constexpr int SM_SWAPBUTTON = 23;
constexpr int SM_CXFRAME = 32;
constexpr int SM_CYFRAME = 33;
/// SM_CXSCREEN / SM_CYSCREEN: the changed display mode while one is set (ChangeDisplaySettingsA), else the
/// desktop (1920 x 1080 without a display). SM_SWAPBUTTON: nonzero when the environment variable
/// ENGINE_SWAP_BUTTONS is nonzero (or a test says so, platform/testing/hooks.h). Unknown indexes give 0.
int GetSystemMetrics(int index);

// ---- menus: the engine only uses them cosmetically; no menu resources exist here ----------------------------------

/// Always null (no menu resources); the engine then forgets the menu name.
HMENU LoadMenuA(HINSTANCE instance, LPCSTR name);
/// Accepted for a live window; the menu is not kept and takes no room in the frame.
BOOL SetMenu(HWND hwnd, HMENU menu);
/// Always null: no window keeps a menu.
HMENU GetMenu(HWND hwnd);
/// TRUE for any non-null handle (nothing is owned).
BOOL DestroyMenu(HMENU menu);
/// A handle that accepts DeleteMenu and nothing else.
HMENU GetSystemMenu(HWND hwnd, BOOL revert);
constexpr UINT MF_BYCOMMAND = 0x0000;
/// TRUE for a non-null menu; the system menu has no items to remove.
BOOL DeleteMenu(HMENU menu, UINT position, UINT flags);

// ---- icons and cursors -------------------------------------------------------------------------------------------------

inline LPCSTR const IDI_APPLICATION = MAKEINTRESOURCEA(32512);
inline LPCSTR const IDI_WINLOGO = MAKEINTRESOURCEA(32517);
inline LPCSTR const IDC_ARROW = MAKEINTRESOURCEA(32512);
/// With a null instance: the stock icons (IDI_...). With the program's instance and a name: the picture
/// "<name>.bmp" in the program's folder ("ICO_00" ships with the program); null when there is none.
HICON LoadIconA(HINSTANCE instance, LPCSTR name);
/// Stock cursors only (IDC_ARROW); the system's own pointer is shown.
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name);
HCURSOR SetCursor(HCURSOR cursor);
/// Display counter as on Windows: the pointer is shown while it is 0 or more. Returns the new count.
int ShowCursor(BOOL show);
/// The cursor in screen coordinates: where the last pointer event put it (or SetCursorPos).
BOOL GetCursorPos(POINT* point);
BOOL SetCursorPos(int x, int y);

// ---- message boxes ------------------------------------------------------------------------------------------------------

constexpr UINT MB_OK = 0x0;
constexpr UINT MB_OKCANCEL = 0x1;
constexpr UINT MB_ABORTRETRYIGNORE = 0x2;
constexpr UINT MB_YESNOCANCEL = 0x3;
constexpr UINT MB_YESNO = 0x4;
constexpr UINT MB_RETRYCANCEL = 0x5;
constexpr UINT MB_ICONERROR = 0x10;
constexpr UINT MB_ICONQUESTION = 0x20;
constexpr UINT MB_ICONWARNING = 0x30;
constexpr UINT MB_ICONINFORMATION = 0x40;
constexpr UINT MB_DEFBUTTON2 = 0x100;
constexpr UINT MB_SYSTEMMODAL = 0x1000;
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
/// Text and caption are Shift-JIS. With a display: a modal box; input that reached the owner window while
/// it was open is dropped, as a disabled owner would on Windows. Without one: the box is written to
/// standard error and answered by the environment variable ENGINE_MESSAGEBOX_ANSWER ("yes", "no", "ok",
/// "cancel", "abort", "retry", "ignore" or the number), else by its default button.
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

// ---- display modes ---------------------------------------------------------------------------------------------------

/// The part of a display mode the engine sets; dmSize must be sizeof(DEVMODEA).
struct DEVMODEA {
  WORD dmSize;
  DWORD dmFields;
  DWORD dmBitsPerPel;
  DWORD dmPelsWidth;
  DWORD dmPelsHeight;
  DWORD dmDisplayFrequency;
};
constexpr DWORD DM_BITSPERPEL = 0x00040000;
constexpr DWORD DM_PELSWIDTH = 0x00080000;
constexpr DWORD DM_PELSHEIGHT = 0x00100000;
constexpr DWORD DM_DISPLAYFREQUENCY = 0x00400000;
constexpr DWORD CDS_FULLSCREEN = 0x00000004;
constexpr DWORD CDS_TEST = 0x00000002;
constexpr LONG DISP_CHANGE_SUCCESSFUL = 0;
constexpr LONG DISP_CHANGE_FAILED = -1;
constexpr LONG DISP_CHANGE_BADMODE = -2;
/// The largest width or height of a display mode (the screen is scaled to the mode, so this only bounds it).
inline constexpr int kMaxDisplayModeSide = 8192;
/// Modes of 16 or 32 bits per pixel and a size up to kMaxDisplayModeSide a side are supported (the screen is scaled to
/// them); a refresh rate, when given, must be the profile's. CDS_TEST only answers. A set mode is reported by
/// GetSystemMetrics and GetDeviceCaps, and a visible window covering it fills the screen. A null mode
/// returns to the desktop. Failure injection point "ChangeDisplaySettings".
LONG ChangeDisplaySettingsA(DEVMODEA* mode, DWORD flags);

// ---- input method -----------------------------------------------------------------------------------------------------

/// Associates `context` with the window and returns the previous one. A null context switches text input
/// off while that window is active (key presses then reach the game as keys only).
HIMC ImmAssociateContext(HWND hwnd, HIMC context);

// ---- painting (the part of GDI the window frame needs) ------------------------------------------------------------

struct HDC__; using HDC = HDC__*;
struct HGDIOBJ__; using HGDIOBJ = HGDIOBJ__*;
struct PAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
};
/// Validates the window's area and hands out a window device context (as GetDC's) in paint->hdc; null for a
/// null `paint` or a dead window. EndPaint releases that context, so every BeginPaint needs its EndPaint.
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint);
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint);

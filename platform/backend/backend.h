#pragma once
// The backend interface: everything the Windows-API layer of platform/ needs from the system below it.
//
// Porting guide
// -------------
// platform/ is two layers. The Windows-API layer (kernel objects, the window manager and its messages, GDI,
// the Direct3D/DirectSound objects, the profile) is written once, against this header. A backend supplies a
// display (windows on a screen, their input events, presentation of frames, message boxes) and an audio
// output. There are two:
//
//   platform/sdl/    a real display, input and sound through SDL2;
//   platform/null/   headless: windows that exist only in memory, frames kept in memory, an audio output that
//                    mixes as far as the clock has run, message boxes answered from a setting.
//
// To bring the engine to another system, add a folder beside them that implements the classes below, and
// choose it in platform/select/select.cpp, the only file that names a backend. The API layer includes this
// header only, never a backend's own headers; a backend includes this header and the API layer's public
// headers listed below and nothing of the API layer's internals.
//
// Not behind this interface: what is the same wherever POSIX and the C++ library exist (kernel objects, files,
// time, the software rasteriser behind Direct3D, the mixer behind DirectSound, GDI text over FreeType and
// fontconfig, the DirectShow filter graph over FFmpeg in platform/dshow/, a library of its own that plays its
// sound through DirectSound). A port to a system without them replaces those sources of the API layer as well.
//
// Threads. A display belongs to the thread that opened it (the application thread, which also draws). The
// API layer calls a Display and its HostWindows only from that thread, except where a call says otherwise;
// a backend may rely on it. The null display is the exception: it serves any thread at once.
//
// Windows of other threads (the debug window's list box has a thread of its own) are served by the display
// thread: such a window lives on the null display, and its frames go through a relay that keeps the newest
// one. Each time the display thread pumps its events it makes a screen window for every such window it does
// not host yet, applies what changed of their states and shows their newest frames; the screen window's
// events reach the owning thread as posted messages. Nothing in this waits for the other thread, so a window
// thread that waits for the display thread (a sent message) or the reverse cannot deadlock; the price is
// that such a window shows its frames at the display thread's pace. A system control made as a top-level
// window never opens the display itself (the application's first window does), and these windows do not
// keep the display open: when it closes they go back to memory only. The API layer
// closes a display (destroys the object) on its owning thread when its last window goes (a message box on a
// thread without windows opens one for the box alone), or at the latest when that thread ends, before the
// thread is reported finished to whoever waits for it: a backend's shutdown never races the end of the
// process. Another thread may open a display after that.
//
// Locks. The API layer may hold its window lock while it calls a HostWindow or the headless display, and
// its display lock while it opens, closes or queries (the "any thread" calls) a display; a backend therefore
// takes no lock of the API layer and calls back into it only through the EventSink, and only from
// PumpEvents, where the API layer holds nothing.
//
// The seam (every header a port reads):
//   platform/backend/backend.h     this interface and the selection calls
//   platform/select/select.cpp     the selection point: the one source that names the backends
//   platform/present_target.h      PresentFrame and PresentTarget: how Direct3D hands a frame to a window
//   platform/win_user.h            HWND, the message-box answers (IDOK ...) and WHEEL_DELTA
//   platform/win_input.h           the virtual-key codes key events carry (VK_*)
//   platform/win_time.h            timeGetTime, the clock an output without a thread of its own follows
//   platform/sdl/sdl_backend.h     the SDL backend's entry points (for the selection point only)
//   platform/null/null_backend.h   the null backend's entry points (for the selection point and its tests)

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/present_target.h"
#include "platform/win_input.h"
#include "platform/win_user.h"

namespace platform::backend {

// ---- display ----------------------------------------------------------------------------------------------------

/// What the window layer wants a host window to show. Sizes are the client area (at least 1 x 1).
struct WindowState {
  std::string title;         // UTF-8
  int x = 0, y = 0;          // client origin in screen coordinates
  int width = 1, height = 1; // client size
  bool caption = false;      // a title bar and frame; borderless otherwise
  bool resizable = false;    // the user may resize it (sizes then come back as Resized events)
  bool topmost = false;
  bool visible = false;
  bool iconic = false;       // minimised
  bool fullscreen = false;   // covers the screen; the client area is scaled to it and keeps its own size
  bool activate = true;      // takes the focus when shown (false: a window the engine never activates)
};

/// One window on a display, behind one top-level window of the API layer. Destroying the object removes the
/// window from the screen; the API layer unregisters Presenter() first.
class HostWindow {
 public:
  virtual ~HostWindow() = default;
  /// Brings the window to the state (only what differs needs to change).
  virtual void Apply(const WindowState& state) = 0;
  /// Puts the window in front of the others.
  virtual void Raise() = 0;
  /// Undoes a maximise the user started on the screen: the engine decides itself whether to maximise.
  virtual void UndoMaximize() = 0;
  /// Shows the picture of a BMP file as the window's icon; a file that cannot be read is ignored.
  virtual void SetIcon(const std::string& bmpPath) = 0;
  /// Moves the system pointer to a client position of this window.
  virtual void WarpPointer(int clientX, int clientY) = 0;
  /// Where Direct3D frames for this window go; lives as long as the window. Any thread may present (the
  /// target refuses what its thread rules forbid).
  virtual PresentTarget* Presenter() = 0;
  /// The client size the engine sees, for the presenter. Any thread, with the API layer's window lock held:
  /// take only a lock of your own, innermost.
  virtual void SetClientSize(int width, int height) = 0;
};

/// What a display reports, translated to Windows' terms. `window` is the handle the host window was created
/// for, or null when the display names no window of the engine (keys and the wheel then go to the active
/// window, mouse moves and buttons are dropped).
struct Event {
  enum Kind {
    Key,          // vk, down, repeat, extended
    MouseMove,    // x, y in client coordinates (already scaled back from a full-screen window)
    MouseButton,  // button (1 left, 2 right, 3 middle), down, x, y
    MouseWheel,   // wheel: WHEEL_DELTA a notch, positive away from the user
    MouseLeave,   // the pointer left the window with no button held
    Close,        // the user asked to close the window
    Exposed,      // the window must be painted again
    FocusGained,
    FocusLost,
    Minimized,    // by the user, on the screen
    Maximized,
    Restored,
    Resized,      // x, y = the new client size (the user resized a resizable window)
    Moved,        // x, y = the new client origin on the screen
  };
  Kind kind = Key;
  HWND window = nullptr;
  int x = 0, y = 0;
  int button = 0;
  int wheel = 0;
  BYTE vk = 0;
  bool down = false;
  bool repeat = false;
  bool extended = false;
};

/// Receives a display's events; implemented by the API layer.
class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void OnEvent(const Event& event) = 0;
};

/// One button of a message box. `name` is the answer's word in ENGINE_MESSAGEBOX_ANSWER.
struct MessageBoxButton {
  int id;  // IDOK, IDCANCEL, ...
  const char* label;
  const char* name;
};

struct MessageBoxRequest {
  std::string title;  // UTF-8
  std::string text;   // UTF-8
  std::vector<MessageBoxButton> buttons;  // at least one
  size_t defaultButton = 0;               // index into buttons: Enter chooses it
  enum Icon { Information, Warning, Error } icon = Information;
  HostWindow* owner = nullptr;            // the box is modal to it; input it got meanwhile is dropped
};

/// A display, opened on one thread (see Threads above).
class Display {
 public:
  /// Closes the display; its windows are gone already.
  virtual ~Display() = default;
  /// True when a screen shows the windows (not an off-screen or dummy driver, not the null display).
  virtual bool ShowsWindows() const = 0;
  /// A window for `hwnd` in `state` (hidden until a state says visible), or null when the display refuses
  /// (the API layer then keeps the window in memory only).
  virtual std::unique_ptr<HostWindow> CreateWindow(HWND hwnd, const WindowState& state) = 0;
  /// Hands every event that arrived since the last call to `sink`, then returns (never waits).
  virtual void PumpEvents(EventSink& sink) = 0;
  /// Text input through the input method on or off.
  virtual void SetTextInput(bool enabled) = 0;
  virtual void ShowPointer(bool visible) = 0;
  /// Shows a modal box and waits for the user: true with the chosen button's id in *chosen, or -1 when the
  /// box was closed without a button; false when no box could be shown, with the reason in *why.
  virtual bool ShowMessageBox(const MessageBoxRequest& request, int* chosen, std::string* why) = 0;
  /// The desktop size. Any thread. This and the two below answer without asking the display server (from what
  /// the owning thread read when it opened the display, or has learned since): a thread waiting for a server
  /// that went away would hold the API layer's display lock, and with it the owning thread.
  virtual bool DesktopSize(int* width, int* height) = 0;
  /// The display modes (width, height, refresh rate; 0 when unknown). Any thread.
  struct Mode {
    int width, height, refresh;
  };
  virtual std::vector<Mode> Modes() = 0;
  /// The name of the display device (driver) for reports. Any thread.
  virtual std::string DeviceName() = 0;
};

// ---- audio ------------------------------------------------------------------------------------------------------

/// The mixer, as an output sees it. Output is interleaved signed 16-bit stereo at kAudioRate.
constexpr uint32_t kAudioRate = 44100;

class AudioSource {
 public:
  virtual ~AudioSource() = default;
  /// Mixes `frames` frames into `out`. Takes the mixer's lock itself: an output thread calls it with nothing
  /// of the API layer held.
  virtual void Pull(int16_t* out, size_t frames) = 0;
  /// The same for a caller that holds the mixer's lock already; `out` may be null (the frames are mixed and
  /// dropped: the buffers' cursors move as if they had been heard).
  virtual void PullLocked(int16_t* out, size_t frames) = 0;
};

class AudioOutput {
 public:
  /// Stops the output. Waits for a Pull in progress to return, so never destroy it with the mixer's lock held.
  virtual ~AudioOutput() = default;
  /// Starts playing (pulling). Called once, without the mixer's lock.
  virtual void Start() = 0;
  /// How far the write cursor runs ahead of the play cursor, in frames.
  virtual uint32_t LatencyFrames() const = 0;
  /// Called with the mixer's lock held whenever the engine calls the sound layer: an output with no thread of
  /// its own pulls (PullLocked) what has played since the last call by the clock (timeGetTime); an output
  /// with a thread of its own does nothing.
  virtual void Advance(AudioSource& source) = 0;
  /// True for an output that reaches a sound device.
  virtual bool IsDevice() const = 0;
};

// ---- selection (platform/select/select.cpp) ---------------------------------------------------------------------

/// Opens the display for the calling thread. Null when there is none: switched off (ENGINE_VIDEO=none), none
/// named by the environment, or its start failed; in the last case *failedForGood is set, the API layer
/// does not ask again in this process, and *problem says for the player what went wrong.
std::unique_ptr<Display> OpenDisplay(bool* failedForGood, std::string* problem);
/// True when no display is wanted (ENGINE_VIDEO=none): windows are virtual by request.
bool DisplaySwitchedOff();
/// Asks for the desktop size without keeping a display open (before the first window exists). False when
/// no display answers.
bool ProbeDesktopSize(int* width, int* height);
/// The headless display: every window no real display hosts lives here. Any thread; never closed.
Display& HeadlessDisplay();
/// Opens the audio output that feeds on `source`: the device unless `nullWanted`, ENGINE_AUDIO=null or the
/// failure point "OpenAudio" says otherwise, and the null output when no device opens. Never null. Call
/// without the mixer's lock (a device may wait for its own start).
std::unique_ptr<AudioOutput> OpenAudioOutput(AudioSource& source, bool nullWanted);

}  // namespace platform::backend

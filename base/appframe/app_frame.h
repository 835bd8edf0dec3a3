#pragma once
// The base of the game's frame object, built on the application thread.

#include <memory>

#include "base/appframe/app_base.h"

namespace VuskGameSDK4th::Base::AppFrame {

/// The sound device of a frame's window, made with the frame and freed with it.
class IFrameSound {
 public:
  virtual ~IFrameSound() = default;
};

/// The sound library sits above base/: it hands the frame its builder through SetSoundFrameBuilder at
/// start-up, before the first frame is built (as the graphics library hands over its blend tables). With
/// no builder, or one that returns null, the frame runs without sound. Called on the application thread.
using SoundFrameBuilder = std::unique_ptr<IFrameSound> (*)();
void SetSoundFrameBuilder(SoundFrameBuilder builder);

class IAppFrame {
 public:
  virtual void Main() = 0;
  virtual void Run() = 0;
  virtual void Close() = 0;
  virtual void Quit() = 0;
  virtual bool ProcessMessages() = 0;
  virtual void Stop() = 0;
  virtual IAppBase* GetAppBase() = 0;
  virtual HWND GetHWnd() = 0;
  virtual bool SetFullScreen(int bits) = 0;
  virtual bool IsModeSupported(int bits) = 0;
  virtual bool IsFullScreen() = 0;
  virtual int GetFullScreenBpp() = 0;
  virtual ~IAppFrame() = default;
};

/// The base of the game's frame object; build it on the application thread, inside the application's Main.
class CAppFrame : public IAppFrame {
 public:
  /// Builds the window's sound frame (through the registered builder), registers with the application manager and asks the window which
  /// full-screen depths it supports.
  CAppFrame();
  /// Unregisters, then releases the sound frame.
  ~CAppFrame() override;
  CAppFrame(const CAppFrame&) = delete;
  CAppFrame& operator=(const CAppFrame&) = delete;

  /// While ProcessMessages: sleep 20 ms.
  void Main() override;
  /// Takes the application and window of the calling thread again, then Main.
  void Run() override;
  void Close() override;
  void Quit() override;
  /// False without an application.
  bool ProcessMessages() override;
  void Stop() override;
  IAppBase* GetAppBase() override { return m_pAppBase; }
  HWND GetHWnd() override { return m_hWnd; }
  bool SetFullScreen(int bits) override;
  /// 0 (windowed) always; 16, 24 and 32 as the window answered at construction; anything else false.
  bool IsModeSupported(int bits) override;
  bool IsFullScreen() override;
  int GetFullScreenBpp() override;

 private:
  IWindow* Window();

  std::unique_ptr<IFrameSound> m_pSoundFrame;
  IAppBase* m_pAppBase = nullptr;
  HWND m_hWnd = nullptr;
  bool m_bSupported16 = false;
  bool m_bSupported24 = false;
  bool m_bSupported32 = false;
};

}  // namespace VuskGameSDK4th::Base::AppFrame

#pragma once
// CDirect3DDrawFrame: what the game application holds to draw. It creates the Direct3D object of the
// application window (with its capabilities and device), and its operations are the whole per-frame
// protocol of the game loop: clear, begin, end, present, and the lost-device test and restore. A loss found
// by BeginScene or Present is restored at once from inside the call; the next frame draws again.

#include "graphics/graphics3d/direct3d8.h"
#include "platform/d3d8.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics3D {

class CD3DDevice;

class CDirect3DDrawFrame {
 public:
  /// On the application thread: the calling thread's window gets its Direct3D object. Without a window, or
  /// when the object cannot be made, the frame holds none and every operation reports false.
  CDirect3DDrawFrame();
  /// Gives the window's Direct3D object back to the manager, which deletes it.
  virtual ~CDirect3DDrawFrame();
  CDirect3DDrawFrame(const CDirect3DDrawFrame&) = delete;
  CDirect3DDrawFrame& operator=(const CDirect3DDrawFrame&) = delete;

  /// Clears the back buffer to `color`, then the depth buffer to 1.0; true only when both were cleared (so
  /// false without a depth buffer, which the game never creates).
  virtual bool Clear(D3DCOLOR color);
  virtual bool BeginScene();
  virtual bool EndScene();
  /// Presents the rectangle of the back buffer at the same place in the window.
  virtual bool PresentRect(const RECT& rect);
  virtual bool Present();
  virtual bool IsDeviceLost();
  virtual bool RestoreDevice();

  /// The window's device wrapper, or null.
  CD3DDevice* GetDevice() const;
  /// How many times a failed BeginScene, Present or PresentRect restored the lost device. Its caller never
  /// sees those losses as such: resources without a file of their own come back empty, and their owners,
  /// which alone can fill them again, learn of the restore by this count changing.
  unsigned GetRecoveryCount() const { return m_Recoveries; }

 private:
  bool _Initialize();
  void _Finalize();
  /// After a failed BeginScene or Present: a lost device is restored now; a success is counted.
  void _RecoverIfLost();

  HWND m_hWnd = nullptr;
  CDirect3D8* m_pDirect3D = nullptr;
  unsigned m_Recoveries = 0;
};

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics3D

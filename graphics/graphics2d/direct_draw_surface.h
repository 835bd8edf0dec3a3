#pragma once
// CDirectDrawSurface: one DirectDraw offscreen surface made on a CDirectDraw. Every surface registers with
// CDirectDrawSurfaceManager, so deleting its DirectDraw object releases it (it stays, empty).

#include "platform/ddraw.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics2D {

class CDirectDraw;

class IDDrawSurface {
 public:
  virtual void Release() = 0;
  virtual SIZE GetSize() const = 0;
  /// The engine's format code of the bit depth: 15 -> 24, 16 -> 23, 24 -> 20, 32 -> 22, else 0.
  virtual int32_t GetFormat() const = 0;
  /// Null for an invalid surface; a context already out is returned again.
  virtual HDC GetDC() = 0;
  virtual bool ReleaseDC() = 0;
  /// The whole surface; false (logged) when already locked or while a context is out.
  virtual bool Lock() = 0;
  virtual bool Unlock() = 0;
  /// Only while locked (null, 0 otherwise).
  virtual uint8_t* GetBits() = 0;
  virtual int32_t GetPitch() const = 0;
  virtual bool Blt(IDDrawSurface* source, RECT* destRect, RECT* sourceRect, bool keyed) = 0;
  virtual bool BltFast(IDDrawSurface* source, int x, int y, RECT* sourceRect, bool keyed) = 0;
  virtual bool IsValid() const = 0;
  /// Never for a system-memory surface.
  virtual bool IsLost() = 0;
  virtual bool Restore() = 0;
  virtual bool IsSystemMemory() const = 0;
  virtual IDirectDrawSurface7* GetSurface() const = 0;
  virtual ~IDDrawSurface() = default;
};

class CDirectDrawSurface : public IDDrawSurface {
 public:
  explicit CDirectDrawSurface(CDirectDraw* directDraw);
  ~CDirectDrawSurface() override;
  CDirectDrawSurface(const CDirectDrawSurface&) = delete;
  CDirectDrawSurface& operator=(const CDirectDrawSurface&) = delete;

  void Release() override;
  SIZE GetSize() const override { return {m_Width, m_Height}; }
  int32_t GetFormat() const override;
  HDC GetDC() override;
  bool ReleaseDC() override;
  bool Lock() override;
  bool Unlock() override;
  uint8_t* GetBits() override { return m_Locked ? static_cast<uint8_t*>(m_LockDesc.lpSurface) : nullptr; }
  int32_t GetPitch() const override { return m_Locked ? m_LockDesc.lPitch : 0; }
  bool Blt(IDDrawSurface* source, RECT* destRect, RECT* sourceRect, bool keyed) override;
  bool BltFast(IDDrawSurface* source, int x, int y, RECT* sourceRect, bool keyed) override;
  bool IsValid() const override { return m_pSurface != nullptr; }
  bool IsLost() override;
  bool Restore() override;
  bool IsSystemMemory() const override { return m_SystemMemory; }
  IDirectDrawSurface7* GetSurface() const override { return m_pSurface; }

  /// An offscreen surface of an engine format (103: the desktop's), in system memory when asked, else in
  /// video memory with one retry in system memory.
  bool CreateOffscreen(int32_t width, int32_t height, int32_t format, bool systemMemory);
  /// Formats 20 to 25 and 103 only (others fail at once); the real depth is read back from DirectDraw.
  bool Create(int32_t width, int32_t height, int32_t format, bool systemMemory, DWORD descFlags, DWORD caps);

  CDirectDraw* GetDirectDraw() const { return m_pDirectDraw; }
  /// Told by the register when its DirectDraw object goes: the surface can no longer be created on it.
  void DetachDirectDraw() { m_pDirectDraw = nullptr; }
  int GetBitDepth() const { return m_BitDepth; }

 private:
  CDirectDraw* m_pDirectDraw;
  IDirectDrawSurface7* m_pSurface = nullptr;
  bool m_SystemMemory = false;
  int m_BitDepth = 0;
  int32_t m_Width = 0;
  int32_t m_Height = 0;
  DDSURFACEDESC2 m_LockDesc{};
  bool m_Locked = false;
  HDC m_hDC = nullptr;
};

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics2D

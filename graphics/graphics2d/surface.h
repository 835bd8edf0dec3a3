#pragma once
// The CPU-side surface: a block of pixels in one of the ten software formats with an optional 8-bit alpha
// plane, a colour key, a window and an auto-restore flag. Memory surfaces, text surfaces, Direct3D surfaces
// and textures all implement it, so any of them can be the source or destination of a software transfer.
// Rows run top-down; the alpha plane has one byte a pixel, pitch = width.

#include <cstdint>

#include "platform/win_gdi_dib.h"
#include "platform/win_types.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics2D {

struct BlitInfo;

class ISurface {
 public:
  /// Takes the window of the application that owns the calling thread.
  ISurface();
  ISurface(const ISurface&) = delete;
  ISurface& operator=(const ISurface&) = delete;
  virtual ~ISurface() = default;

  // Surface kinds as GetSurfaceType reports them (4 is not used).
  static constexpr int32_t kTypeDIB = 0;
  static constexpr int32_t kTypeDIBSection = 1;
  static constexpr int32_t kTypeDDSurface = 2;
  static constexpr int32_t kTypeSurface = 3;
  static constexpr int32_t kTypeD3DSurface = 5;
  static constexpr int32_t kTypeD3DTexture = 6;
  static constexpr int32_t kTypeTextSurface = 7;

  /// Frees pixels, plane and handles; sizes and format become 0.
  virtual void Release() {}
  virtual bool IsValid() const = 0;
  // The colour-key option given at creation; transfers from this surface pass it on as the key flag.
  virtual uint8_t GetCreateOption() const = 0;
  virtual bool HasAlphaPlane() const { return false; }
  virtual SIZE GetSize() const = 0;
  virtual int32_t GetFormat() const = 0;
  /// The GDI bitmap behind the pixels, or null.
  virtual HBITMAP GetHBitmap() { return nullptr; }
  /// The kind (the kType constants); -1 for a surface outside that list.
  virtual int GetSurfaceType() const { return -1; }
  /// A context drawing into the pixels, or null for a kind without GDI access.
  virtual HDC GetDC() { return nullptr; }
  virtual void ReleaseDC() {}
  // Pixel memory is addressable through GetBits only between a successful Lock and its Unlock.
  virtual bool Lock() = 0;
  virtual void Unlock() = 0;
  virtual uint8_t* GetBits() = 0;
  virtual uint8_t* GetAlphaBits() = 0;  // separate 8-bit plane, or null
  virtual int32_t GetPitch() const = 0;
  virtual int32_t GetAlphaPitch() const = 0;
  /// Rebuilds the pixels after a loss from the kept creation parameters.
  virtual bool Restore() { return false; }

  /// Writes one pixel (taken as X8R8G8B8); a point outside the surface writes nothing. A plane value under
  /// the pixel becomes 255.
  virtual void SetPixel(int32_t x, int32_t y, uint32_t color);
  // The pixel as A8R8G8B8 (a convert-copy into one A8R8G8B8 pixel, the plane folded into its alpha); 0 for an
  // invalid surface or a point outside it.
  virtual uint32_t GetPixel(int32_t x, int32_t y);
  /// Only the pixel's alpha: the plane value when there is a plane, else the alpha channel (nothing for a
  /// format without one).
  virtual void SetPixelAlpha(int32_t x, int32_t y, uint8_t alpha);
  virtual uint32_t GetPixelAlpha(int32_t x, int32_t y);
  virtual bool Clear();
  virtual bool Fill(uint32_t color);
  // The fills cover the rectangle cut to the surface; the colour is A8R8G8B8. FillRect writes the colour
  // (its alpha into a present plane, the pixels then opaque), FillColorRect only the colour fields, and
  // FillAlphaRect only the alpha: the plane where there is one, else the pixels' alpha field (false for a
  // surface that keeps no alpha).
  virtual bool FillRect(uint32_t color, RECT rect);
  virtual bool FillColor(uint32_t color);
  virtual bool FillColorRect(uint32_t color, RECT rect);
  virtual bool FillAlpha(uint8_t alpha);
  virtual bool FillAlphaRect(uint8_t alpha, RECT rect);
  /// Stretched transfer at alpha 255 into the destination rectangle.
  virtual bool StretchBlit(ISurface* source, RECT dstRect, RECT srcRect);
  virtual void SetColorKey(uint32_t key);
  virtual uint32_t GetColorKey() const;
  virtual void SetWindow(HWND window) { m_hWnd = window; }
  virtual HWND GetWindow() const { return m_hWnd; }
  virtual void SetAutoRestore(bool autoRestore) { m_AutoRestore = autoRestore; }
  virtual bool IsAutoRestore() const { return m_AutoRestore; }
  /// Told on the destination after every stretched transfer, with the rectangle it touched; no surface of
  /// the engine acts on it.
  virtual void OnStretchBlit(ISurface* source, RECT dstRect, RECT srcRect, RECT clipRect, RECT affected,
                             int32_t alpha, int32_t param) {}

  /// False unless the source exists, both surfaces are valid and lock, and all three rectangles are
  /// non-empty; then the dispatcher's result. Ends with OnStretchBlit on this surface.
  bool StretchBlitEx(uint8_t flag, ISurface* source, RECT dstRect, RECT srcRect, RECT clipRect, int32_t alpha,
                     int32_t param);
  bool StretchBlitClipped(uint8_t flag, ISurface* source, RECT dstRect, RECT srcRect, int32_t alpha,
                          int32_t param);
  /// The destination rectangle a stretched transfer would touch, or all zero.
  RECT GetStretchRect(uint8_t flag, ISurface* source, RECT dstRect, RECT srcRect, RECT clipRect, int32_t alpha,
                      int32_t param);
  /// Writes the surface as an uncompressed, bottom-up 24-bit BMP (the plane is not written). The file is
  /// written beside its final name and renamed over it, so a failure leaves no partial file behind.
  bool SaveBMP(const char* fileName);

  // Transfers into this surface from another one: the source rectangle lands at (x, y), nothing outside
  // the clip rectangle changes. Both surfaces are locked for the call (this one first). False for a null or
  // invalid surface, an empty source or clip rectangle, a refused lock, a format outside the ten or null
  // pixel memory; true when done or when clipping leaves nothing. Every call that reaches the transfer
  // itself ends with NotifyTransfer, whatever its result.
  //
  // Convert-copy (the alpha is not used):
  bool CopyFromEx(uint8_t flag, ISurface* source, int32_t x, int32_t y, RECT srcRect, RECT clipRect, int32_t alpha,
                  int32_t param);
  bool CopyFromClipped(ISurface* source, int32_t x, int32_t y, RECT srcRect, RECT clipRect, int32_t alpha);
  bool CopyFromRect(ISurface* source, int32_t x, int32_t y, RECT srcRect, int32_t alpha);
  // Constant-alpha blend (alpha clamped to 0..255), with the alpha planes and the source's colour key:
  bool BlendFromEx(uint8_t flag, ISurface* source, int32_t x, int32_t y, RECT srcRect, RECT clipRect, int32_t alpha,
                   int32_t param);
  bool BlendFromClipped(ISurface* source, int32_t x, int32_t y, RECT srcRect, RECT clipRect, int32_t alpha);
  bool BlendFromRect(ISurface* source, int32_t x, int32_t y, RECT srcRect, int32_t alpha);
  bool BlendFrom(ISurface* source, int32_t x, int32_t y, int32_t alpha);
  // The destination rectangle such a transfer touches; all zero when it would touch nothing or is refused.
  // It takes its own locks, so inside a transfer it depends on whether this surface's lock nests.
  RECT GetTransferRect(uint8_t flag, ISurface* source, int32_t x, int32_t y, RECT srcRect, RECT clipRect,
                       int32_t alpha, int32_t param);
  // Effect transfers into this surface: the same locks, checks, description and notification as the blend,
  // with a progress of 0..1024 (clamped by the effect) that says how far the effect has gone, passed on to
  // NotifyTransfer in place of the parameter. The flag is carried in the description and read by nobody.
  // Each effect has four levels: the whole source, a source rectangle (clipped to this surface), an own clip
  // rectangle, and the innermost body.
  //   DitherOrdered:  a fixed 4 x 4 pattern, two cells more every 128 from progress 64, all from 960.
  //   DitherSpiral:   a 4 x 4 pattern filled as a spiral, one cell more every 64, all from 960.
  //   DissolveBlocks: random 4 x 4 blocks, each drawn with chance (progress + 1) / 1024.
  //   StreakNoiseH/V: rows (columns) cut into random runs, each the colour of the source pixel at its centre;
  //                   run lengths reach 1023 - progress, and may spill past the transfer within the clip.
#define ENGINE_EFFECT_ENTRIES(Name)                                                                            \
  bool Name##From(uint8_t flag, ISurface* source, int32_t x, int32_t y, int32_t alpha, int32_t progress);    \
  bool Name##FromRect(uint8_t flag, ISurface* source, int32_t x, int32_t y, RECT srcRect, int32_t alpha,      \
                      int32_t progress);                                                                     \
  bool Name##FromClipped(uint8_t flag, ISurface* source, int32_t x, int32_t y, RECT srcRect, RECT clipRect,   \
                         int32_t alpha, int32_t progress);                                                   \
  bool Name##FromEx(uint8_t flag, ISurface* source, int32_t x, int32_t y, RECT srcRect, RECT clipRect,        \
                    int32_t alpha, int32_t progress);
  ENGINE_EFFECT_ENTRIES(DitherOrdered)
  ENGINE_EFFECT_ENTRIES(DitherSpiral)
  ENGINE_EFFECT_ENTRIES(DissolveBlocks)
  ENGINE_EFFECT_ENTRIES(StreakNoiseH)
  ENGINE_EFFECT_ENTRIES(StreakNoiseV)
#undef ENGINE_EFFECT_ENTRIES

  // Told after every transfer into this surface, with the rectangle it touched. Does nothing here.
  virtual void NotifyTransfer(ISurface* source, int32_t x, int32_t y, RECT srcRect, RECT clipRect, int32_t alpha,
                              int32_t param, RECT touched);

 private:
  bool _Transfer(bool (*dispatch)(BlitInfo), uint8_t flag, ISurface* source, int32_t x, int32_t y,
                 RECT srcRect, RECT clipRect, int32_t alpha, int32_t param);
  bool _Fill(bool (*dispatch)(BlitInfo), uint32_t color, int32_t alpha, RECT rect);

  HWND m_hWnd = nullptr;
  bool m_AutoRestore = true;
  uint32_t m_ColorKey = 0xFF00FF00;  // opaque green, A8R8G8B8
};

// ISurface with the two ways to give it pixels. Both start with Release; the GDI flag picks the kind of
// implementation where a class has a choice.
class ISurfaceImage : public ISurface {
 public:
  /// Format 103 takes the desktop's format.
  virtual bool Create(int32_t width, int32_t height, bool alphaPlane, uint8_t createOption, int32_t format,
                      bool gdiAccess) = 0;
  virtual bool Load(const char* fileName, uint8_t createOption, int32_t format, bool gdiAccess) = 0;
};

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics2D

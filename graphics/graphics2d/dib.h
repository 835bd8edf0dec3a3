#pragma once
// A memory surface whose pixels live in engine memory; the base of the GDI-drawable DIB section.

#include <cstdint>
#include <string>

#include "graphics/graphics2d/surface.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics2D {

class CDIB : public ISurfaceImage {
 public:
  /// The largest side a memory surface may have.
  static constexpr int32_t kMaxSide = 32768;

  /// Asks for the surface manager, which the destructor calls (see the engine's exit order).
  CDIB();
  ~CDIB() override;

  /// Fails for a size outside 1 to kMaxSide, a format without a pixel size (103 on a desktop of a depth
  /// other than 15, 16, 24 or 32 included) or an allocation failure; the surface is then empty.
  bool Create(int32_t width, int32_t height, bool alphaPlane, uint8_t createOption, int32_t format,
              bool gdiAccess) override;
  bool Load(const char* fileName, uint8_t createOption, int32_t format, bool gdiAccess) override;

  void Release() override;
  bool IsValid() const override { return m_pBits != nullptr; }
  uint8_t GetCreateOption() const override { return m_CreateOption; }
  bool HasAlphaPlane() const override { return m_HasAlpha; }
  SIZE GetSize() const override { return {m_Width, m_Height}; }
  int32_t GetFormat() const override { return m_Format; }
  int GetSurfaceType() const override { return kTypeDIB; }
  bool Lock() override { return true; }
  void Unlock() override {}
  uint8_t* GetBits() override { return m_pBits; }
  uint8_t* GetAlphaBits() override { return m_pAlphaBits; }
  int32_t GetPitch() const override { return m_Pitch; }
  int32_t GetAlphaPitch() const override { return m_AlphaPitch; }
  /// Rebuilds a released-by-loss surface: reloaded from its file, or created again (contents not kept).
  bool Restore() override;

  bool IsDesktopFormat() const { return m_DesktopFormat; }
  const std::string& GetFileName() const { return m_FileName; }

  /// The format 103 stands for: the desktop's depth as a format, or 103 itself for a depth without one.
  static int32_t ResolveDesktopFormat();

 protected:
  /// Size, format and plane rules shared by every kind; the pixels come from AllocatePixels.
  bool CreateCommon(int32_t width, int32_t height, bool alphaPlane, uint8_t createOption, int32_t format);
  /// Load's steps: the picture file converted into a new surface of its size, with its alpha plane if it has
  /// one. `throughLock` writes the pixels between Lock and Unlock, for kinds whose pixels are reachable only
  /// while locked; a plain memory surface writes its own buffer directly.
  bool LoadPicture(const char* fileName, uint8_t createOption, int32_t format, bool gdiAccess, bool throughLock);
  virtual bool AllocatePixels(int64_t bytes);
  virtual void FreePixels();
  /// Called at the end of a load, after the pixels are written.
  virtual void OnLoaded() {}
  /// The Release steps every kind runs; kinds with their own pixels call it from their own destructor.
  void ReleaseCommon();

  uint8_t* m_pBits = nullptr;
  uint8_t* m_pAlphaBits = nullptr;
  int32_t m_Width = 0;
  int32_t m_Height = 0;
  int32_t m_Format = 0;
  bool m_DesktopFormat = false;
  int32_t m_Pitch = 0;
  int32_t m_AlphaPitch = 0;
  uint8_t m_CreateOption = 0;
  bool m_HasAlpha = false;
  std::string m_FileName;
};

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics2D

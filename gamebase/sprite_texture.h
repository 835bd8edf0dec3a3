#pragma once
// A task that owns one picture and draws a rectangle of it with an alpha and an offset. While suspended it
// gives the picture's device memory back.

#include <cstdint>

#include "gamebase/task.h"
#include "graphics/graphics3d/texture_multi.h"

namespace VuskGameSDK4th::GameBase {

class CSpriteTexture : public ITask {
 public:
  CSpriteTexture() = default;
  ~CSpriteTexture() override { Release(); }

  bool Load(const char* fileName);
  /// As Load, from a picture already read.
  bool LoadImage(const Base::Graphics::Graphics2D::IImageFile* picture);
  void Release();
  /// The whole picture at (x, y).
  void SetPos(int x, int y);
  void SetDestRect(int left, int top, int right, int bottom);
  void SetSourceRect(int left, int top, int right, int bottom);
  /// Clamped to 0 .. 255; the stored alpha.
  int SetAlpha(int alpha);
  void SetOffset(int x, int y);
  void GetSize(int& width, int& height) const;
  bool IsLoaded() const { return m_Texture.IsValid(); }
  const RECT& GetDestRect() const { return m_Dest; }
  const RECT& GetSourceRect() const { return m_Source; }
  int GetAlpha() const { return m_Alpha; }
  POINT GetOffset() const { return {m_OffsetX, m_OffsetY}; }

  void Initialize() override {}
  void Update() override {}
  void Draw() override;
  void Restore() override {}
  void Suspend() override { m_Texture.Unload(); }
  void Resume() override { m_Texture.Reload(); }
  void Finalize() override {}

 private:
  Base::Graphics::Graphics3D::CTextureMulti m_Texture;
  RECT m_Dest = {0, 0, 0, 0};
  RECT m_Source = {0, 0, 0, 0};
  int32_t m_Alpha = 0;
  int32_t m_OffsetX = 0;
  int32_t m_OffsetY = 0;
};

}  // namespace VuskGameSDK4th::GameBase

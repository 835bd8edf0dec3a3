#pragma once
// The two picture widgets of scene scripts: a whole picture, or one cell of a picture cut into a grid, each
// placed with a position, a brightness, a scale about a centre and a turn about a centre. Pictures come from
// the frame's shared texture pool and go back to it when the widget is released or deleted.

#include <cstdint>

#include "base/math/matrix.h"
#include "gamebase/divide_texture.h"
#include "gamebase/task.h"
#include "gamebase/texture_pool.h"

namespace VuskGameSDK4th::GameFrameWithScript {

using GameBase::CTexturePool;
using GameBase::ITexture;

/// The scale about its centre, then the turn (1024 units a turn) about its centre, in row vectors.
Base::Math::CMatrix ScaleRotateMatrix(float scaleX, float scaleY, int scaleCenterX, int scaleCenterY, int angleX,
                                      int angleY, int angleZ, int rotateCenterX, int rotateCenterY);

/// What both widgets share: the placement and the picture they hold.
class CGameScript_SpriteBase : public GameBase::ITask {
 public:
  explicit CGameScript_SpriteBase(CTexturePool* pool) : m_pTexturePool(pool) {}
  ~CGameScript_SpriteBase() override = default;

  void Initialize() override {}
  void Update() override {}
  void Restore() override {}
  void Suspend() override {}
  void Resume() override {}
  void Finalize() override {}

  bool IsLoaded() const { return m_bLoaded; }
  void SetLinear(bool linear) { m_bLinear = linear; }
  bool IsLinear() const { return m_bLinear; }
  void SetPos(int x, int y) {
    m_PosX = x;
    m_PosY = y;
  }
  int GetPosX() const { return m_PosX; }
  int GetPosY() const { return m_PosY; }
  /// Kept within 0..255.
  void SetBright(int bright);
  int GetBright() const { return m_Bright; }
  void SetScale(float scaleX, float scaleY, int centerX, int centerY);
  float GetScaleX() const { return m_ScaleX; }
  float GetScaleY() const { return m_ScaleY; }
  int GetScaleCenterX() const { return m_ScaleCenterX; }
  int GetScaleCenterY() const { return m_ScaleCenterY; }
  /// Angles in 1/1024 of a turn.
  void SetRotate(int angleX, int angleY, int angleZ, int centerX, int centerY);
  int GetRotateX() const { return m_RotateX; }
  int GetRotateY() const { return m_RotateY; }
  int GetRotateZ() const { return m_RotateZ; }
  int GetRotateCenterX() const { return m_RotateCenterX; }
  int GetRotateCenterY() const { return m_RotateCenterY; }

  /// Scaled about the scale centre, turned about the turn centre, then moved to the position (row vectors).
  Base::Math::CMatrix GetMatrix() const;

 protected:
  /// The placement a fresh load starts from, centred on a picture or cell of that size.
  void _ResetPlacement(int width, int height);
  /// Takes the picture from the pool with the widgets' colour key; null when it cannot be loaded.
  ITexture* _TakePicture(const char* file, bool loadFlag);
  void _GiveBackPicture();

  CTexturePool* m_pTexturePool;
  bool m_bLoaded = false;
  ITexture* m_pTexture = nullptr;
  bool m_bLinear = false;
  int32_t m_PosX = 0, m_PosY = 0;
  int32_t m_Bright = 0;
  float m_ScaleX = 0.0f, m_ScaleY = 0.0f;
  int32_t m_ScaleCenterX = 0, m_ScaleCenterY = 0;
  int32_t m_RotateX = 0, m_RotateY = 0, m_RotateZ = 0;
  int32_t m_RotateCenterX = 0, m_RotateCenterY = 0;
};

class CGameScript_SpriteTask : public CGameScript_SpriteBase {
 public:
  explicit CGameScript_SpriteTask(CTexturePool* pool) : CGameScript_SpriteBase(pool) {}
  ~CGameScript_SpriteTask() override { Release(); }

  bool Load(const char* file, bool loadFlag);
  void Release();
  /// The picture's size; 0 x 0 without one.
  void GetSize(int& width, int& height) const;
  /// Drawn also at brightness 0 (then fully transparent).
  void Draw() override;
};

class CGameScript_DivideSpriteTask : public CGameScript_SpriteBase {
 public:
  explicit CGameScript_DivideSpriteTask(CTexturePool* pool) : CGameScript_SpriteBase(pool) {}
  ~CGameScript_DivideSpriteTask() override { Release(); }

  /// A grid below 1 x 1 counts as 1 x 1, so a script that leaves the grid out gets the whole picture.
  bool Load(const char* file, bool loadFlag, int columns, int rows);
  void Release();
  void SetCell(int column, int row) {
    m_CellX = column;
    m_CellY = row;
  }
  int GetCellX() const { return m_CellX; }
  int GetCellY() const { return m_CellY; }
  void GetCellSize(int& width, int& height) const;
  /// Skipped at brightness 0 or below.
  void Draw() override;
  /// The menu scenes' draw: the placement under a parent matrix, the brightness scaled by alpha / 255.
  void DrawWithParent(const Base::Math::CMatrix& parent, int alpha);

 private:
  void _Draw(const Base::Math::CMatrix& matrix, DWORD color);

  GameBase::CDivideTexture m_DivideTexture;
  int32_t m_CellX = 0, m_CellY = 0;
};

}  // namespace VuskGameSDK4th::GameFrameWithScript

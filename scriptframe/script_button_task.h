#pragma once
// The button widget of scene scripts: an engine button (five looks cut from one picture, hit testing and
// per-frame push events) with a brightness, a scale and a turn. The host feeds it the mouse once a frame;
// the script reads the events the button made of it.

#include <cstdint>
#include <memory>

#include "base/math/matrix.h"
#include "gamebase/button.h"
#include "gamebase/task.h"
#include "gamebase/texture_pool.h"

namespace VuskGameSDK4th::GameFrameWithScript {

class CGameScript_ButtonSpriteTask : public GameBase::ITask {
 public:
  /// The cursor position a button gets when it must see no mouse.
  static constexpr int kNoMouse = -9999;

  explicit CGameScript_ButtonSpriteTask(GameBase::CTexturePool* pool) : m_pTexturePool(pool) {}
  ~CGameScript_ButtonSpriteTask() override { Release(); }
  CGameScript_ButtonSpriteTask(const CGameScript_ButtonSpriteTask&) = delete;
  CGameScript_ButtonSpriteTask& operator=(const CGameScript_ButtonSpriteTask&) = delete;

  /// Kinds 0 to 2 are plain buttons, 3 to 5 pulse when the mouse comes over them; 0 and 3 stay pushed, 1
  /// and 4 pop up by themselves, 2 and 5 can be hit again while pushed. Another kind keeps the picture and
  /// makes no button. `cells` are the column and row of the normal, over, pushed, pushed-and-over and
  /// disabled looks.
  bool Load(int kind, const char* file, bool loadFlag, int columns, int rows, const int (&cells)[10]);
  void Release();
  int GetKind() const { return m_Kind; }

  void SetMouseEnable(bool enable) { m_bMouseEnable = enable; }
  bool IsMouseEnable() const { return m_bMouseEnable; }
  /// The cursor and click of this frame; a button with the mouse switched off sees neither.
  void UpdateButtonInput(int x, int y, bool pressed);
  /// The hit rectangle; empty without a button.
  RECT GetButtonRect();

  void PushDown();
  void PushUp();
  void Disable();
  bool IsIntersect(int x, int y);
  bool IsIntersectMouse();
  bool IsIntersectMouseFirst();
  bool IsPush();
  bool IsPushDown();
  bool IsPushUp();
  bool IsDisable();
  void SetPos(int x, int y);
  void GetPos(int& x, int& y);
  /// The cell size; 0 x 0 without a button.
  void GetSize(int& width, int& height);

  /// Kept within 0..255.
  void SetBright(int bright);
  int GetBright() const { return m_Bright; }
  void SetScale(float scaleX, float scaleY, int centerX, int centerY);
  float GetScaleX() const { return m_ScaleX; }
  float GetScaleY() const { return m_ScaleY; }
  int GetScaleCenterX() const { return m_ScaleCenterX; }
  int GetScaleCenterY() const { return m_ScaleCenterY; }
  void SetRotate(int angleX, int angleY, int angleZ, int centerX, int centerY);
  int GetRotateX() const { return m_RotateX; }
  int GetRotateY() const { return m_RotateY; }
  int GetRotateZ() const { return m_RotateZ; }
  int GetRotateCenterX() const { return m_RotateCenterX; }
  int GetRotateCenterY() const { return m_RotateCenterY; }

  void Initialize() override {}
  /// Counts the automatic push-up.
  void Update() override;
  /// The look of the button's state at its position, scaled and turned; the hit rectangle does not turn.
  void Draw() override;
  void Restore() override;
  void Suspend() override {}
  void Resume() override {}
  void Finalize() override {}
  void DrawWithParent(const Base::Math::CMatrix& parent, int alpha);

  GameBase::IButton* GetButton() const { return m_pButton.get(); }

 private:
  Base::Math::CMatrix _Matrix() const;

  GameBase::CTexturePool* m_pTexturePool;
  int32_t m_Kind = 0;
  GameBase::ITexture* m_pTexture = nullptr;
  std::unique_ptr<GameBase::IButton> m_pButton;
  bool m_bMouseEnable = false;
  int32_t m_Bright = 0;
  float m_ScaleX = 0.0f, m_ScaleY = 0.0f;
  int32_t m_ScaleCenterX = 0, m_ScaleCenterY = 0;
  int32_t m_RotateX = 0, m_RotateY = 0, m_RotateZ = 0;
  int32_t m_RotateCenterX = 0, m_RotateCenterY = 0;
};

}  // namespace VuskGameSDK4th::GameFrameWithScript

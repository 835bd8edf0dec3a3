#pragma once
// A button: five looks cut from one texture (normal, mouse over, pushed, pushed with the mouse over,
// disabled), a hit rectangle, a pushed state and events that hold for one frame. Buttons are not tasks:
// their owner feeds them the mouse once a frame (UpdateInput), steps them (UpdateFrame) and draws them.
// CButtonEx adds a short squash-and-stretch pulse when the mouse first comes over it.

#include <cstdint>

#include "base/math/linear_counter.h"
#include "base/math/matrix.h"
#include "gamebase/divide_texture.h"

namespace VuskGameSDK4th::GameBase {

/// The side of a hit rectangle that nothing hits.
constexpr int32_t kNoHitRect = -99999;

class IButton {
 public:
  virtual void Release() = 0;
  virtual bool IsValid() = 0;
  virtual void SetEnableIntersectUp(bool enable) = 0;
  virtual void SetEnableIntersectDown(bool enable) = 0;
  virtual bool IsEnableIntersectUp() = 0;
  virtual bool IsEnableIntersectDown() = 0;
  virtual void SetAutoPushUp(bool enable) = 0;
  virtual void SetAutoPushUpFrames(int frames) = 0;
  virtual bool IsAutoPushUp() = 0;
  virtual int GetAutoPushUpFrames() = 0;
  virtual void SetIntersectModeAlpha(bool enable) = 0;
  /// Also makes the hit rectangle one cell there.
  virtual void SetPos(int x, int y) = 0;
  virtual void GetPos(int& x, int& y) = 0;
  virtual void GetSize(int& width, int& height) = 0;
  virtual void SetRect(int left, int top, int right, int bottom) = 0;
  virtual void GetRect(int& left, int& top, int& right, int& bottom) = 0;
  /// True when this call pushed or released the button.
  virtual bool UpdateInput(int x, int y, bool clicked) = 0;
  virtual void UpdateFrame() = 0;
  virtual void DrawTransform(DWORD color, const Base::Math::CMatrix& matrix) = 0;
  virtual void Draw(DWORD color) = 0;
  virtual void Restore() = 0;
  virtual bool IsIntersect(int x, int y) = 0;
  virtual bool IsIntersectMouse() = 0;
  virtual bool IsIntersectMouseFirst() = 0;
  virtual bool IsPush() = 0;
  virtual bool IsPushDown() = 0;
  virtual bool IsPushUp() = 0;
  virtual bool IsDisable() = 0;
  virtual void PushDown() = 0;
  virtual void PushUp() = 0;
  virtual void Disable() = 0;
  virtual ~IButton() = default;
};

/// The five looks, as indices of the cell table.
enum ButtonLook { kLookNormal = 0, kLookOver = 1, kLookPushed = 2, kLookPushedOver = 3, kLookDisabled = 4 };

class CButton : public IButton {
 public:
  CButton() = default;
  ~CButton() override { CButton::Release(); }
  CButton(const CButton&) = delete;
  CButton& operator=(const CButton&) = delete;

  void Release() override;
  bool IsValid() override { return m_pTexture != nullptr; }
  void SetEnableIntersectUp(bool enable) override { m_bIntersectUp = enable; }
  void SetEnableIntersectDown(bool enable) override { m_bIntersectDown = enable; }
  bool IsEnableIntersectUp() override { return m_bIntersectUp; }
  bool IsEnableIntersectDown() override { return m_bIntersectDown; }
  void SetAutoPushUp(bool enable) override { m_bAutoPushUp = enable; }
  void SetAutoPushUpFrames(int frames) override { m_AutoPushUpFrames = frames; }
  bool IsAutoPushUp() override { return m_bAutoPushUp; }
  int GetAutoPushUpFrames() override { return m_AutoPushUpFrames; }
  void SetIntersectModeAlpha(bool enable) override { m_bAlphaHit = enable; }
  void SetPos(int x, int y) override;
  void GetPos(int& x, int& y) override;
  void GetSize(int& width, int& height) override { m_Divide.GetCellSize(width, height); }
  void SetRect(int left, int top, int right, int bottom) override;
  void GetRect(int& left, int& top, int& right, int& bottom) override;
  bool UpdateInput(int x, int y, bool clicked) override;
  void UpdateFrame() override;
  void DrawTransform(DWORD color, const Base::Math::CMatrix& matrix) override;
  void Draw(DWORD color) override;
  void Restore() override;
  bool IsIntersect(int x, int y) override;
  bool IsIntersectMouse() override;
  bool IsIntersectMouseFirst() override { return m_bMouseEntered; }
  bool IsPush() override { return IsValid() && m_bPushed; }
  bool IsPushDown() override { return IsValid() && m_bPushDownEvent; }
  bool IsPushUp() override { return IsValid() && m_bPushUpEvent; }
  bool IsDisable() override { return IsValid() && m_bDisabled; }
  void PushDown() override;
  void PushUp() override;
  void Disable() override;

  /// The cells are (column, row) pairs of the five looks in ButtonLook order.
  bool Create(ITexture* texture, int columns, int rows, int normalColumn, int normalRow, int overColumn,
              int overRow, int pushedColumn, int pushedRow, int pushedOverColumn, int pushedOverRow,
              int disabledColumn, int disabledRow);
  bool HitTest(int x, int y);
  bool HitTestAlpha(int x, int y);

  /// The look drawn now (for tests and diagnosis).
  ButtonLook GetLook();

 protected:
  bool _Gate();

  ITexture* m_pTexture = nullptr;
  CDivideTexture m_Divide;
  int32_t m_Columns = 1;
  int32_t m_Rows = 1;
  int32_t m_Cells[5][2] = {};
  int32_t m_X = 0;
  int32_t m_Y = 0;
  RECT m_Rect = {kNoHitRect, kNoHitRect, kNoHitRect, kNoHitRect};
  bool m_bIntersectUp = true;
  bool m_bIntersectDown = false;
  bool m_bAutoPushUp = false;
  int32_t m_AutoPushUpFrames = 7;
  bool m_bAlphaHit = false;
  bool m_bMouseOver = false;
  bool m_bMouseEntered = false;
  bool m_bPushed = false;
  bool m_bPushDownEvent = false;
  bool m_bPushUpEvent = false;
  bool m_bDisabled = false;
  int32_t m_PopUpCount = 0;
};

class CButtonEx : public CButton {
 public:
  void UpdateFrame() override;
  void DrawTransform(DWORD color, const Base::Math::CMatrix& matrix) override;
  void Draw(DWORD color) override;

  bool IsPulse() const { return m_bPulse; }
  /// The pulse's scale now (sx, sy); (1, 1) when it does not pulse.
  void GetPulseScale(float& sx, float& sy);

 private:
  bool _Pulsing();
  void _DrawPulse(DWORD color);

  bool m_bPulse = false;
  Base::Math::CLinearCounter m_Pulse;
};

}  // namespace VuskGameSDK4th::GameBase

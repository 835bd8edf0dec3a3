#pragma once
// The message window: the window picture with the phase picture on it, the button plate that slides or
// fades in while the cursor rests over it, up to 40 buttons (20 on the plate, 20 on the window) and the hover
// pictures that tell what a button does. It runs the show and hide effects of window and plate and routes
// the cursor to the buttons; the message manager decides when it shows and hides.

#include <array>
#include <memory>
#include <string>

#include "adventure/config_data.h"
#include "base/math/linear_counter.h"
#include "base/math/quadratic_counter.h"
#include "base/template/mediator.h"
#include "gamebase/button.h"
#include "gamebase/motion_texture.h"
#include "gamebase/task.h"
#include "gamebase/texture_pool.h"
#include "graphics/graphics3d/texture_multi.h"

namespace VuskGameSDK4th::GameLibrary {

class CTalkMessageManager;

class CTalkMsgWinTask : public GameBase::ITask, public Base::Template::mediator<CTalkMessageManager> {
 public:
  static constexpr int kButtons = 40;
  /// Indices below this are plate buttons, the rest window buttons.
  static constexpr int kFirstWindowButton = 20;
  /// Every show and hide effect of window and plate runs this many frames.
  static constexpr int kMotionFrames = 15;
  /// The plate's hover area reaches down to the bottom of the fixed 800 x 600 screen.
  static constexpr int kScreenBottom = 600;
  /// The cursor a button gets when it may not react.
  static constexpr int kNoCursor = -9999;
  enum State { kHidden = 0, kAppearing = 1, kShown = 2, kDisappearing = 3 };
  enum HoverKind { kHoverStill = 0, kHoverFade = 1, kHoverZoomFade10 = 2, kHoverZoomFade9 = 3, kHoverZoomFade12 = 4,
                   kHoverZoomFade11 = 5 };

  /// The (column, row) cells of the five looks: normal, cursor over, pushed, pushed with cursor over,
  /// disabled.
  using Cells = std::array<std::array<int, 2>, 5>;

  explicit CTalkMsgWinTask(CConfigData* config);
  ~CTalkMsgWinTask() override;
  CTalkMsgWinTask(const CTalkMsgWinTask&) = delete;
  CTalkMsgWinTask& operator=(const CTalkMsgWinTask&) = delete;

  // Configuration, once, by the message manager.
  void SetWindow(const std::string& file, int x, int y);
  void SetPlate(const std::string& file, int x, int y, int restX, int restY);
  /// 0 at once, 1 fade, 2 slide up and fade; any other type shows and hides at once.
  void SetShowType(int type) { m_ShowType = type; }
  /// 0 at once, 1 fade, 2 slide up and fade, 3 move from the rest position; any other type acts as 0.
  void SetButtonShowType(int type);
  /// Builds button `index` (0 to 39) from its cell strip and gives it its hover picture; an index outside
  /// the range is ignored.
  void AddButton(int index, const std::string& file, int x, int y, int columns, int rows, const Cells& cells,
                 const std::string& hoverFile, int hoverX, int hoverY, int hoverKind);
  /// The button of an index, or null outside 0 to 39.
  GameBase::CButtonEx* GetButton(int index);

  void SetPhaseWindow(const std::string& file, int x, int y);
  const std::string& GetPhaseWindowName() const { return m_PhaseFile; }

  void StartShow();
  void ShowNow();
  void StartHide();
  void HideNow();
  bool IsActive() const { return m_WindowState != kHidden; }
  bool IsMoving() const { return m_WindowState == kAppearing || m_WindowState == kDisappearing; }
  bool IsAppearing() const { return m_WindowState == kAppearing; }
  bool IsHiding() const { return m_WindowState == kDisappearing; }

  // Button events by index; an index outside 0 to 39 answers false and changes nothing.
  bool IsEnter(int index);
  bool IsPushed(int index);
  bool IsPushDown(int index);
  bool IsPushUp(int index);
  bool IsDisabled(int index);
  void PushDown(int index);
  void PushUp(int index);
  void Disable(int index);

  /// The cursor of this frame: the plate's hover rule, then the buttons. True when the cursor is over
  /// something of the window.
  bool UpdateInput(int x, int y, bool click);
  /// The second draw pass, after the text: the plate, its buttons and the hover pictures.
  void DrawPlate();

  void Initialize() override {}
  void Update() override;
  void Draw() override;
  void Restore() override;
  void Suspend() override;
  void Resume() override;
  void Finalize() override {}

  // For tests and diagnosis.
  int GetWindowState() const { return m_WindowState; }
  int GetPlateState() const { return m_PlateState; }
  int GetWindowAlpha() const { return m_WindowAlpha; }
  int GetPlateAlpha() const { return m_PlateAlpha; }
  POINT GetWindowOffset() const { return {m_WindowOffsetX, m_WindowOffsetY}; }
  POINT GetPlateOffset() const { return {m_PlateOffsetX, m_PlateOffsetY}; }
  /// The hover object of a slot (null when the slot has none of its own) and the slot a button shares.
  GameBase::CMotionTextureBase* GetHover(int index) const;
  int GetHoverLink(int index) const;

 private:
  // The counters of one show or hide effect; only those in use step, and the effect ends when they all
  // have.
  struct Effect {
    Base::Math::CLinearCounter alpha;
    Base::Math::CQuadraticCounter offsetX, offsetY;
    bool useAlpha = false, useX = false, useY = false;
    void Clear() { useAlpha = useX = useY = false; }
    /// One step; true when every counter in use has reached its end.
    bool Step(int& alphaValue, int& x, int& y);
  };

  void _PlateReset();
  void _PlateStartShow();
  void _PlateStartHide();
  void _PlateShown();
  bool _PlateHoverArea(int x, int y) const;
  bool _OverPlate(int x, int y) const;
  /// The take rule: the cursor is in the hit rectangle and the button can react to it.
  bool _Takes(GameBase::CButtonEx& button, int x, int y);
  bool _ValidIndex(int index) const { return index >= 0 && index < kButtons; }
  void _ReleaseHover(int index);
  void _UpdateHovers(bool taken);
  void _StartHoverOut(int slot);

  CConfigData* m_pConfig;
  int m_ShowType = 0;
  int m_PlateShowType = 0;
  Base::Graphics::Graphics3D::CTextureMulti m_Window;
  Base::Graphics::Graphics3D::CTextureMulti m_Phase;
  Base::Graphics::Graphics3D::CTextureMulti m_Plate;
  std::string m_WindowFile;
  std::string m_PhaseFile;
  int m_WindowX = 0, m_WindowY = 0;
  int m_PhaseX = 0, m_PhaseY = 0;
  int m_PlateX = 0, m_PlateY = 0;
  int m_RestX = 0, m_RestY = 0;
  // The pool comes before everything that holds its textures, so it is destroyed after them.
  GameBase::CTexturePool m_Pool;
  std::array<GameBase::ITexture*, kButtons> m_ButtonTextures{};
  std::array<GameBase::CButtonEx, kButtons> m_Buttons;
  std::array<std::string, kButtons> m_HoverFiles;
  std::array<GameBase::ITexture*, kButtons> m_HoverTextures{};
  std::array<std::unique_ptr<GameBase::CMotionTextureBase>, kButtons> m_Hovers;
  std::array<int, kButtons> m_HoverLinks;
  int m_WindowOffsetX = 0, m_WindowOffsetY = 0;
  int m_PlateOffsetX = 0, m_PlateOffsetY = 0;
  int m_WindowAlpha = 0;
  int m_PlateAlpha = 0;
  int m_WindowState = kHidden;
  int m_PlateState = kHidden;
  Effect m_WindowEffect;
  Effect m_PlateEffect;
};

}  // namespace VuskGameSDK4th::GameLibrary

#pragma once
// The yes/no confirmation box of the script frame's own scenes: a picture window with up to ten picture
// buttons over a translucent black backdrop, sliding down into place while it fades in and sliding on down
// while it fades out. Its boxes are laid out in "cfg\MessageBox.ini": box 0 asks before quitting, box 1
// before going back to the title, box 2 before overwriting a save. The owner opens a box, shows it, feeds it
// the mouse once a frame and polls its buttons; button 0 is the yes, button 1 the no.

#include <cstdint>
#include <memory>
#include <string>

#include "base/math/linear_counter.h"
#include "base/math/quadratic_counter.h"
#include "gamebase/button.h"
#include "gamebase/divide_texture.h"
#include "gamebase/task.h"
#include "gamebase/texture_pool.h"
#include "graphics/graphics3d/texture_multi.h"

namespace VuskGameSDK4th::GameFrameWithScript {

enum MessageBoxIndex : int32_t {
  MSGBOX_EXIT = 0,
  MSGBOX_GOTOTITLE = 1,
  MSGBOX_MORESAVE = 2,
};

/// One box as the layout file gives it. Cells are (column, row) pairs of the normal, over, pushed,
/// pushed-and-over and disabled looks.
struct MessageBoxDef {
  static constexpr int kButtons = 10;
  struct Button {
    std::string file;
    int32_t x = 0, y = 0;
    int32_t columns = 0, rows = 0;
    int32_t cells[10] = {};
  };
  std::string windowFile;
  int32_t windowX = 0, windowY = 0;
  int32_t windowColumns = 0, windowRows = 0;
  int32_t windowCellX = 0, windowCellY = 0;
  Button buttons[kButtons];
};

class CGameScript_MessageBoxTask : public GameBase::ITask {
 public:
  static constexpr int kDefinitions = 20;
  static constexpr const char* kLayoutFile = "cfg\\MessageBox.ini";
  enum State : int32_t { kClosed = 0, kOpening = 1, kOpen = 2, kClosing = 3 };

  /// Reads the layout file; the box starts closed with nothing loaded.
  CGameScript_MessageBoxTask(GameBase::CTexturePool* pool, int screenWidth, int screenHeight,
                             const char* layoutFile = kLayoutFile);
  ~CGameScript_MessageBoxTask() override { Release(); }
  CGameScript_MessageBoxTask(const CGameScript_MessageBoxTask&) = delete;
  CGameScript_MessageBoxTask& operator=(const CGameScript_MessageBoxTask&) = delete;

  /// Takes the pictures of box `index` and builds its buttons, without showing it; false (and nothing
  /// loaded) when the window picture is missing or the index names no box.
  bool Open(int index);
  /// Starts sliding in; nothing while opening or open.
  void Show();
  /// Starts sliding out; only while opening or open.
  void Close();
  /// Only an open box passes the mouse to its buttons.
  void UpdateInput(int x, int y, bool pressed);
  bool IsShown() const { return m_State == kOpening || m_State == kOpen; }
  bool IsMoving() const { return m_State == kOpening || m_State == kClosing; }
  int GetIndex() const { return m_Index; }
  int GetState() const { return m_State; }
  bool IsLoaded() const { return m_bLoaded; }
  bool IsButtonEnter(int i);
  bool IsButtonPushDown(int i);
  /// Gives every picture back to the pool; the box is closed.
  void Release();

  const MessageBoxDef& GetDef(int index) const { return m_Defs[index]; }
  /// The slide offsets and alpha of the animation now.
  int GetOffsetX() const { return m_OffsetXCounter.GetValue(); }
  int GetOffsetY() const { return m_OffsetYCounter.GetValue(); }
  int GetAlpha() const { return m_AlphaCounter.GetValue(); }
  GameBase::IButton* GetButton(int i) const { return i >= 0 && i < MessageBoxDef::kButtons ? m_pButtons[i].get() : nullptr; }

  void Initialize() override {}
  void Update() override;
  void Draw() override;
  void Restore() override;
  void Suspend() override {}
  void Resume() override {}
  void Finalize() override {}

 private:
  void _ReadFile(const char* file);
  void _MakeBackdrop();

  GameBase::CTexturePool* m_pTexturePool;
  int32_t m_ScreenWidth;
  int32_t m_ScreenHeight;
  bool m_bLoaded = false;
  int32_t m_Index = 0;
  Base::Graphics::Graphics3D::CTextureMulti m_Backdrop;
  std::unique_ptr<GameBase::CDivideTexture> m_pWindow;
  GameBase::ITexture* m_pWindowTexture = nullptr;
  std::unique_ptr<GameBase::CButton> m_pButtons[MessageBoxDef::kButtons];
  GameBase::ITexture* m_pButtonTextures[MessageBoxDef::kButtons] = {};
  int32_t m_WindowPosX = 0;
  int32_t m_WindowPosY = 0;
  int32_t m_State = kClosed;
  Base::Math::CQuadraticCounter m_OffsetXCounter;
  Base::Math::CQuadraticCounter m_OffsetYCounter;
  Base::Math::CLinearCounter m_AlphaCounter;
  MessageBoxDef m_Defs[kDefinitions];
};

}  // namespace VuskGameSDK4th::GameFrameWithScript

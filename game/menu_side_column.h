#pragma once
// The column of nine menu buttons at the right of the gallery pages and the music room: save page, load
// page, CG gallery, replay page, music room, configuration, quit, back and title, each with a help picture
// that zooms in while the cursor rests on it. The page that owns the column shows its own button pushed
// down; quit and title ask through the page's confirmation window first.

#include <initializer_list>
#include <memory>

#include "game/button_manager.h"
#include "gamebase/button.h"
#include "gamebase/motions.h"
#include "graphics/graphics3d/texture_multi.h"

class CApp;
class CAdvCheckWindow;

class CMenuSideColumn {
 public:
  enum Button {
    kSave = 0,
    kLoad = 1,
    kCgView = 2,
    kPlayView = 3,
    kSoundView = 4,
    kConfig = 5,
    kQuit = 6,
    kBack = 7,
    kTitle = 8,
    kButtons = 9,
  };

  CMenuSideColumn();
  ~CMenuSideColumn();
  CMenuSideColumn(const CMenuSideColumn&) = delete;
  CMenuSideColumn& operator=(const CMenuSideColumn&) = delete;

  /// Loads the pictures and makes the buttons with their help pictures; `own` (a Button) is pushed down.
  /// The application's two gallery flags disable buttons: the first at zero the save button, the second
  /// non-zero the save, gallery, replay and music buttons. The manager is left shown.
  void Create(CApp* app, int own);

  /// Hover sound for a button the cursor enters, click sound for a push; the first button pushed down this
  /// frame, or -1.
  int TakeEvent();
  /// What a push of the button does (see ActOnMenuButton).
  void Act(int button, CAdvCheckWindow& window);
  /// Quit, back and title up again, after the confirmation window closed without leaving.
  void PopUpLeaveButtons();
  /// The page's ways out this frame, `cancel` being the cancel key: with the window closed, cancel goes back
  /// to the calling scene; with it open, cancel or its No closes it (and lets the column's leave buttons up),
  /// its Yes leaves as it asked. True when one of these took the frame (the page does nothing more in it);
  /// `*leaving` then says whether the page is on its way out.
  bool TakeWayOut(CAdvCheckWindow& window, bool cancel, bool* leaving);

  CButtonManager& GetManager() { return m_Manager; }
  VuskGameSDK4th::GameBase::CButtonEx& GetButton(int index) { return m_Buttons[index]; }
  VuskGameSDK4th::GameBase::CMotionTextureBase& GetHelp(int index) { return *m_Help[index]; }

  /// Where button i sits (left, top), for pages and tests.
  static POINT Position(int index);

 private:
  CApp* m_pApp = nullptr;
  CButtonManager m_Manager;
  VuskGameSDK4th::Base::Graphics::Graphics3D::CTextureMulti m_Picture;
  VuskGameSDK4th::GameBase::CButtonEx m_Buttons[kButtons];
  VuskGameSDK4th::Base::Graphics::Graphics3D::CTextureMulti m_HelpPicture;
  std::unique_ptr<VuskGameSDK4th::GameBase::CZoomMotionTexture> m_Help[kButtons];
};

/// What a push of side-column button `button` (a CMenuSideColumn::Button) does on any menu page: another
/// page (with the menus' fade), the confirmation window, or back to the scene that called the page.
void ActOnMenuButton(CApp* app, int button, CAdvCheckWindow& window);

/// The mouse for this frame to each of `managers` in turn, or to none while `open` is false; then each
/// steps a frame.
void FeedButtonManagers(std::initializer_list<CButtonManager*> managers, bool open, bool click, int x, int y);

/// Back to the scene the page was called from, with the menus' fade; a page reached without a call (there
/// is nothing to go back to) goes to the title instead, so the player is never left on an empty screen.
void ReturnFromMenuPage(CApp* app);

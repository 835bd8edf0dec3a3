#pragma once
// The story's inner scenes: a chapter played on the talk screen, a choice among up to four picture buttons
// over the talk screen, and the staff roll.

#include <memory>
#include <string>
#include <vector>

#include "base/math/linear_counter.h"
#include "game/adv_main_scene.h"
#include "game/talk_task.h"
#include "gamebase/button.h"
#include "graphics/graphics3d/texture_multi.h"
#include "sound/sound_ex.h"

/// Plays the chapter script the story names on the application's talk manager; when the script has ended
/// and nothing holds the screen, the story goes on (once).
class CAdvTalkScene : public IInnerGameTask {
 public:
  void Initialize() override;
  void Update() override;
  void Draw() override;
  void Restore() override;
  void Suspend() override;
  void Resume() override;

  CTalkTask* GetTalkTask() { return m_pTalk.get(); }

 private:
  std::unique_ptr<CTalkTask> m_pTalk;
  bool m_bDone = false;
  // The script could not be played: the story goes on instead of waiting for an end that never comes.
  bool m_bFailed = false;
};

/// The choice plate with a button for every non-empty choice picture the story names; the chosen index
/// stays -1 until one is pushed.
class CInnerSelection : public VuskGameSDK4th::GameBase::ITaskWithInput, public VuskGameSDK4th::Base::Template::mediator<CAdvMainScene> {
 public:
  static constexpr int kChoices = 4;

  void Initialize() override;
  void UpdateInput(int x, int y, bool click) override;
  void Update() override;
  void Draw() override;
  void Restore() override;
  void Suspend() override {}
  void Resume() override {}
  void Finalize() override {}

  int GetChosen() const { return m_Chosen; }
  VuskGameSDK4th::GameBase::CButton& GetButton(int index) { return m_Buttons[index & 3]; }

 private:
  int m_Chosen = -1;
  VuskGameSDK4th::Base::Graphics::Graphics3D::CTextureMulti m_Plate;
  VuskGameSDK4th::Base::Graphics::Graphics3D::CTextureMulti m_ButtonPictures[kChoices];
  VuskGameSDK4th::GameBase::CButton m_Buttons[kChoices];
};

/// The talk screen with the choice plate as its input child; the chosen index goes into the save record
/// and the story goes on.
class CAdvSelectionScene : public IInnerGameTask {
 public:
  void Initialize() override;
  void Update() override;
  void Draw() override;
  void Restore() override;
  void Suspend() override;
  void Resume() override;
  void Finalize() override { m_Selection.Finalize(); }

  CInnerSelection& GetSelection() { return m_Selection; }

 private:
  bool m_bDone = false;
  std::unique_ptr<CTalkTask> m_pTalk;
  CInnerSelection m_Selection;
};

/// Two pictures faded in and out to the story's music; the first can be cut short at once, the second only
/// once the logo has been seen to its end. Then the story goes on (to the title).
class CAdvStaffrollScene : public IInnerGameTask {
 public:
  /// Its pictures, in the order they are shown.
  static std::vector<std::string> PictureFiles();

  void Initialize() override;
  void Update() override;
  void Draw() override;
  void Finalize() override;

  int GetState() const { return m_State; }
  int GetAlpha() const { return m_Alpha.GetValue(); }
  VuskGameSDK4th::Base::Sound::CSoundEx& GetMusic() { return m_Music; }

 private:
  VuskGameSDK4th::Base::Graphics::Graphics3D::CTextureMulti m_Pictures[2];
  VuskGameSDK4th::Base::Sound::CSoundEx m_Music;
  int m_State = 0;
  VuskGameSDK4th::Base::Math::CLinearCounter m_Alpha;
  VuskGameSDK4th::Base::Math::CLinearCounter m_Wait;
};

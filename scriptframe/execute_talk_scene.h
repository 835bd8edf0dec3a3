#pragma once
// The talk scene of the script frame (kinds 1 and 2): the scene in which an adventure script plays in one
// of the frame's two talk managers. It feeds the talk manager the player's input, carries out what the
// message window's buttons ask for (save, load, configuration, skip, auto, backlog, voice, title, exit),
// guards the title and the exit with the confirmation box, and returns to the calling scene once the
// script has ended.

#include <memory>

#include "adventure/notify_update_config.h"
#include "scriptframe/closing_fade.h"
#include "scriptframe/game_frame.h"
#include "scriptframe/message_box_task.h"

namespace VuskGameSDK4th::GameFrameWithScript {

class CExecuteTalkScene : public IExecuteScene, public GameLibrary::INotifyUpdateConfig {
 public:
  /// The message window's buttons. The scene acts on all but quick save, quick load and going back to a
  /// choice, which it keeps disabled.
  enum MsgButton : int {
    kSave = 0, kLoad = 1, kQuickSave = 2, kQuickLoad = 3, kBackSelection = 4, kSkip = 5, kAuto = 6, kHide = 7,
    kConfig = 8, kTitle = 9, kExit = 10, kLogBack = 11, kLogForward = 12, kVoice = 13,
  };

  /// `playView`: the scene of the replay talk manager (kind 2).
  explicit CExecuteTalkScene(bool playView) : m_bPlayView(playView) {}
  ~CExecuteTalkScene() override = default;

  void Initialize() override;
  void Update() override;
  void Draw() override;
  void Restore() override;
  void Suspend() override;
  void Resume() override;
  void Finalize() override;
  /// The talk alone, for the save thumbnail: no box, no fade.
  void DrawCapture() override;

  void OnUpdateConfig(GameLibrary::CConfigData&) override {}

  bool IsPlayView() const { return m_bPlayView; }
  bool IsExiting() const { return m_Exit.IsRunning(); }
  bool IsReturned() const { return m_bReturned; }
  CGameScript_MessageBoxTask* GetMessageBox() const { return m_pMessageBox.get(); }
  int GetFade() const { return m_Exit.GetAlpha(); }

 private:
  struct PlayerInput {
    int x = -9999, y = -9999;
    bool click = false, right = false;
  };
  // The steps of Update, in order: the box takes the input and steps; the exit fade steps; a right click
  // closes the box; the talk takes the input (true when it used it) and steps; the right-click setting
  // calls its screen; the box's buttons; the message window's buttons; the script's end returns.
  void _UpdateBox(const PlayerInput& in);
  void _CloseBoxOnRightClick(const PlayerInput& in);
  bool _FeedTalk(GameLibrary::CTalkManager& talk, const PlayerInput& in);
  void _CallSceneOnRightClick(GameLibrary::CTalkManager& talk, const PlayerInput& in, bool taken);
  void _ActOnBoxButtons();
  void _ActOnWindowButtons(GameLibrary::CTalkManager& talk);
  void _ActOnModeButtons(GameLibrary::CTalkManager& talk);
  void _ActOnLeaveButtons(GameLibrary::CTalkManager& talk);
  void _ReturnAtScriptEnd(GameLibrary::CTalkManager& talk);
  GameLibrary::CTalkManager* _Talk() const;
  bool _Blocked() const;
  bool _BoxBusy() const;
  void _StopVoices();
  void _GoToTitle();
  void _StartExit();
  void _ResetTitleAndExit();
  void _Call(int kind);

  bool m_bPlayView;
  bool m_bReturned = false;
  std::unique_ptr<CGameScript_MessageBoxTask> m_pMessageBox;
  CClosingFade m_Exit;
};

}  // namespace VuskGameSDK4th::GameFrameWithScript

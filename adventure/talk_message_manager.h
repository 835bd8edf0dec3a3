#pragma once
// The talk manager's message window: the window with its buttons, the speaker name and the message text
// with the voice of the message, the backlog and the wait mark. Its layout comes from the "Msg" keys of
// "cfg\init.ini" and its buttons from the message-button file, both read once when it is made. Show and
// hide are requests, carried out by the next Update in a fixed order: the text waits for the window to stand
// still, and the window hides only once the text has gone.

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "adventure/config_data.h"
#include "adventure/talk_manager_data.h"
#include "adventure/talk_msg_log_task.h"
#include "adventure/talk_msg_task.h"
#include "adventure/talk_msg_win_task.h"
#include "adventure/talk_sound_factory.h"
#include "base/appframe/initializer_script.h"
#include "base/file/script_reader.h"
#include "gamebase/task.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics3D {
class CTextureTextPool;
}

namespace VuskGameSDK4th::GameLibrary {

/// One section of a message-button file.
struct MsgButtonSection {
  /// "#inner": a button on the window; else "#under", a button on the plate.
  bool inner = false;
  std::string name;
  /// The id the name stands for (0 "Save" ... 13 "Voice"), or -1.
  int id = -1;
  std::string file;
  /// 0 stays pushed, 1 pops up, 2 toggles; anything else (and a line not read) keeps the button's defaults.
  int behaviour = -1;
  int x = 0, y = 0;
  int columns = 0, rows = 0;
  CTalkMsgWinTask::Cells cells{};
  std::string hoverFile;
  int hoverX = 0, hoverY = 0;
  int hoverKind = 0;
};

/// The sections of a message-button file in file order (at most 20 of each kind).
std::vector<MsgButtonSection> ParseMessageButtons(Base::File::CScriptReader& reader);
/// The id of a button name, or -1 (exact and case-sensitive).
int MessageButtonId(const std::string& name);

class CTalkMessageManager : public GameBase::ITask {
 public:
  /// Requests, carried out by the next Update.
  enum Request { kNone = 0, kShowEffect = 1, kShowNow = 2, kHideEffect = 3, kHideNow = 4 };
  static constexpr int kButtons = 14;
  static constexpr int kButtonTable = 100;
  static constexpr int kMaxSectionsPerKind = 20;
  static constexpr int kLogCapacity = 60;
  static constexpr const char* kButtonFile = "cfg\\msg_button.ini";
  static constexpr const char* kPlayViewButtonFile = "cfg\\msg_button_playview.ini";

  /// Reads the start-up keys of the application and the button file of its kind.
  CTalkMessageManager(CConfigData* config, bool playView, SoundFactory factory = DefaultSoundFactory());
  /// The same with the keys and the button file given.
  CTalkMessageManager(CConfigData* config, bool playView, const Base::AppFrame::CInitializerScript& init,
                      const std::string& buttonFile, SoundFactory factory = DefaultSoundFactory());
  ~CTalkMessageManager() override;
  CTalkMessageManager(const CTalkMessageManager&) = delete;
  CTalkMessageManager& operator=(const CTalkMessageManager&) = delete;

  /// The talk manager's skip test: no voice starts while skipping.
  void SetSkipQuery(std::function<bool()> isSkipping) { m_IsSkipping = std::move(isSkipping); }

  bool IsPlayView() const { return m_bPlayView; }

  // ITask: Update runs the requests, then the tasks; Draw the window, the message or the backlog, then the
  // plate.
  void Initialize() override;
  void Update() override;
  void Draw() override;
  void Restore() override;
  void Suspend() override;
  void Resume() override;
  void Finalize() override;

  virtual void ShowWindow();
  virtual void ShowWindowNow();
  /// Hide with effect when the window is active, not disappearing and no hide at once is asked for.
  virtual void HideWindow();
  virtual void HideWindowNow();
  virtual void ShowWindowAndText();
  virtual void ShowWindowAndTextNow();
  virtual void HideText();
  virtual void HideTextNow();
  virtual bool IsWindowVisible() const;
  virtual bool IsWindowMoving() const;
  virtual bool IsWindowAppearing() const;
  virtual bool IsWindowHiding() const;
  virtual bool IsTextVisible() const;
  virtual bool IsTextAppearing() const;
  virtual bool IsTextHiding() const;

  virtual void SetMessage(const MSG_INFO& message);
  /// Shows the message and adds it to the backlog.
  virtual void AddMessage(const MSG_INFO& message);
  virtual void AddLog(const MSG_INFO& message);
  virtual void StopVoice();
  virtual bool IsVoicePending();
  virtual int GetVoiceType() const;
  /// True when the message's voice would play: a file, and neither the voice volume nor its type's is 0.
  bool HasPlayableVoice(const MSG_INFO& message) const { return IsVoiceAudible(*m_pConfig, message.m_Voice); }
  bool IsVoicePlaying() { return m_Text->IsVoicePlaying(); }
  /// Plays the shown message's voice again.
  virtual void ReplayVoice();

  virtual void OpenLog();
  virtual void OpenLogAt(int index);
  virtual void LogOlder();
  virtual void LogNewer();
  virtual void CloseLog();
  virtual void ClearLog();
  virtual bool IsLogOpen() const { return m_Log->IsOpen(); }
  virtual bool HasOlderLog() const { return m_Log->HasOlder(); }
  virtual int GetLogIndex() const { return m_Log->IsOpen() ? m_Log->GetIndex() : 0; }
  virtual void SetLogCapacity(int capacity);
  /// The backlog entry, or null.
  const MSG_INFO* GetLogEntry(int index) const { return m_Log->GetEntry(index); }
  /// The open entry's voice can be played.
  bool CanReplayLogVoice() const { return m_Log->CanReplayVoice(); }
  Base::Sound::CSoundEx& GetLogVoice() { return m_Log->GetVoice(); }

  /// One more text step (the faster message speeds).
  virtual void StepText();
  virtual void SetCharInterval(int frames);
  virtual void SetCharValue(int value);
  virtual void SetAppearMotion(int motion, int frames);
  virtual void SetDisappearMotion(int motion, int frames);

  // Buttons by id (0 Save ... 13 Voice). Without a button for an id every test is false and every change
  // does nothing.
  virtual bool InputToWindow(int x, int y, bool click);
  virtual bool IsButtonEnter(int id) const;
  virtual bool IsButtonPushed(int id) const;
  virtual bool IsButtonPushDown(int id) const;
  virtual bool IsButtonPushUp(int id) const;
  virtual bool IsButtonDisabled(int id) const;
  virtual void PushButtonDown(int id);
  virtual void PushButtonUp(int id);
  /// Back to normal and enabled.
  virtual void ResetButton(int id);
  virtual void DisableButton(int id);
  /// The window-task index of the button that bears an id, or -1.
  int GetButtonIndex(int id) const;

  virtual void SetPhaseWindow(const std::string& name, int x, int y);
  virtual std::string GetPhaseWindowName() const { return m_Window->GetPhaseWindowName(); }

  virtual TalkMessageManagerData GetState() const { return m_Data; }
  virtual void Restore(const TalkMessageManagerData& data);
  virtual void Reset();

  /// The pool every text of the window takes its character textures from (the process's by default); set
  /// it before any message is shown.
  void SetTextPool(Base::Graphics::Graphics3D::CTextureTextPool* pool);

  CTalkMsgWinTask& GetWindowTask() { return *m_Window; }
  CTalkMsgTask& GetTextTask() { return *m_Text; }
  CTalkMsgLogTask& GetLogTask() { return *m_Log; }
  CTalkMsgWaitMarkTask& GetWaitMark() { return *m_WaitMark; }

 private:
  void _ReadKeys(const Base::AppFrame::CInitializerScript& init);
  void _ReadButtons(const std::string& file);
  bool _Skipping() const { return m_IsSkipping && m_IsSkipping(); }
  /// The window-task index of an id, or -1.
  int _Index(int id) const { return GetButtonIndex(id); }

  CConfigData* m_pConfig;
  bool m_bPlayView;
  std::function<bool()> m_IsSkipping;
  std::unique_ptr<CTalkMsgTask> m_Text;
  std::unique_ptr<CTalkMsgLogTask> m_Log;
  std::unique_ptr<CTalkMsgWinTask> m_Window;
  std::unique_ptr<CTalkMsgWaitMarkTask> m_WaitMark;
  bool m_bVoiceDone = true;
  int m_WindowRequest = kNone;
  int m_TextRequest = kNone;
  TalkMessageManagerData m_Data;
  std::array<int, kButtonTable> m_ButtonTable;
};

}  // namespace VuskGameSDK4th::GameLibrary

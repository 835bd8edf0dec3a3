#pragma once
// The talk manager's message window: the window and the message text with their show and hide requests,
// the message's voice (played once), the backlog with its own voice, and the text speed. This is the
// window's state machine; its pictures, text layout and buttons join it with the window task.

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "adventure/config_data.h"
#include "adventure/talk_manager_data.h"
#include "adventure/talk_sound_factory.h"

namespace VuskGameSDK4th::GameLibrary {

/// The volume in percent of a voice type; a type outside the table counts as type 0.
int VoiceTypeVolume(const CConfigData& config, int type);

class CTalkMessageManager {
 public:
  /// Requests, carried out by the next Update.
  enum Request { kNone = 0, kShowEffect = 1, kShowNow = 2, kHideEffect = 3, kHideNow = 4 };
  /// The window's and the text's states.
  enum State { kInactive = 0, kAppearing = 1, kShown = 2, kDisappearing = 3 };
  static constexpr int kButtons = 14;
  /// Frames the window takes to appear or disappear with its effect.
  static constexpr int kWindowMotionFrames = 10;
  static constexpr int kLogCapacity = 60;

  CTalkMessageManager(CConfigData* config, bool playView, SoundFactory factory = DefaultSoundFactory());
  virtual ~CTalkMessageManager();
  CTalkMessageManager(const CTalkMessageManager&) = delete;
  CTalkMessageManager& operator=(const CTalkMessageManager&) = delete;

  /// The talk manager's skip test: no voice starts while skipping.
  void SetSkipQuery(std::function<bool()> isSkipping) { m_IsSkipping = std::move(isSkipping); }

  bool IsPlayView() const { return m_bPlayView; }

  virtual void Update();
  virtual void Draw() {}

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
  bool HasPlayableVoice(const MSG_INFO& message) const;
  bool IsVoicePlaying();
  /// Plays the shown message's voice again.
  virtual void ReplayVoice();

  virtual void OpenLog();
  virtual void OpenLogAt(int index);
  virtual void LogOlder();
  virtual void LogNewer();
  virtual void CloseLog();
  virtual void ClearLog();
  virtual bool IsLogOpen() const { return m_bLogOpen; }
  virtual bool HasOlderLog() const;
  virtual int GetLogIndex() const { return m_bLogOpen ? m_LogIndex : 0; }
  virtual void SetLogCapacity(int capacity);
  /// The backlog entry, or null.
  const MSG_INFO* GetLogEntry(int index) const;
  /// The open entry's voice can be played.
  bool CanReplayLogVoice() const;
  Base::Sound::CSoundEx& GetLogVoice() { return *m_LogVoice; }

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
  virtual void ResetButton(int id);
  virtual void DisableButton(int id);

  virtual void SetPhaseWindow(const std::string& name, int x, int y);
  virtual std::string GetPhaseWindowName() const { return m_PhaseWindow; }

  virtual TalkMessageManagerData GetState() const { return m_Data; }
  virtual void Restore(const TalkMessageManagerData& data);
  virtual void Reset();

 private:
  void _TextStep();
  void _TrimLog();
  void _PlayVoice();
  void _OpenLog(int index);
  bool _Skipping() const { return m_IsSkipping && m_IsSkipping(); }

  CConfigData* m_pConfig;
  bool m_bPlayView;
  SoundFactory m_Factory;
  std::function<bool()> m_IsSkipping;
  std::unique_ptr<Base::Sound::CSoundEx> m_Voice;
  std::unique_ptr<Base::Sound::CSoundEx> m_LogVoice;
  bool m_bVoiceDone = true;
  int m_WindowRequest = kNone;
  int m_TextRequest = kNone;
  State m_Window = kInactive;
  State m_Text = kInactive;
  int m_WindowFrames = 0;
  // The text speed in force: kept by Reset, as the text keeps its layout settings.
  int m_CharInterval = 0;
  int m_AppearFrames = 0;
  int m_TextFrames = 0;
  bool m_bLogOpen = false;
  int m_LogIndex = 0;
  std::string m_PhaseWindow;
  TalkMessageManagerData m_Data;
};

}  // namespace VuskGameSDK4th::GameLibrary

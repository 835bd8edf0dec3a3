#pragma once
// The message on screen: the speaker name and the message text, each laid out character by character, and
// the message's voice. The message manager hands it each message and starts and stops its appearance.

#include <functional>
#include <memory>
#include <string>

#include "adventure/config_data.h"
#include "adventure/talk_manager_data.h"
#include "base/template/mediator.h"
#include "gamebase/string_texture.h"
#include "gamebase/task.h"
#include "sound/sound_ex.h"

namespace VuskGameSDK4th::GameLibrary {

class CTalkMessageManager;

/// How a name or a message text looks, from the start-up keys.
struct MsgTextStyle {
  int quality = 0;
  /// The text textures' effect mode.
  int type = 0;
  int fontSize = 0;
  uint32_t color = 0xFF000000;
  int offsetX = 1, offsetY = 1;
  uint32_t edgeColor = 0xFF000000;
  int edgeAlpha = 255;
  int charSpacing = 0;
  int lineSpacing = 0;
  int maxChars = 0;
  int maxLines = 0;
  int x = 0, y = 0;
};

/// Gives a text every value of a style, in the order the style lists them.
void ApplyTextStyle(GameBase::CStringTexture& text, const MsgTextStyle& style);

/// The volume in percent of a voice type; a type outside the table counts as type 0.
int VoiceTypeVolume(const CConfigData& config, int type);
/// A voice can be heard: it names a file, and neither the voice volume nor its type's volume is 0.
bool IsVoiceAudible(const CConfigData& config, const std::string& voice);

class CTalkMsgTask : public GameBase::ITask, public Base::Template::mediator<CTalkMessageManager> {
 public:
  CTalkMsgTask(CConfigData* config, std::unique_ptr<Base::Sound::CSoundEx> voice);
  ~CTalkMsgTask() override;
  CTalkMsgTask(const CTalkMsgTask&) = delete;
  CTalkMsgTask& operator=(const CTalkMsgTask&) = delete;

  void SetNameStyle(const MsgTextStyle& style) { ApplyTextStyle(m_Name, style); }
  void SetTextStyle(const MsgTextStyle& style) { ApplyTextStyle(m_Text, style); }
  /// Frames between two characters of the message text (the name keeps its own pace).
  void SetCharInterval(int frames) { m_Text.SetAppearDelay(frames); }
  void SetCharValue(int value) { m_Text.SetDisappearDelay(value); }
  void SetAppearMotion(int motion, int frames);
  void SetDisappearMotion(int motion, int frames);

  /// Lays name and text out anew, hidden, and keeps the message.
  void SetMessage(const MSG_INFO& message);
  const MSG_INFO& GetMessage() const { return m_Message; }
  /// The name whole at once; the text one character after another.
  void StartShow();
  void ShowNow();
  /// The message is forgotten; the name goes at once, the text with its disappear motion.
  void StartHide();
  void HideNow();
  bool IsActive() const { return m_Text.IsActive(); }
  bool IsAppearing() const { return m_Text.IsAppearing(); }
  bool IsHiding() const { return m_Text.IsDisappearing(); }

  bool HasPlayableVoice() const { return IsVoiceAudible(*m_pConfig, m_Message.m_Voice); }
  /// Plays the message's voice once, unless it cannot be heard or `skipping`.
  void PlayVoice(bool skipping);
  void StopVoice() { m_Voice->Stop(); }
  bool IsVoicePlaying() { return m_Voice->IsPlay(); }

  void Initialize() override {}
  void Update() override;
  void Draw() override;
  void Restore() override;
  void Suspend() override;
  void Resume() override;
  void Finalize() override {}

  GameBase::CStringTexture& GetNameText() { return m_Name; }
  GameBase::CStringTexture& GetText() { return m_Text; }

 private:
  CConfigData* m_pConfig;
  GameBase::CStringTexture m_Name;
  GameBase::CStringTexture m_Text;
  MSG_INFO m_Message;
  std::unique_ptr<Base::Sound::CSoundEx> m_Voice;
};

}  // namespace VuskGameSDK4th::GameLibrary

#pragma once
// The message and flow commands of the adventure scripts.

#include "adventure/talk_translator.h"

namespace VuskGameSDK4th::GameLibrary {

/// Commands that do nothing but the common first step and answer with a fixed status.
template <int Status>
class CTransNoEffect : public CTalkTranslatorBase {
 public:
  int Execute(const SCRIPT_COMMAND& command) override;
};

class CTransComment final : public CTransNoEffect<2> {};
class CTransShowBalloon final : public CTransNoEffect<1> {};
class CTransHideBalloon final : public CTransNoEffect<2> {};
class CTransHideAllBalloon final : public CTransNoEffect<2> {};

/// int 0 milliseconds, then the fixed, hold, click-ends and right-click-ends flags.
class CTransWait final : public CTalkTranslatorBase {
 public:
  int Execute(const SCRIPT_COMMAND& command) override;
};

class CTransShowMsgWindow final : public CTalkTranslatorBase {
 public:
  int Execute(const SCRIPT_COMMAND& command) override;
};

class CTransHideMsgWindow final : public CTalkTranslatorBase {
 public:
  int Execute(const SCRIPT_COMMAND& command) override;
};

/// String 0 the speaker, string 1 the text, string 2 the voice; int 0 the voice volume, int 1 its pan.
class CTransShowMsg final : public CTalkTranslatorBase {
 public:
  int Execute(const SCRIPT_COMMAND& command) override;
};

/// In a replay talk manager, jumps to branch 0.
class CTransIsPlayView final : public CTalkTranslatorBase {
 public:
  int Execute(const SCRIPT_COMMAND& command) override;
};

class CTransIsZangekiWait final : public CTalkTranslatorBase {
 public:
  int Execute(const SCRIPT_COMMAND& command) override;
};

/// A message for the backlog only.
class CTransPushMessageLog final : public CTalkTranslatorBase {
 public:
  int Execute(const SCRIPT_COMMAND& command) override;
};

/// The voice file of a message: "voice\" in front and ".ogg" behind when missing; "voice\.ogg" and ""
/// mean no voice.
std::string CompleteVoiceName(const std::string& voice);

}  // namespace VuskGameSDK4th::GameLibrary

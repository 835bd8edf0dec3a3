#pragma once
// The sound commands of the adventure scripts: music, sound effects and voices played, stopped and faded
// on the talk manager's channels, and a list of voices played one after another.

#include <span>
#include <string>
#include <vector>

#include "adventure/talk_translator.h"

namespace VuskGameSDK4th::GameLibrary {

#define VUSK_SOUND_COMMAND(name)                         \
  class name final : public CTalkTranslatorBase {        \
   public:                                               \
    int Execute(const SCRIPT_COMMAND& command) override; \
  };

VUSK_SOUND_COMMAND(CTransPlayBGM)
VUSK_SOUND_COMMAND(CTransStopBGM)
VUSK_SOUND_COMMAND(CTransStopAllBGM)
VUSK_SOUND_COMMAND(CTransSetBGMVolume)
VUSK_SOUND_COMMAND(CTransSetBGMPan)
VUSK_SOUND_COMMAND(CTransPlaySE)
VUSK_SOUND_COMMAND(CTransStopSE)
VUSK_SOUND_COMMAND(CTransStopAllSE)
VUSK_SOUND_COMMAND(CTransSetSEVolume)
VUSK_SOUND_COMMAND(CTransSetSEPan)
VUSK_SOUND_COMMAND(CTransStopAllSound)
VUSK_SOUND_COMMAND(CTransPlayVoice)
VUSK_SOUND_COMMAND(CTransStopVoice)
VUSK_SOUND_COMMAND(CTransStopAllVoice)
VUSK_SOUND_COMMAND(CTransSetVoiceVolume)
VUSK_SOUND_COMMAND(CTransSetVoicePan)
VUSK_SOUND_COMMAND(CTransMultiPlayBGM)
VUSK_SOUND_COMMAND(CTransMultiPlaySE)
VUSK_SOUND_COMMAND(CTransMultiPlayVoice)

#undef VUSK_SOUND_COMMAND

/// The sound commands' slots (codes 30-48).
std::span<const TranslatorSlot> GetSoundCommandSlots();

/// The voice list of a multi-voice command: the first token of each line, completed like a message's
/// voice, without empty names and "voice\.ogg", at most `kMaxVoiceList` names.
std::vector<std::string> ParseVoiceList(const std::string& text);
constexpr size_t kMaxVoiceList = 20;

}  // namespace VuskGameSDK4th::GameLibrary

#pragma once
// The command objects of the adventure scripts: one object per command code in one process-wide table of
// 200 slots, shared by every talk manager; a talk manager's factory hands them out bound to itself.

#include <array>
#include <memory>
#include <span>

#include "adventure/script_translator.h"
#include "adventure/talk_command_target.h"
#include "base/template/mediator.h"

namespace VuskGameSDK4th::GameLibrary {

/// Base of every command class: acts on the talk manager its factory bound it to, and holds nothing else.
class CTalkTranslatorBase : public IScriptTranslator, public Base::Template::mediator<ITalkCommandTarget> {};

class CTalkTranslatorFactory : public IScriptTranslatorFactory, public Base::Template::mediator<ITalkCommandTarget> {
 public:
  explicit CTalkTranslatorFactory(ITalkCommandTarget* owner = nullptr)
      : Base::Template::mediator<ITalkCommandTarget>(owner) {}
  /// The shared object of the code, now bound to this factory's talk manager.
  IScriptTranslator* Create(int code) override;
  /// The objects belong to the table: nothing to do.
  void Release(IScriptTranslator*) override {}
};

/// One command family's share of the table: the code and how to make its object.
struct TranslatorSlot {
  int m_Code;
  std::unique_ptr<CTalkTranslatorBase> (*m_Make)();
};

class CTalkTranslatorCreator {
 public:
  static constexpr int kSlots = 200;

  /// Fills the slots of every command family, in code order.
  CTalkTranslatorCreator();
  virtual ~CTalkTranslatorCreator();
  CTalkTranslatorCreator(const CTalkTranslatorCreator&) = delete;
  CTalkTranslatorCreator& operator=(const CTalkTranslatorCreator&) = delete;

  /// The object of the slot; a code outside 0 to 199 gets slot 0 (a comment); null for an empty slot.
  CTalkTranslatorBase* GetTranslator(int code) const;

 private:
  std::array<std::unique_ptr<CTalkTranslatorBase>, kSlots> m_Translator;
};

/// The process-wide table, made on first use from any thread.
CTalkTranslatorCreator& GetTalkTranslatorCreator();

/// The message and flow commands' slots (codes 0-8, 60, 73, 89). The picture and sound commands add
/// their own families to the table beside it.
std::span<const TranslatorSlot> GetMessageCommandSlots();

/// The first step of every command: tells the script tool the command's id, records the command as read,
/// and, on a device with room to spare, from a wait or a message looks ahead to the next wait or message
/// to have its pictures and sounds built in advance.
void PreloadAhead(const SCRIPT_COMMAND& command, ITalkCommandTarget& target);

/// The same look-ahead into the opening of the script the target names to follow, before any script
/// plays: from its first command up to and including its first wait or message, under the same gates.
void PreloadFollowingOpening(ITalkCommandTarget& target);

/// The particle parameters of a particle command (code 95): pictures from strings 0 to 4, speed and sway
/// in thousandths, direction, spread, amount and the position.
ParticleInitializeInfo MakeParticleInfo(const SCRIPT_COMMAND& command);

/// Test seam: the texture memory and debug-mode gates of the look-ahead read these instead of the device
/// and "cfg\init.ini" when set (negative: ask as usual).
void SetPreloadAheadGates(int64_t textureMemory, int debugMode);

}  // namespace VuskGameSDK4th::GameLibrary

#pragma once

#include "adventure/script_command.h"

namespace VuskGameSDK4th::GameLibrary {

/// One command of the adventure scripts. Execute returns what the runner does next: 1 advance and stop for
/// this frame, 2 advance and run the next command at once, 4 the command moved the position itself (run
/// the command now there), anything else stay and run this command again next time.
class IScriptTranslator {
 public:
  virtual int Execute(const SCRIPT_COMMAND& command) = 0;
  virtual ~IScriptTranslator() = default;
};

/// Gives the command object of a code.
class IScriptTranslatorFactory {
 public:
  /// None for a code without a command.
  virtual IScriptTranslator* Create(int code) = 0;
  virtual void Release(IScriptTranslator* translator) = 0;
  virtual ~IScriptTranslatorFactory() = default;
};

}  // namespace VuskGameSDK4th::GameLibrary

// The script tool's shared block as any program of the session may fill it: the input is written over the
// whole block (the rest zero) the way the tool writes its request, then the game reads the script it asks for
// and judges whether it is a script of the game, and writes what it plays back over the tool's bytes.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "adventure/saved_path.h"
#include "adventure/script_tool_helper.h"
#include "adventure/script_tool_interface.h"
#include "base/file/file_mapping.h"

using namespace VuskGameSDK4th;
using GameLibrary::CScriptToolInterface;

namespace {

// One block for each fuzzing process (several may run at once).
const std::string& BlockName() {
  static const std::string name = "ScriptToolRequestFuzz" + std::to_string(getpid());
  return name;
}

// The game's link and the tool's handle on the block, for every input of the process. They end with the
// process as a game's link does: the game made the block, and its end removes the block's name, so a run
// leaves nothing in the system's shared memory.
struct Link {
  GameLibrary::CScriptToolHelper game{BlockName()};
  Base::File::CFileMapping tool;
  Link() {
    game.Initialize({"game", GameLibrary::CScriptToolHelper::kExecuteArgument});
    tool.Create(BlockName().c_str(), CScriptToolInterface::kBlockSize);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Link link;
  GameLibrary::CScriptToolHelper& game = link.game;
  if (!game.IsAttached()) return 0;

  if (auto* block = static_cast<uint8_t*>(link.tool.Map())) {
    std::memset(block, 0, CScriptToolInterface::kBlockSize);
    std::memcpy(block, data, std::min<size_t>(size, CScriptToolInterface::kBlockSize));
    link.tool.Unmap();
  }
  const std::string requested = game.GetRequestedScript();
  if (GameLibrary::IsGameDataPath(requested)) game.NotifyScript(requested);
  // The input's tail as a name the game plays (longer than the field, cut in a double-byte character).
  if (size > CScriptToolInterface::kBlockSize)
    game.NotifyScript(std::string(reinterpret_cast<const char*>(data) + CScriptToolInterface::kBlockSize,
                                  size - CScriptToolInterface::kBlockSize));
  game.NotifyCommand(static_cast<uint32_t>(size));
  return 0;
}

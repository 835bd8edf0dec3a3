#include "scriptframe/script_api_reference.h"

#include "scriptframe/game_frame.h"
#include "scriptframe/game_script.h"

namespace VuskGameSDK4th::GameFrameWithScript {

namespace {
// Table cells must not break the table.
std::string Cell(const char* text) {
  std::string out;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p == '|') out += '\\';
    out += *p;
  }
  return out;
}
}  // namespace

std::string WriteScriptApiReference() {
  std::string out =
      "# Scene-script functions\n"
      "\n"
      "The functions the engine binds into the root table of every scene script, in binding order. Arguments\n"
      "are read by position with the type named; a missing argument, or one of another type, reads as false,\n"
      "0, 0.0 or the empty string (an integer is not read as a float: write 1.0, not 1). A function given an id\n"
      "that no live object of its kind holds does nothing and returns false, 0 or 0.0.\n"
      "\n"
      "Sprites, divided sprites and button sprites share one id space (loading one kind under an id replaces\n"
      "whatever picture held it; higher ids draw on top); sounds and counters have id spaces of their own.\n"
      "\"Suspend\" ends the script's turn for this frame; the script goes on from there on the next frame.\n"
      "\n"
      "| # | Function | Arguments | Returns |\n"
      "|---|---|---|---|\n";
  int n = 0;
  for (const ScriptFunctionInfo& f : CGameScript::GetFunctionTable()) {
    const std::string arguments = f.arguments[0] == '\0' ? "none" : Cell(f.arguments);
    const std::string result = std::string(f.result) == "yields" ? "nothing (gives up the frame)"
                               : std::string(f.result) == "none" ? "nothing"
                                                                  : f.result;
    out += "| " + std::to_string(++n) + " | `" + f.name + "` | " + arguments + " | " + result + " |\n";
  }
  out +=
      "\n"
      "## Scene and data functions\n"
      "\n"
      "Bound after the functions above into every script the script scene runs. Scenes are named by kind\n"
      "(\"Normal\", \"Talk\", \"Talk_PlayView\", \"Config\", \"CgView\", \"PlayView\", \"SoundView\", \"Save\", \"Load\",\n"
      "\"CgView_Inner\", \"ScriptTool\", \"Clear_JumpInitScene\", \"Clear_JumpTitleScene\"; exact case); any other name\n"
      "is a script file, entered at its function \"scene\". Transitions are named \"Trans_None\" (0) to\n"
      "\"Trans_ZyamiZyami2\" (55) and \"Trans_Flush\" (-1); an unknown name is \"Trans_None\". Scene changes take\n"
      "effect at the start of the next frame. An index outside its store reads 0 or \"\" and writes nothing.\n"
      "\n"
      "| # | Function | Arguments | Returns |\n"
      "|---|---|---|---|\n";
  for (const FrameFunctionInfo& f : CGameFrameWithScript::GetFunctionTable()) {
    const std::string arguments = f.arguments[0] == '\0' ? "none" : Cell(f.arguments);
    const std::string result = std::string(f.result) == "none" ? "nothing" : f.result;
    out += "| " + std::to_string(++n) + " | `" + f.name + "` | " + arguments + " | " + result + " |\n";
  }
  return out;
}

}  // namespace VuskGameSDK4th::GameFrameWithScript

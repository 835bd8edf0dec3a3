// Compiled adventure scripts: loading forged files, then walking and running the command graph they
// describe, with the look-ahead on.
#include <cstddef>
#include <cstdint>

#include "adventure/config_data.h"
#include "adventure/script_command_control.h"
#include "adventure/talk_translator.h"

using namespace VuskGameSDK4th::GameLibrary;

namespace {

// Answers every code with a command whose status comes from the script (int argument 0), and jumps where
// branch 0 says for status 4, so forged graphs are run the way the engine runs them.
class Target : public ITalkCommandTarget {
 public:
  Target() : control(&factory) { config.Reset(); }
  CConfigData& GetConfigData() override { return config; }
  CScriptCommandControl& GetCommandControl() override { return control; }
  std::string GetScriptName() override { return "scr\\fuzz.txt"; }
  bool IsSkipping() override { return false; }
  bool IsPlayView() override { return true; }
  void SetWait(int, bool, bool, bool, bool) override {}
  void SetSlashWait() override {}
  void ShowMsgWindow() override {}
  void HideMsgWindow() override {}
  void SetMessage(const MSG_INFO&) override {}
  void AddLog(const MSG_INFO&) override {}
  void ShowMsgWindowWithText() override {}
  void ShowTextNow() override {}
  void PreloadLayer(const LayerPreload&) override {}
  void PreloadSound(int, int, const std::string&) override {}
  void PreloadFile(const std::string&) override {}

  class Factory : public IScriptTranslatorFactory {
   public:
    explicit Factory(Target* owner) : m_owner(owner) {}
    class Command : public IScriptTranslator {
     public:
      explicit Command(Target* owner) : m_owner(owner) {}
      int Execute(const SCRIPT_COMMAND& c) override {
        PreloadAhead(c, *m_owner);
        const int status = c.m_Arg[0] & 7;
        if (status == 4) m_owner->control.SetPosition(c.m_BranchId[0]);
        return status;
      }
      Target* m_owner;
    };
    IScriptTranslator* Create(int code) override {
      if ((code & 0xFF) == 25) return nullptr;
      // The shared command objects of the engine's table too, for the codes they serve.
      if (code == 60 || code == 2 || code == 5 || code == 89) {
        CTalkTranslatorFactory shared(m_owner);
        return shared.Create(code);
      }
      return &m_command;
    }
    void Release(IScriptTranslator*) override {}
    Target* m_owner;
    Command m_command{m_owner};
  };

  Factory factory{this};
  CConfigData config;
  CScriptCommandControl control;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Target* target = [] {
    SetPreloadAheadGates(0x7FFFFFFF, 0);
    return new Target;
  }();
  target->config.GetReadChecker().Clear();
  CScriptCommandControl& control = target->control;
  if (!control.LoadFromMemory("scr\\fuzz.txt", data, size)) return 0;
  for (int i = 0; i < control.GetCommandCount(); ++i) {
    const SCRIPT_COMMAND* c = control.GetCommandAt(i);
    control.GetNextId(c->m_Id);
    control.FindCommand(c->m_BranchId[0]);
  }
  int id = 0;
  for (int frame = 0; frame < 8 && control.Execute(id); ++frame) {
  }
  return 0;
}

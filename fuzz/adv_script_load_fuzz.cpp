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
  // The picture and sound commands act on nothing here.
  bool LoadImage(int, bool, const std::string&) override { return true; }
  bool LoadAnime(int, bool, const std::string&, int, int, bool) override { return true; }
  bool LoadAnime2(int, bool, const std::string&, int, bool) override { return true; }
  bool LoadColor(int, bool, int, int, uint32_t) override { return true; }
  bool LoadNoise(int, bool, int, int) override { return true; }
  bool LoadNoiseEx(int, bool, const std::string&, int, int) override { return true; }
  bool LoadScrollX(int, bool, const std::string&, float) override { return true; }
  bool LoadScrollY(int, bool, const std::string&, float) override { return true; }
  bool LoadSand(int, bool, int, int, int, int) override { return true; }
  bool LoadRain(int, bool, int, int, int, int) override { return true; }
  bool LoadRainEx(int, bool, int, int, int, int, int, int) override { return true; }
  bool LoadAura(int, bool, const std::string&, int) override { return true; }
  bool LoadZangeki(int, bool, int, int, int) override { return true; }
  bool LoadMovie(int, bool, const std::string&) override { return true; }
  bool LoadText(int, bool, const std::string&, uint32_t, uint32_t, int, int, int, int) override { return true; }
  bool LoadParticle1(int, bool, int, const ParticleInitializeInfo&) override { return true; }
  void DeleteLayer(int, bool) override {}
  void ClearLayers(bool) override {}
  void SetPos(int, int, int) override {}
  void SetScale(int, float, float, int, int) override {}
  void SetRotate(int, int, int, int) override {}
  void SetMatrix(int, const std::array<float, 16>&) override {}
  void SetBright(int, int) override {}
  void SetBlur(int, int) override {}
  void SetBlendMode(int, int) override {}
  IntPair GetSize(int) override { return {}; }
  void SetWave(int, bool) override {}
  void SetWaveSpeed(int, int) override {}
  void SetWavePitch(int, int) override {}
  void SetWaveAmplitude(int, int) override {}
  void SetInMotion(int, int, int) override {}
  void SetOutMotion(int, int, int) override {}
  void ShowLayer(int) override {}
  void HideLayer(int) override {}
  void ShowLayerNow(int) override {}
  void HideLayerNow(int) override {}
  void ParseAnimationText(int, const std::string&) override {}
  void StartAnimation(int, bool) override {}
  void StopAnimation(int) override {}
  void BeginMotionBlur(int) override {}
  void EndMotionBlur(int) override {}
  bool StartShake(int) override { return true; }
  void StopShake(bool) override {}
  bool UpdateCg(int, int) override { return true; }
  void SetFlushColor(uint32_t) override {}
  bool LoadBitmapFadeRule(const std::string&, int, int) override { return true; }
  void ReleaseBitmapFadeRule() override {}
  void SetBitmapFadeSoftness(int) override {}
  bool LoadSound(int, int, const std::string&) override { return true; }
  bool PlaySound(int, int, int, int, double) override { return true; }
  bool StopSound(int, int, int) override { return true; }
  void StopSoundGroup(int, int) override {}
  bool SetSoundVolume(int, int, int) override { return true; }
  bool SetSoundPan(int, int, int) override { return true; }
  bool FadeSoundVolume(int, int, int, int) override { return true; }
  bool FadeSoundPan(int, int, int, int) override { return true; }
  void SetVoiceList(const std::vector<std::string>&) override {}
  void PlayVoiceList() override {}
  void StopMultiVoice() override {}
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

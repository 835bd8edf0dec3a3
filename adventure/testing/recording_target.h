#pragma once
// Test double of the talk manager for the command tests: records every call a command makes, in order,
// as one line of text each.

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "adventure/config_data.h"
#include "adventure/script_command_control.h"
#include "adventure/talk_command_target.h"
#include "adventure/talk_translator.h"

namespace adventuretest {

using namespace VuskGameSDK4th::GameLibrary;

inline VuskGameSDK4th::Base::AppFrame::CInitializerScript ScreenOf800x600() {
  VuskGameSDK4th::Base::AppFrame::CInitializerScript init;
  init.Add("WindowWidth", "800");
  init.Add("WindowHeight", "600");
  return init;
}

class RecordingTarget : public ITalkCommandTarget {
 public:
  RecordingTarget() : config(ScreenOf800x600()), control(nullptr) { config.Reset(); }

  CConfigData& GetConfigData() override { return config; }
  CScriptCommandControl& GetCommandControl() override { return control; }
  std::string GetScriptName() override { return scriptName; }
  bool IsSkipping() override { return skipping; }
  bool IsPlayView() override { return replay; }
  void SetWait(int frames, bool fixed, bool hold, bool clickEnds, bool rightClickEnds) override {
    std::ostringstream line;
    line << "SetWait " << frames << ' ' << fixed << hold << clickEnds << rightClickEnds;
    calls.push_back(line.str());
  }
  void SetSlashWait() override { calls.push_back("SetSlashWait"); }
  void ShowMsgWindow() override { calls.push_back("ShowMsgWindow"); }
  void HideMsgWindow() override { calls.push_back("HideMsgWindow"); }
  void SetMessage(const MSG_INFO& m) override { calls.push_back("SetMessage " + Describe(m)); }
  void AddLog(const MSG_INFO& m) override { calls.push_back("AddLog " + Describe(m)); }
  void ShowMsgWindowWithText() override { calls.push_back("ShowMsgWindowWithText"); }
  void ShowTextNow() override { calls.push_back("ShowTextNow"); }
  bool LoadImage(int id, bool now, const std::string& name) override {
    return Record("LoadImage", id, now, "[" + name + "]");
  }
  bool LoadAnime(int id, bool now, const std::string& name, int frames, int step, bool blend) override {
    return Record("LoadAnime", id, now, "[" + name + "]", frames, step, blend);
  }
  bool LoadAnime2(int id, bool now, const std::string& name, int speed, bool loop) override {
    return Record("LoadAnime2", id, now, "[" + name + "]", speed, loop);
  }
  bool LoadColor(int id, bool now, int width, int height, uint32_t color) override {
    return Record("LoadColor", id, now, width, height, Hex(color));
  }
  bool LoadNoise(int id, bool now, int width, int height) override { return Record("LoadNoise", id, now, width, height); }
  bool LoadNoiseEx(int id, bool now, const std::string& name, int width, int height) override {
    return Record("LoadNoiseEx", id, now, "[" + name + "]", width, height);
  }
  bool LoadScrollX(int id, bool now, const std::string& name, float speed) override {
    return Record("LoadScrollX", id, now, "[" + name + "]", speed);
  }
  bool LoadScrollY(int id, bool now, const std::string& name, float speed) override {
    return Record("LoadScrollY", id, now, "[" + name + "]", speed);
  }
  bool LoadSand(int id, bool now, int a, int b, int c, int d) override { return Record("LoadSand", id, now, a, b, c, d); }
  bool LoadRain(int id, bool now, int a, int b, int c, int d) override { return Record("LoadRain", id, now, a, b, c, d); }
  bool LoadRainEx(int id, bool now, int a, int b, int c, int d, int e, int f) override {
    return Record("LoadRainEx", id, now, a, b, c, d, e, f);
  }
  bool LoadAura(int id, bool now, const std::string& name, int value) override {
    return Record("LoadAura", id, now, "[" + name + "]", value);
  }
  bool LoadZangeki(int id, bool now, int a, int b, int c) override { return Record("LoadZangeki", id, now, a, b, c); }
  bool LoadMovie(int id, bool now, const std::string& name) override {
    return Record("LoadMovie", id, now, "[" + name + "]");
  }
  bool LoadText(int id, bool now, const std::string& text, uint32_t color, uint32_t color2, int param0, int param1,
                int width, int height) override {
    return Record("LoadText", id, now, "[" + text + "]", Hex(color), Hex(color2), param0, param1, width, height);
  }
  bool LoadParticle1(int id, bool now, int type, const ParticleInitializeInfo& p) override {
    std::ostringstream info;
    info << '{' << p.m_ImageFile[0] << ',' << p.m_ImageFile[4] << ' ' << p.m_fSpeed << ' ' << p.m_fSway << ' '
         << p.m_nDirection << ' ' << p.m_nSpread << ' ' << p.m_nAmount << ' ' << p.m_fX << ' ' << p.m_fY << '}';
    return Record("LoadParticle1", id, now, type, info.str());
  }
  void DeleteLayer(int id, bool now) override { Record("DeleteLayer", id, now); }
  void ClearLayers(bool now) override { Record("ClearLayers", now); }
  void SetPos(int id, int x, int y) override { Record("SetPos", id, x, y); }
  void SetScale(int id, float sx, float sy, int cx, int cy) override { Record("SetScale", id, sx, sy, cx, cy); }
  void SetRotate(int id, int angle, int cx, int cy) override { Record("SetRotate", id, angle, cx, cy); }
  void SetMatrix(int id, const std::array<float, 16>& m) override {
    std::ostringstream line;
    line.precision(3);
    for (float v : m) line << ' ' << (v == 0.0f ? 0.0f : v);
    Record("SetMatrix", id, line.str().substr(1));
  }
  void SetBright(int id, int bright) override { Record("SetBright", id, bright); }
  void SetBlur(int id, int blur) override { Record("SetBlur", id, blur); }
  void SetBlendMode(int id, int mode) override { Record("SetBlendMode", id, mode); }
  IntPair GetSize(int id) override {
    auto it = sizes.find(id);
    return it == sizes.end() ? IntPair{} : it->second;
  }
  void SetWave(int id, bool on) override { Record("SetWave", id, on); }
  void SetWaveSpeed(int id, int value) override { Record("SetWaveSpeed", id, value); }
  void SetWavePitch(int id, int value) override { Record("SetWavePitch", id, value); }
  void SetWaveAmplitude(int id, int value) override { Record("SetWaveAmplitude", id, value); }
  void SetInMotion(int id, int motion, int frames) override { Record("SetInMotion", id, motion, frames); }
  void SetOutMotion(int id, int motion, int frames) override { Record("SetOutMotion", id, motion, frames); }
  void ShowLayer(int id) override { Record("ShowLayer", id); }
  void HideLayer(int id) override { Record("HideLayer", id); }
  void ShowLayerNow(int id) override { Record("ShowLayerNow", id); }
  void HideLayerNow(int id) override { Record("HideLayerNow", id); }
  void ParseAnimationText(int id, const std::string& text) override { Record("ParseAnimationText", id, "[" + text + "]"); }
  void StartAnimation(int id, bool loop) override { Record("StartAnimation", id, loop); }
  void StopAnimation(int id) override { Record("StopAnimation", id); }
  void BeginMotionBlur(int strength) override { Record("BeginMotionBlur", strength); }
  void EndMotionBlur(int frames) override { Record("EndMotionBlur", frames); }
  bool StartShake(int type) override { return Record("StartShake", type); }
  void StopShake(bool atCycleEnd) override { Record("StopShake", atCycleEnd); }
  bool UpdateCg(int transition, int frames) override { return Record("UpdateCg", transition, frames); }
  void SetFlushColor(uint32_t color) override { Record("SetFlushColor", Hex(color)); }
  bool LoadBitmapFadeRule(const std::string& name, int width, int height) override {
    return Record("LoadBitmapFadeRule", "[" + name + "]", width, height);
  }
  void ReleaseBitmapFadeRule() override { Record("ReleaseBitmapFadeRule"); }
  void SetBitmapFadeSoftness(int softness) override { Record("SetBitmapFadeSoftness", softness); }

  bool LoadSound(int group, int slot, const std::string& name) override {
    return Record("LoadSound", group, slot, "[" + name + "]");
  }
  bool PlaySound(int group, int slot, int count, int fadeMs, double start) override {
    return Record("PlaySound", group, slot, count, fadeMs, start);
  }
  bool StopSound(int group, int slot, int fadeMs) override { return Record("StopSound", group, slot, fadeMs); }
  void StopSoundGroup(int group, int fadeMs) override { Record("StopSoundGroup", group, fadeMs); }
  bool SetSoundVolume(int group, int slot, int volume) override { return Record("SetSoundVolume", group, slot, volume); }
  bool SetSoundPan(int group, int slot, int pan) override { return Record("SetSoundPan", group, slot, pan); }
  bool FadeSoundVolume(int group, int slot, int volume, int ms) override {
    return Record("FadeSoundVolume", group, slot, volume, ms);
  }
  bool FadeSoundPan(int group, int slot, int pan, int ms) override { return Record("FadeSoundPan", group, slot, pan, ms); }
  void SetVoiceList(const std::vector<std::string>& names) override {
    std::string line;
    for (const std::string& name : names) line += " [" + name + "]";
    calls.push_back("SetVoiceList" + line);
  }
  void PlayVoiceList() override { Record("PlayVoiceList"); }
  void StopMultiVoice() override { Record("StopMultiVoice"); }

  void PreloadLayer(const LayerPreload& r) override {
    static const char* const kKinds[] = {"image", "anime",   "noise",   "zangeki", "sand",      "rain",  "rainex",
                                         "aura",  "scrollx", "scrolly", "noiseex", "particle1", "anime2"};
    std::ostringstream line;
    line << kKinds[r.m_Kind] << ' ' << r.m_Layer << ' ' << r.m_Now << " [" << r.m_Name << "]";
    for (int v : r.m_Values) line << ' ' << v;
    if (r.m_Kind == LayerPreload::kScrollX || r.m_Kind == LayerPreload::kScrollY) line << " speed " << r.m_Speed;
    if (r.m_Blur != 0) line << " blur " << r.m_Blur;
    if (r.m_Kind == LayerPreload::kParticle1) {
      const ParticleInitializeInfo& p = r.m_Particle;
      line << " {" << p.m_ImageFile[0] << ',' << p.m_ImageFile[1] << ',' << p.m_ImageFile[2] << ' ' << p.m_fSpeed
           << ' ' << p.m_fSway << ' ' << p.m_nDirection << ' ' << p.m_nSpread << ' ' << p.m_nAmount << ' ' << p.m_fX
           << ' ' << p.m_fY << '}';
    }
    calls.push_back(line.str());
  }
  void PreloadSound(int group, int slot, const std::string& name) override {
    calls.push_back("sound " + std::to_string(group) + ' ' + std::to_string(slot) + " [" + name + "]");
  }
  void PreloadFile(const std::string& name) override { calls.push_back("file [" + name + "]"); }
  const CScriptCommandControl* GetFollowingScript() override {
    ++followingAsked;
    return following;
  }

  /// One line: the name and each value after a blank (flags as 0 or 1).
  template <class... Values>
  bool Record(const char* name, const Values&... values) {
    std::ostringstream line;
    line << name;
    ((line << ' ' << values), ...);
    calls.push_back(line.str());
    return true;
  }
  static std::string Hex(uint32_t value) {
    std::ostringstream line;
    line << std::hex << std::uppercase << value;
    return line.str();
  }

  static std::string Describe(const MSG_INFO& m) {
    std::ostringstream line;
    line << '[' << m.m_Name << "][" << m.m_Text << "][" << m.m_Voice << "] " << m.m_Volume << ' ' << m.m_Pan << " type "
         << m.m_VoiceType;
    return line.str();
  }

  CConfigData config;
  CScriptCommandControl control;
  std::string scriptName = "scr\\test.txt";
  bool skipping = false;
  bool replay = false;
  std::vector<std::string> calls;
  /// What GetFollowingScript answers, and how often it was asked.
  const CScriptCommandControl* following = nullptr;
  int followingAsked = 0;
  /// What GetSize answers for a layer id ((0, 0) otherwise).
  std::map<int, IntPair> sizes;
};

/// The look-ahead's gates for one test: texture memory in bytes and debug mode.
class PreloadGates {
 public:
  PreloadGates(int64_t textureMemory, int debugMode) { SetPreloadAheadGates(textureMemory, debugMode); }
  ~PreloadGates() { SetPreloadAheadGates(-1, -1); }
};

/// A command of `code` with int arguments from 0 and strings from 0.
inline SCRIPT_COMMAND Command(int code, std::initializer_list<int> args = {},
                              std::initializer_list<const char*> strings = {}) {
  SCRIPT_COMMAND c;
  c.m_Code = code;
  c.m_Id = 42;
  size_t n = 0;
  for (int a : args) c.m_Arg[n++] = a;
  n = 0;
  for (const char* s : strings) c.m_Str[n++] = s;
  return c;
}

/// Runs the command's object of the process-wide table on the target; its status, or -1 without one.
inline int RunCommand(ITalkCommandTarget& target, const SCRIPT_COMMAND& command) {
  CTalkTranslatorFactory factory(&target);
  IScriptTranslator* translator = factory.Create(command.m_Code);
  if (translator == nullptr) return -1;
  const int status = translator->Execute(command);
  factory.Release(translator);
  return status;
}

}  // namespace adventuretest

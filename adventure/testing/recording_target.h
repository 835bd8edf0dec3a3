#pragma once
// Test double of the talk manager for the command tests: records every call a command makes, in order,
// as one line of text each.

#include <sstream>
#include <string>
#include <vector>

#include "adventure/config_data.h"
#include "adventure/script_command_control.h"
#include "adventure/talk_command_target.h"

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
  void PreloadLayer(const LayerPreload& r) override {
    static const char* const kKinds[] = {"image", "anime",   "noise",   "zangeki", "sand",      "rain",  "rainex",
                                         "aura",  "scrollx", "scrolly", "noiseex", "particle1", "anime2"};
    std::ostringstream line;
    line << kKinds[r.m_Kind] << ' ' << r.m_Layer << ' ' << r.m_Now << " [" << r.m_Name << "]";
    for (int v : r.m_Values) line << ' ' << v;
    if (r.m_Kind == LayerPreload::kScrollX || r.m_Kind == LayerPreload::kScrollY) line << " speed " << r.m_Speed;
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
};

}  // namespace adventuretest

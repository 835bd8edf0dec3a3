#pragma once
// The talk manager's choices: up to 20 choice pictures over a darkened screen. No command sets choices; a
// restored game that had them on screen shows them again. This is the choices' state; their plate and
// buttons join it with the choice window.

#include <string>
#include <vector>

#include "adventure/config_data.h"
#include "adventure/talk_manager_data.h"

namespace VuskGameSDK4th::GameLibrary {

class CTalkSelectionManager {
 public:
  static constexpr int kMaxChoices = 20;

  explicit CTalkSelectionManager(CConfigData* config) : m_pConfig(config) {}
  virtual ~CTalkSelectionManager() = default;

  virtual void Update() {}
  virtual void Draw() {}
  /// Hides the choices and stores them (at most 20); does not show them.
  virtual void SetChoices(const std::vector<std::string>& names);
  virtual void Show();
  virtual void Hide();
  virtual bool IsShown() const { return m_Data.m_bSelecting; }
  /// True when a choice took the click or has the cursor over it.
  virtual bool InputToChoices(int x, int y, bool click);
  virtual TalkSelectionManagerData GetState() const { return m_Data; }
  virtual void Restore(const TalkSelectionManagerData& data);

  CConfigData* GetConfigData() const { return m_pConfig; }

 private:
  CConfigData* m_pConfig;
  TalkSelectionManagerData m_Data;
};

}  // namespace VuskGameSDK4th::GameLibrary

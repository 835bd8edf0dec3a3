#include "adventure/talk_manager.h"

#include "adventure/script_tool_helper.h"
#include "base/auxiliary/debug_print.h"
#include "base/file/file_pool.h"

namespace VuskGameSDK4th::GameLibrary {

namespace {

constexpr int kWaitsOnSetting = 2;
constexpr int kSkipModeSetting = 7;
constexpr int kWaitSpeedSetting = 12;

}  // namespace

CTalkManager::CTalkManager(CConfigData* config, bool replay)
    : m_pConfig(config), m_bReplay(replay), m_Factory(this), m_pControl(std::make_unique<CScriptCommandControl>(&m_Factory)) {
  m_pConfig->AddObserver(this);
  OnUpdateConfig(*m_pConfig);
}

CTalkManager::~CTalkManager() {
  Base::File::CFilePool::GetInstance().Clear();
  m_pConfig->RemoveObserver(this);
}

void CTalkManager::OnUpdateConfig(CConfigData&) {}

bool CTalkManager::PlayScript(const std::string& name) { return PlayScriptAt(name, CScriptCommandControl::kStartId); }

bool CTalkManager::PlayScriptAt(const std::string& name, uint32_t id) {
  Base::Auxiliary::DebugModePrint("スクリプト再生 : %s", name.c_str());
  Base::File::CFilePool::GetInstance().Clear();
  m_bScriptEnd = false;
  m_Data.m_ScriptName = name;
  m_Data.m_CommandId = id;
  CScriptToolHelper::GetInstance().NotifyScript(name);
  if (!m_pControl->Load(name)) {
    Base::Auxiliary::DebugModePrint("スクリプト再生失敗 : %s", name.c_str());
    return false;
  }
  m_pControl->SetPosition(id);
  return true;
}

void CTalkManager::Update() {
  // The wait counts down; skipping, or waits switched off for a wait that is not fixed, ends it.
  if (IsSkipping() || (m_pConfig->GetSetting(kWaitsOnSetting) == 0 && !m_Data.m_bWaitFixed)) {
    m_Data.m_WaitFrames = 0;
    m_Data.m_bWaitFixed = false;
    m_Data.m_bWaitHold = false;
  }
  if (m_Data.m_WaitFrames > 0) --m_Data.m_WaitFrames;

  if (IsWaiting()) return;
  CScriptReadChecker& read = m_pConfig->GetReadChecker();
  int id = 0;
  if (!m_pControl->Execute(id)) {
    m_bScriptEnd = true;
    read.SetEndRead(m_Data.m_ScriptName, true);
    read.SetRead(m_Data.m_ScriptName, m_pControl->GetCurrentId(), true);
  }
  m_Data.m_CommandId = m_pControl->GetCurrentId();
  read.SetRead(m_Data.m_ScriptName, m_Data.m_CommandId, true);
}

bool CTalkManager::IsSkipping() {
  if (m_pConfig->GetSetting(kSkipModeSetting) == 1) {
    const std::string name = m_pControl->GetScriptName();
    if (name.empty()) return false;
    const uint32_t next = m_pControl->GetNextId(m_pControl->GetCurrentId());
    CScriptReadChecker& read = m_pConfig->GetReadChecker();
    if (!(next != 0 ? read.IsRead(name, next) : read.IsEndRead(name))) return false;
  }
  return m_Data.m_bSkip;
}

void CTalkManager::SetWait(int frames, bool fixed, bool hold, bool clickEnds, bool rightClickEnds) {
  m_Data.m_WaitFrames =
      fixed ? frames
            : static_cast<int>(frames * (200 - m_pConfig->GetSetting(kWaitSpeedSetting)) / 100.0);
  m_Data.m_bWaitFixed = fixed;
  m_Data.m_bWaitHold = hold;
  m_Data.m_bWaitClickEnds = clickEnds;
  m_Data.m_bWaitRightClickEnds = rightClickEnds;
}

bool CTalkManager::IsWaiting() const {
  // The slash wait lasts while the slash layer plays; without a layer manager there is none to wait for.
  if (m_Data.m_bZangekiWait) return false;
  return m_Data.m_WaitFrames > 0 || m_Data.m_bWaitHold;
}

void CTalkManager::ShowMsgWindow() { m_Messages.m_bWindowShown = true; }

void CTalkManager::HideMsgWindow() {
  m_Messages.m_bWindowShown = false;
  m_Messages.m_bTextShown = false;
}

void CTalkManager::SetMessage(const MSG_INFO& message) {
  m_Messages.m_Message = message;
  AddLog(message);
}

void CTalkManager::AddLog(const MSG_INFO& message) {
  auto& log = m_Messages.m_Log;
  log.insert(log.begin(), message);
  if (m_Messages.m_LogMax >= 0 && log.size() > static_cast<size_t>(m_Messages.m_LogMax))
    log.resize(static_cast<size_t>(m_Messages.m_LogMax));
}

void CTalkManager::ShowMsgWindowWithText() {
  m_Messages.m_bWindowShown = true;
  m_Messages.m_bTextShown = true;
}

void CTalkManager::ShowTextNow() { ShowMsgWindowWithText(); }

void CTalkManager::PreloadLayer(const LayerPreload&) {}

void CTalkManager::PreloadSound(int, int, const std::string&) {}

void CTalkManager::PreloadFile(const std::string& name) {
  Base::File::CFilePool::GetInstance().PreloadFile(name.c_str());
}

TalkManagerData CTalkManager::GetState() {
  m_Data.m_Message = m_Messages;
  return m_Data;
}

}  // namespace VuskGameSDK4th::GameLibrary

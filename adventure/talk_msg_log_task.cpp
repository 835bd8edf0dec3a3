/*
 * Keeps past messages in a list, newest first, and shows one of them at a time through a name text
 * and a message text. New messages go in at the front and the list is cut at the back, so an index
 * counts steps back in time. Moving through the log means opening the neighbouring index, and
 * running past the newest entry closes it. The wait mark below is independent of the log: each
 * update advances a fractional frame, which is turned into a column of a picture strip when drawn.
 */
#include "adventure/talk_msg_log_task.h"

#include <algorithm>
#include <cmath>

namespace VuskGameSDK4th::GameLibrary {

namespace {

constexpr D3DFORMAT kPictureFormat = 21;  // A8R8G8B8
constexpr D3DPOOL kPicturePool = 1;

}  // namespace

// ---- backlog -------------------------------------------------------------------------------------------

CTalkMsgLogTask::CTalkMsgLogTask(CConfigData* config, std::unique_ptr<Base::Sound::CSoundEx> voice)
    : m_pConfig(config), m_Voice(std::move(voice)) {}

CTalkMsgLogTask::~CTalkMsgLogTask() {
  m_Name.Clear();
  m_Text.Clear();
}

void CTalkMsgLogTask::_Trim() {
  // Shrinking cuts the back of the list, where the oldest entries are: with a capacity of 60, the
  // 61st message pushes out index 60.
  if (m_Entries.size() > static_cast<size_t>(m_Capacity)) m_Entries.resize(static_cast<size_t>(m_Capacity));
}

void CTalkMsgLogTask::Add(const MSG_INFO& message) {
  m_Entries.insert(m_Entries.begin(), message);
  _Trim();
}

void CTalkMsgLogTask::SetCapacity(int capacity) {
  m_Capacity = capacity >= 1 && capacity <= kMaxCapacity ? capacity : kDefaultCapacity;
  _Trim();
}

// The pointer leads into the vector, so it holds only until the list next changes.
const MSG_INFO* CTalkMsgLogTask::GetEntry(int i) const {
  if (i < 0 || static_cast<size_t>(i) >= m_Entries.size()) return nullptr;
  return &m_Entries[static_cast<size_t>(i)];
}

void CTalkMsgLogTask::Open(int i) {
  const MSG_INFO* entry = GetEntry(i);
  if (entry == nullptr) {
    Close();
    return;
  }
  m_bOpen = true;
  m_Index = i;
  m_Name.SetText(entry->m_Name);
  m_Text.SetText(entry->m_Text);
  m_Name.ShowAll();
  m_Text.ShowAll();
}

void CTalkMsgLogTask::Close() {
  m_bOpen = false;
  m_Index = 0;
  m_Name.Clear();
  m_Text.Clear();
}

// While closed this asks whether there is anything to open at all. With three entries and index 2
// open, entry 3 is missing and the answer is false.
bool CTalkMsgLogTask::HasOlder() const { return GetEntry(m_bOpen ? m_Index + 1 : 0) != nullptr; }

bool CTalkMsgLogTask::HasNewer() const { return m_bOpen && GetEntry(m_Index - 1) != nullptr; }

void CTalkMsgLogTask::Older() {
  if (!m_bOpen) {
    Open(0);
  } else if (HasOlder()) {
    Open(m_Index + 1);
  }
}

void CTalkMsgLogTask::Newer() {
  if (!m_bOpen) {
    // With an empty log Open finds no entry 0 and the log stays closed.
    Open(0);
  } else if (m_Index <= 0) {
    Close();
  } else if (HasNewer()) {
    Open(m_Index - 1);
  }
}

bool CTalkMsgLogTask::CanReplayVoice() const {
  const MSG_INFO* entry = m_bOpen ? GetEntry(m_Index) : nullptr;
  // The settings are read at each call, so a changed volume counts at once.
  return entry != nullptr && IsVoiceAudible(*m_pConfig, entry->m_Voice);
}

void CTalkMsgLogTask::Update() {
  m_Name.Update();
  m_Text.Update();
}

void CTalkMsgLogTask::Draw() {
  if (!m_bOpen) return;
  m_Name.Draw();
  m_Text.Draw();
}

void CTalkMsgLogTask::Restore() {
  m_Name.Restore();
  m_Text.Restore();
}

void CTalkMsgLogTask::Suspend() {
  m_Name.Suspend();
  m_Text.Suspend();
}

void CTalkMsgLogTask::Resume() {
  m_Name.Resume();
  m_Text.Resume();
}

// ---- wait mark -----------------------------------------------------------------------------------------

CTalkMsgWaitMarkTask::~CTalkMsgWaitMarkTask() {
  // The divide was created over the picture, so it goes first.
  m_Divide.Release();
  m_Picture.Release();
}

bool CTalkMsgWaitMarkTask::Load(const std::string& file, int cells, float speed) {
  m_Divide.Release();
  m_Picture.Release();
  // After a failed load the divide is not created again, and Draw tests it before drawing.
  if (!m_Picture.Load(file.c_str(), kPictureFormat, kPicturePool, false)) return false;
  // A missing "MsgWaitMarkPattern" reads as 0: the strip is then one cell.
  m_Cells = std::max(cells, 1);
  m_Divide.Create(&m_Picture, m_Cells, 1);
  // A speed that is not a number would make the frame position one too.
  m_Speed = std::isfinite(speed) ? speed : 0.0f;
  return true;
}

void CTalkMsgWaitMarkTask::Show() {
  m_bVisible = true;
  m_Frame = 0.0f;
}

void CTalkMsgWaitMarkTask::Update() {
  if (!m_bVisible) return;
  // With 4 cells and a speed of 0.25 each cell stays for four updates; 3.75 + 0.25 reaches 4 and
  // wraps to 0.
  m_Frame += m_Speed;
  if (m_Frame >= static_cast<float>(m_Cells)) m_Frame -= static_cast<float>(m_Cells);
}

int CTalkMsgWaitMarkTask::GetCell() const {
  // Kept within the strip, so that a speed beyond the number of cells cannot run the column away.
  return static_cast<int>(std::clamp(m_Frame, 0.0f, static_cast<float>(m_Cells - 1)));
}

void CTalkMsgWaitMarkTask::Draw() {
  if (!m_bVisible || !m_Divide.IsValid()) return;
  m_Divide.Draw(GetCell(), 0, static_cast<float>(m_X), static_cast<float>(m_Y), 0xFFFFFFFF);
}

void CTalkMsgWaitMarkTask::Suspend() { m_Picture.Unload(); }

void CTalkMsgWaitMarkTask::Resume() { m_Picture.Reload(); }

}  // namespace VuskGameSDK4th::GameLibrary

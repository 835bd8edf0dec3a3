#include "adventure/game_data.h"

#include "adventure/indexed_store.h"
#include "adventure/record_archive.h"
#include "base/auxiliary/path_functions.h"
#include "base/auxiliary/system_functions.h"
#include "platform/win_file.h"

namespace VuskGameSDK4th::GameLibrary {

namespace {

// A scene entry takes at least its kind and two string lengths.
constexpr uint32_t kMinSceneBytes = 12;

}  // namespace

CGameData::CGameData() : m_pTalkManagerData(std::make_unique<TalkManagerData>()) { Reset(); }

CGameData::CGameData(const CGameData& other)
    : ISerialize(other),
      m_bExists(other.m_bExists),
      m_Caption(other.m_Caption),
      m_LocalSenarioString(other.m_LocalSenarioString),
      m_LocalSystemString(other.m_LocalSystemString),
      m_LocalSenarioData(other.m_LocalSenarioData),
      m_LocalSystemData(other.m_LocalSystemData),
      m_pTalkManagerData(std::make_unique<TalkManagerData>(*other.m_pTalkManagerData)),
      m_SceneStack(other.m_SceneStack) {}

CGameData& CGameData::operator=(const CGameData& other) {
  if (this != &other) {
    m_bExists = other.m_bExists;
    m_Caption = other.m_Caption;
    m_LocalSenarioString = other.m_LocalSenarioString;
    m_LocalSystemString = other.m_LocalSystemString;
    m_LocalSenarioData = other.m_LocalSenarioData;
    m_LocalSystemData = other.m_LocalSystemData;
    *m_pTalkManagerData = *other.m_pTalkManagerData;
    m_SceneStack = other.m_SceneStack;
  }
  return *this;
}

void CGameData::Reset() {
  m_bExists = false;
  m_Caption.clear();
  // Emptied in place: a reset record is reused (a frame's live record at every new game).
  for (auto* store : {&m_LocalSenarioString, &m_LocalSystemString})
    for (std::string& s : *store) s.clear();
  m_LocalSenarioString.resize(kSenarioStrings);
  m_LocalSystemString.resize(kSystemStrings);
  m_LocalSenarioData.assign(kSenarioData, 0);
  m_LocalSystemData.assign(kSystemData, 0);
  m_pTalkManagerData->Clear();
  m_SceneStack.clear();
}

void CGameData::Serialize(IArchive& archive) {
  // A damaged file is refused as a whole, so reading stops at the first block it spoils.
  const DamageWatch damaged(archive);
  archive.Serialize(m_bExists);
  archive.Serialize(m_Caption);
  // The system data come before the scenario data in the file, the other way round from the fields.
  if (!damaged()) SerializeStrings(archive, m_LocalSenarioString.data(), m_LocalSenarioString.size());
  if (!damaged()) SerializeStrings(archive, m_LocalSystemString.data(), m_LocalSystemString.size());
  if (!damaged()) SerializeInts(archive, m_LocalSystemData.data(), m_LocalSystemData.size());
  if (!damaged()) SerializeInts(archive, m_LocalSenarioData.data(), m_LocalSenarioData.size());
  if (damaged()) return;
  archive.Serialize(*m_pTalkManagerData);
  if (damaged()) return;

  int count = static_cast<int>(m_SceneStack.size());
  SerializeCount(archive, count, kMinSceneBytes);
  if (archive.IsLoading()) {
    m_SceneStack.clear();
    m_SceneStack.reserve(static_cast<size_t>(count));
  }
  for (int i = 0; i < count && !damaged(); ++i) {
    if (archive.IsLoading()) m_SceneStack.emplace_back();
    SCENE_RECORD& record = m_SceneStack[static_cast<size_t>(i)];
    archive.Serialize(record.m_Kind);
    archive.Serialize(record.m_ScriptFile);
    archive.Serialize(record.m_Function);
  }
}

bool CGameData::SaveFile(const char* path, const std::function<void()>& beforeReplace) {
  if (path == nullptr || *path == '\0') return false;
  std::string folder, fileName;
  Base::Auxiliary::SplitDirectory(path, folder, fileName);
  if (!folder.empty()) Base::Auxiliary::CreateDirectoryTree(folder);

  m_bExists = true;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  Base::Auxiliary::GetLocalDateTime(year, month, day, hour, minute, second);
  const int stamp[6] = {year, month, day, hour, minute, second};
  for (int i = 0; i < 6; ++i) m_LocalSystemData[static_cast<size_t>(i)] = stamp[i];

  // What the slot holds now and cannot be read as a saved game (another program's file, a damaged save)
  // is kept aside under a name of its own rather than written over without a word.
  WIN32_FIND_DATAA found{};
  const HANDLE find = FindFirstFileA(path, &found);
  if (find != INVALID_HANDLE_VALUE) {
    FindClose(find);
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && !CGameData().LoadFile(path))
      KeepUnreadableFileAside(path, "CGameData::SaveFile()");
  }

  CRecordArchive archive(true);
  Serialize(archive);
  return archive.Save(path, beforeReplace);
}

bool CGameData::LoadFile(const char* path) {
  CRecordArchive archive(false);
  if (path == nullptr || !archive.LoadFile(path)) {
    Reset();
    return false;
  }
  Serialize(archive);
  // A file that ends early, or whose counts cannot fit in it, is refused as a whole: half a saved game
  // would put the story into a state it never had.
  if (archive.IsDamaged()) {
    Reset();
    return false;
  }
  return true;
}

const SCENE_RECORD* CGameData::GetTopSceneRecord() const {
  return m_SceneStack.empty() ? nullptr : &m_SceneStack.back();
}

void CGameData::PushSceneRecord(const SCENE_RECORD& record) { m_SceneStack.push_back(record); }

void CGameData::ReplaceTopSceneRecord(const SCENE_RECORD& record) {
  if (!m_SceneStack.empty()) m_SceneStack.pop_back();
  m_SceneStack.push_back(record);
}

void CGameData::PopSceneRecord() {
  if (!m_SceneStack.empty()) m_SceneStack.pop_back();
}

int CGameData::GetLocalSenarioData(int index) const { return GetIndexed(m_LocalSenarioData, index); }
void CGameData::SetLocalSenarioData(int index, int value) { SetIndexed(m_LocalSenarioData, index, value); }
int CGameData::GetLocalSystemData(int index) const { return GetIndexed(m_LocalSystemData, index); }
void CGameData::SetLocalSystemData(int index, int value) { SetIndexed(m_LocalSystemData, index, value); }
std::string CGameData::GetLocalSenarioString(int index) const { return GetIndexed(m_LocalSenarioString, index); }
void CGameData::SetLocalSenarioString(int index, const std::string& value) {
  SetIndexed(m_LocalSenarioString, index, value);
}
std::string CGameData::GetLocalSystemString(int index) const { return GetIndexed(m_LocalSystemString, index); }
void CGameData::SetLocalSystemString(int index, const std::string& value) {
  SetIndexed(m_LocalSystemString, index, value);
}

}  // namespace VuskGameSDK4th::GameLibrary

/*
 * Holds the player's settings, global data and unlock flags in stores of fixed size and moves them
 * to and from cfg.sav through one Serialize that serves both directions. ReadTables parses the cfg
 * files into separate tables that are not saved; a CG item leads to its flag by a stored index, a
 * music entry by its own position. SetCgSeen and SetSoundHeard look a name up in those tables and
 * set the flags it leads to. A new object holds zeros until Load, Reset or SetDefaults runs.
 * Observers hear of a change when NotifyUpdate is called, not from the setters.
 */
#include "adventure/config_data.h"

#include <algorithm>
#include <limits>

#include "adventure/indexed_store.h"
#include "adventure/record_archive.h"
#include "adventure/save_slot.h"
#include "base/appframe/app_initializer.h"
#include "base/auxiliary/debug_print.h"
#include "base/auxiliary/path_functions.h"
#include "base/auxiliary/string_functions.h"
#include "base/file/script_reader.h"
#include "platform/close_signal.h"

namespace VuskGameSDK4th::GameLibrary {

using Base::Auxiliary::StringToInt;
using Base::File::CScriptReader;

namespace {

struct Default {
  int index;
  int value;
};
// Settings whose default is not 0; indices left out, such as 3, 7 and 11, stay 0. SetDefaults
// writes these without a range check, so each index must be below kSettings. One from 100 to 199
// would be overwritten by the voice volumes.
constexpr Default kDefaults[] = {{1, 1},  {2, 1},   {4, 50},  {5, 50}, {6, 100}, {8, 80},
                                 {9, 100}, {10, 80}, {12, 100}, {13, 1}, {14, 1},  {15, 2}};

}  // namespace

const Base::AppFrame::CInitializerScript& CConfigData::DefaultInitializerScript() {
  return Base::AppFrame::CAppInitializer::GetInitializerScript();
}

// The stores get their full size here and keep it, since the file layout in Serialize follows from
// their sizes. They start at 0, not at the defaults.
CConfigData::CConfigData(const Base::AppFrame::CInitializerScript& init)
    : m_Setting(kSettings, 0),
      m_GlobalData(kGlobalData, 0),
      m_GlobalString(kGlobalStrings),
      m_CgFlag(kCgFlags, 0),
      m_PlayViewFlag(kPlayViewFlags, 0),
      m_SoundFlag(kSoundFlags, 0) {
  ReadTables();
  m_WindowWidth = init.GetInt("WindowWidth");
  m_WindowHeight = init.GetInt("WindowHeight");
  const int fps = init.GetInt("FPS");
  // A rate outside 1 to 1000, which includes the value a missing key gives, becomes kDefaultFps:
  // 30 stays 30, 0 becomes 60.
  m_Fps = fps >= 1 && fps <= 1000 ? fps : kDefaultFps;
}

// The tables are emptied before the readers run because each reader only appends, and returns at
// once when its file cannot be opened. Pointers and references into the old tables are invalid
// afterwards.
void CConfigData::ReadTables() {
  m_CgTable.clear();
  m_PlayViewTable.clear();
  m_SoundTable.clear();
  m_VoiceTypeTable.clear();
  _ReadCgTable();
  _ReadPlayViewTable();
  _ReadSoundTable();
  _ReadVoiceTypeTable();
}

void CConfigData::_ReadCgTable() {
  CScriptReader reader;
  if (!reader.Open("cfg\\cg_view.ini")) return;
  std::string tokens[4];
  while (reader.ReadLine(4, tokens)) {
    // Whatever stands between entries is skipped, so a stray line does no harm here.
    if (tokens[0] != "#p") continue;
    CgViewEntry entry;
    entry.m_Page = StringToInt(tokens[1]);
    entry.m_Thumbnail = tokens[2];
    entry.m_Name2 = tokens[3];
    std::string item[3];
    // Takes lines from the same reader as the outer loop, up to and including the "##". Without a
    // "##" the entry runs to the end of the file, and a following "#p" line would be read as one
    // more item.
    while (reader.ReadLine(3, item) && item[0] != "##")
      entry.m_Items.push_back(CgViewItem{StringToInt(item[0]), item[1], item[2]});
    m_CgTable.push_back(std::move(entry));
  }
}

void CConfigData::_ReadPlayViewTable() {
  CScriptReader reader;
  if (!reader.Open("cfg\\play_view.ini")) return;
  std::string tokens[10];
  while (reader.ReadLine(10, tokens)) {
    // This also passes over the "##" that follows an entry with all three of its lines, since the
    // steps below stop reading after the third.
    if (tokens[0] != "#p") continue;
    PlayViewEntry entry;
    entry.m_Page = StringToInt(tokens[1]);
    entry.m_Name1 = tokens[2];
    entry.m_Name2 = tokens[3];
    // Three lines follow: the flag index, a value, up to ten numbers; a "##" ends the entry early.
    if (reader.ReadLine(10, tokens) && tokens[0] != "##") {
      // Each step runs only when the one before it found a line, so an entry cut short keeps the
      // zeros of its remaining fields. "13" followed by "##" gives flag index 13, value 0 and no
      // numbers.
      entry.m_FlagIndex = StringToInt(tokens[0]);
      if (reader.ReadLine(10, tokens) && tokens[0] != "##") {
        entry.m_Value = StringToInt(tokens[0]);
        if (reader.ReadLine(10, tokens) && tokens[0] != "##") {
          for (const std::string& token : tokens) {
            // The first empty token marks the end of the line's numbers: "1 2 3" yields three, not
            // ten.
            if (token.empty()) break;
            entry.m_Numbers.push_back(StringToInt(token));
          }
        }
      }
    }
    m_PlayViewTable.push_back(std::move(entry));
  }
}

// There is no entry marker here: each line read is one entry. Its position in the file is also its
// index in m_SoundFlag, so moving lines in the file ties saved flags to other tracks.
void CConfigData::_ReadSoundTable() {
  CScriptReader reader;
  if (!reader.Open("cfg\\sound_view.ini")) return;
  std::string tokens[15];
  while (reader.ReadLine(15, tokens)) {
    SoundViewEntry entry;
    entry.m_SoundName = tokens[0];
    entry.m_Name2 = tokens[1];
    entry.m_TitlePicture = tokens[2];
    entry.m_Value[0] = StringToInt(tokens[3]);
    entry.m_Value[1] = StringToInt(tokens[4]);
    for (int cell = 0; cell < 5; ++cell) {
      // The pairs fill tokens 5 to 14: cell 0 takes 5 and 6, cell 4 takes 13 and 14, the last of
      // the fifteen.
      entry.m_Pair[cell][0] = StringToInt(tokens[5 + cell * 2]);
      entry.m_Pair[cell][1] = StringToInt(tokens[6 + cell * 2]);
    }
    m_SoundTable.push_back(std::move(entry));
  }
}

// Types and prefixes are kept in file order, which GetVoiceType depends on: the first prefix that
// matches decides.
void CConfigData::_ReadVoiceTypeTable() {
  CScriptReader reader;
  if (!reader.Open("cfg\\voice_type.ini")) return;
  std::string tokens[2];
  while (reader.ReadLine(2, tokens)) {
    if (tokens[0] != "#type") continue;
    VoiceTypeEntry entry;
    entry.m_Type = StringToInt(tokens[1]);
    std::string prefix[1];
    while (reader.ReadLine(1, prefix) && prefix[0] != "##") entry.m_Prefixes.push_back(prefix[0]);
    m_VoiceTypeTable.push_back(std::move(entry));
  }
}

// Clears the whole store first so that settings without a default do not keep an old value, then
// writes the table, then full volume (100) for voice types 0 to 99 in settings 100 to 199.
void CConfigData::SetDefaults() {
  std::fill(m_Setting.begin(), m_Setting.end(), 0);
  for (const Default& d : kDefaults) m_Setting[static_cast<size_t>(d.index)] = d.value;
  for (int t = 0; t < kVoiceTypes; ++t) m_Setting[static_cast<size_t>(kVoiceTypeVolumeBase + t)] = 100;
}

void CConfigData::Reset() {
  SetDefaults();
  std::fill(m_GlobalData.begin(), m_GlobalData.end(), 0);
  std::fill(m_CgFlag.begin(), m_CgFlag.end(), 0);
  std::fill(m_PlayViewFlag.begin(), m_PlayViewFlag.end(), 0);
  std::fill(m_SoundFlag.begin(), m_SoundFlag.end(), 0);
  std::fill(m_GlobalString.begin(), m_GlobalString.end(), std::string());
}

// The order of the stores and their sizes are the file format: settings, global data, strings,
// then CG, replay and sound flags. Moving or resizing one makes existing files read wrongly. When
// reading stops at damage, the stores already read hold the file's values, so the caller has to
// reset them, as LoadFrom does.
void CConfigData::Serialize(Base::File::IArchive& archive) {
  // A damaged file is refused as a whole, so reading stops at the first damage.
  const DamageWatch damaged(archive);
  for (std::vector<int>* store : {&m_Setting, &m_GlobalData})
    if (!damaged()) SerializeInts(archive, store->data(), store->size());
  if (!damaged()) SerializeStrings(archive, m_GlobalString.data(), m_GlobalString.size());
  for (std::vector<int>* store : {&m_CgFlag, &m_PlayViewFlag, &m_SoundFlag})
    if (!damaged()) SerializeInts(archive, store->data(), store->size());
}

std::string CConfigData::GetCfgSavePath() {
  return Base::Auxiliary::CollapseBackslashes(Base::Auxiliary::GetUserDataDirectory() + "\\save\\cfg.sav");
}

std::string CConfigData::GetReadSavePath() {
  return Base::Auxiliary::CollapseBackslashes(Base::Auxiliary::GetUserDataDirectory() + "\\save\\read.sav");
}

bool CConfigData::Load() { return LoadFrom(GetCfgSavePath(), GetReadSavePath()); }

bool CConfigData::Save() {
  Base::Auxiliary::CreateDirectoryTree(
      Base::Auxiliary::CollapseBackslashes(Base::Auxiliary::GetUserDataDirectory() + "\\save"));
  return SaveTo(GetCfgSavePath(), GetReadSavePath());
}


// The result speaks for the settings file alone; a read record that fails to load is put aside
// without changing it.
bool CConfigData::LoadFrom(const std::string& cfgPath, const std::string& readPath) {
  // The read history lives in its own file and does not depend on the settings file being sound.
  if (!m_ReadChecker.Load(readPath.c_str())) KeepUnreadableFileAside(readPath, "CConfigData::Load()");
  CRecordArchive archive(false);
  bool loaded = archive.LoadFile(cfgPath.c_str());
  if (loaded) {
    Serialize(archive);
    // Damage inside the record shows only after Serialize has gone through it, so a file that
    // opened well can still be refused here.
    loaded = !archive.IsDamaged();
  }
  if (!loaded) {
    // Serialize may have filled some stores before it met the damage; Reset clears that mixture.
    // It leaves m_ReadChecker alone, so the history loaded above survives.
    Reset();
    // Moves the file out of the way so that the next save does not write over it.
    KeepUnreadableFileAside(cfgPath, "CConfigData::Load()");
  }
  return loaded;
}

bool CConfigData::SaveTo(const std::string& cfgPath, const std::string& readPath) {
  bool readSaved = false;
  return SaveTo(cfgPath, readPath, &readSaved);
}

// Both files are attempted whatever happens to the other: the outcome for the read record goes to
// readSaved, the one for the settings is returned.
bool CConfigData::SaveTo(const std::string& cfgPath, const std::string& readPath, bool* readSaved) {
  CRecordArchive archive(true);
  Serialize(archive);
  *readSaved = m_ReadChecker.Save(readPath.c_str());
  return archive.Save(cfgPath.c_str());
}

// Uses the SaveTo with three arguments because Save would hide a failure of the read record. When
// both files are written it returns before any message is built; otherwise each failed file gets
// its own log line and its own line in the box.
bool CConfigData::SaveAtExit() {
  Base::Auxiliary::CreateDirectoryTree(
      Base::Auxiliary::CollapseBackslashes(Base::Auxiliary::GetUserDataDirectory() + "\\save"));
  const std::string cfgPath = GetCfgSavePath(), readPath = GetReadSavePath();
  bool readSaved = false;
  const bool cfgSaved = SaveTo(cfgPath, readPath, &readSaved);
  if (cfgSaved && readSaved) return true;
  // The log and the box name the files as the system writes their paths.
  const std::string cfgShown = Base::Auxiliary::PathForPeople(cfgPath);
  const std::string readShown = Base::Auxiliary::PathForPeople(readPath);
  std::string lost;
  if (!cfgSaved) {
    Base::Auxiliary::DebugPrint("CConfigData::SaveAtExit() 設定を保存できませんでした[%s]", cfgShown.c_str());
    lost += "\n" + cfgShown + " (設定)";
  }
  if (!readSaved) {
    Base::Auxiliary::DebugPrint("CConfigData::SaveAtExit() 既読の記録を保存できませんでした[%s]", readShown.c_str());
    lost += "\n" + readShown + " (既読の記録)";
  }
  // Told as a start that cannot write the data folder is told: the player learns why the next start has
  // lost this run's settings and read marks, and whoever started the game from a terminal sees it too.
  const std::string text = "設定と既読の記録を保存できませんでした。この回に変えた設定と読んだ文章の記録は失われます。" + lost +
                           "\nディスクの空きと、データフォルダに書き込めるかどうかを確かめてください。";
  // The box waits for the player, who may be gone (the desktop session ends): from here on a termination
  // signal ends the process at once, as it does once the exit save is written, instead of being taken as a
  // close request that nothing reads any more.
  platform::ReleaseCloseSignals();
  TellPlayerOfUnsavedData(text);
  return false;
}

// Null and repeated registrations are ignored, so an observer is told once per round. The pointer
// is not owned: an observer has to be removed before it is destroyed.
void CConfigData::AddObserver(INotifyUpdateConfig* observer) {
  if (observer == nullptr) return;
  if (std::find(m_Observers.begin(), m_Observers.end(), observer) == m_Observers.end())
    m_Observers.push_back(observer);
}

void CConfigData::RemoveObserver(INotifyUpdateConfig* observer) {
  m_Observers.erase(std::remove(m_Observers.begin(), m_Observers.end(), observer), m_Observers.end());
}

void CConfigData::NotifyUpdate() {
  // Goes through a copy because an observer may add or remove entries during its call, which would
  // invalidate iterators into m_Observers. One added during the round is first told in the next.
  const std::vector<INotifyUpdateConfig*> observers = m_Observers;
  for (INotifyUpdateConfig* observer : observers) {
    // One removed by an earlier observer's call is no longer told.
    if (std::find(m_Observers.begin(), m_Observers.end(), observer) != m_Observers.end())
      observer->OnUpdateConfig(*this);
  }
}

// The search does not stop at the first match, since several items may carry the same name, each
// with its own flag. An item with an unlock name answers to that name only, not to its picture.
void CConfigData::SetCgSeen(const std::string& name) {
  for (const CgViewEntry& entry : m_CgTable) {
    for (const CgViewItem& item : entry.m_Items) {
      const std::string& key = item.m_UnlockName.empty() ? item.m_Picture : item.m_UnlockName;
      if (key == name) SetIndexed(m_CgFlag, item.m_FlagIndex, 1);
    }
  }
}

void CConfigData::SetSoundHeard(const std::string& name) {
  for (size_t i = 0; i < m_SoundTable.size(); ++i)
    if (m_SoundTable[i].m_SoundName == name) SetIndexed(m_SoundFlag, static_cast<int>(i), 1);
}

// Strips a leading "voice\", then takes the first type in file order with a prefix that begins the
// name; a longer prefix further down does not win. The comparison is case-sensitive.
int CConfigData::GetVoiceType(const std::string& voiceFile) const {
  static const std::string kFolder = "voice\\";
  std::string name = voiceFile.compare(0, kFolder.size(), kFolder) == 0 ? voiceFile.substr(kFolder.size())
                                                                        : voiceFile;
  for (const VoiceTypeEntry& type : m_VoiceTypeTable) {
    for (const std::string& prefix : type.m_Prefixes) {
      // A match with a type outside 0 to 99 ends the search with 0 instead of trying later types,
      // so that the result always has a volume setting at 100 plus the type.
      if (name.compare(0, prefix.size(), prefix) == 0)
        return type.m_Type >= 0 && type.m_Type < kVoiceTypes ? type.m_Type : 0;
    }
  }
  return 0;
}

// Pages are numbered from 0 and gaps count: entries on pages 0 and 3 give 4. Starting from 0 makes
// an empty table give 1.
int CConfigData::GetCgPageCount() const {
  int highest = 0;
  for (const CgViewEntry& entry : m_CgTable) highest = std::max(highest, entry.m_Page);
  // A page number at the top of the int range (the reader saturates longer numbers there) has no page
  // after it to count.
  return highest == std::numeric_limits<int>::max() ? highest : highest + 1;
}

int CConfigData::GetCgCountInPage(int page) const {
  return static_cast<int>(
      std::count_if(m_CgTable.begin(), m_CgTable.end(), [&](const CgViewEntry& e) { return e.m_Page == page; }));
}

// Here n counts from 0 among the entries of this page, in file order; it is decremented only when
// the page matches. The pointer leads into m_CgTable and is valid until ReadTables runs again.
const CgViewEntry* CConfigData::GetCgEntry(int page, int n) const {
  for (const CgViewEntry& entry : m_CgTable)
    if (entry.m_Page == page && n-- == 0) return &entry;
  return nullptr;
}

int CConfigData::GetPlayViewCountInPage(int page) const {
  return static_cast<int>(std::count_if(m_PlayViewTable.begin(), m_PlayViewTable.end(),
                                         [&](const PlayViewEntry& e) { return e.m_Page == page; }));
}

// Items are counted, not flags: two items sharing a flag index both count. An index outside the
// flag store reads 0, so such an item never counts as seen.
int CConfigData::CountCgSeen(const CgViewEntry& entry) const {
  return static_cast<int>(std::count_if(entry.m_Items.begin(), entry.m_Items.end(),
                                        [this](const CgViewItem& item) { return GetCgFlag(item.m_FlagIndex) != 0; }));
}

std::string CConfigData::GetSoundViewName(int i) const {
  return i >= 0 && i < GetSoundViewCount() ? m_SoundTable[static_cast<size_t>(i)].m_SoundName : std::string();
}

std::string CConfigData::GetSoundViewImage(int i) const {
  return i >= 0 && i < GetSoundViewCount() ? m_SoundTable[static_cast<size_t>(i)].m_TitlePicture : std::string();
}

// Only flags with a table entry are looked at, so a flag left from a longer table does not unlock
// the room. An empty table counts as all locked.
bool CConfigData::IsSoundViewAllLocked() const {
  for (int i = 0; i < GetSoundViewCount(); ++i)
    if (GetSoundFlag(i) != 0) return false;
  return true;
}

int CConfigData::GetSetting(int index) const { return GetIndexed(m_Setting, index); }
void CConfigData::SetSetting(int index, int value) { SetIndexed(m_Setting, index, value); }
int CConfigData::GetGlobalData(int index) const { return GetIndexed(m_GlobalData, index); }
void CConfigData::SetGlobalData(int index, int value) { SetIndexed(m_GlobalData, index, value); }
std::string CConfigData::GetGlobalString(int index) const { return GetIndexed(m_GlobalString, index); }
void CConfigData::SetGlobalString(int index, const std::string& value) { SetIndexed(m_GlobalString, index, value); }
int CConfigData::GetCgFlag(int index) const { return GetIndexed(m_CgFlag, index); }
int CConfigData::GetPlayViewFlag(int index) const { return GetIndexed(m_PlayViewFlag, index); }
int CConfigData::GetSoundFlag(int index) const { return GetIndexed(m_SoundFlag, index); }

}  // namespace VuskGameSDK4th::GameLibrary

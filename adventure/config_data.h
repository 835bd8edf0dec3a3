#pragma once
// Everything that outlives one game: the player's settings, the scripts' global data, which gallery
// pictures, replays and music have been unlocked, the already-read record, and the gallery, music-room and
// voice-type tables of the cfg folder. Saved in "\save\cfg.sav" (and "\save\read.sav") in the per-user
// data folder.

#include <string>
#include <vector>

#include "adventure/notify_update_config.h"
#include "adventure/script_read_checker.h"
#include "base/appframe/initializer_script.h"
#include "base/file/archive.h"

namespace VuskGameSDK4th::GameLibrary {

struct CgViewItem {
  int m_FlagIndex = 0;
  std::string m_Picture;
  std::string m_UnlockName;
};

/// One page entry of the CG gallery ("cfg\cg_view.ini").
struct CgViewEntry {
  int m_Page = 0;
  std::string m_Thumbnail;
  std::string m_Name2;  // the hover picture
  std::vector<CgViewItem> m_Items;
};

/// One entry of the scene-replay gallery ("cfg\play_view.ini").
struct PlayViewEntry {
  int m_FlagIndex = 0;
  int m_Page = 0;
  std::string m_Name1;  // the thumbnail
  std::string m_Name2;  // the hover picture
  int m_Value = 0;
  std::vector<int> m_Numbers;  // up to 10
};

/// One entry of the music room ("cfg\sound_view.ini").
struct SoundViewEntry {
  std::string m_SoundName;
  std::string m_Name2;  // the button picture
  std::string m_TitlePicture;
  int m_Value[2] = {};  // the button picture's columns and rows
  int m_Pair[5][2] = {};  // column and row of the normal, over, pushed, pushed-over and disabled cells
};

/// One voice type ("cfg\voice_type.ini"): the voice files whose names begin with a prefix belong to it.
struct VoiceTypeEntry {
  int m_Type = 0;
  std::vector<std::string> m_Prefixes;
};

class CConfigData : public Base::File::ISerialize {
 public:
  static constexpr int kSettings = 1000;
  static constexpr int kGlobalData = 10000;
  static constexpr int kGlobalStrings = 1000;
  static constexpr int kCgFlags = 10000;
  static constexpr int kPlayViewFlags = 1000;
  static constexpr int kSoundFlags = 1000;
  /// Voice types 0 to 99 have their volume in settings 100 to 199.
  static constexpr int kVoiceTypes = 100;
  static constexpr int kVoiceTypeVolumeBase = 100;
  /// The rate the frame timer keeps when "FPS" is missing or out of its range.
  static constexpr int kDefaultFps = 60;

  /// Reads the four tables of the cfg folder and the window size and frame rate of the start-up key table
  /// (by default the process's). Settings, data and flags are cleared until Load.
  explicit CConfigData(const Base::AppFrame::CInitializerScript& init = DefaultInitializerScript());
  ~CConfigData() override = default;
  CConfigData(const CConfigData&) = delete;
  CConfigData& operator=(const CConfigData&) = delete;

  void Serialize(Base::File::IArchive& archive) override;

  void SetDefaults();
  /// Reads the CG, replay, music and voice-type tables of the cfg folder again (the constructor reads them
  /// first); a table whose file is missing is empty.
  void ReadTables();
  /// Defaults, and every global value, string and unlock flag cleared; the read record stays.
  void Reset();
  /// "\save\cfg.sav", then "\save\read.sav", from the per-user data folder. A missing or damaged cfg.sav
  /// gives the defaults and false; the read record is loaded either way, so a lost settings file never
  /// costs the read history.
  bool Load();
  /// Writes "\save\read.sav", then "\save\cfg.sav"; the result is that of cfg.sav.
  bool Save();
  /// Save at the end of a run, by the record's owner: what this run changed is lost with a file that cannot
  /// be written (a full disk, a folder made read-only), so each such file is named in the log and the
  /// player is told (a message box, and standard error). The old files stay as they were. The close
  /// signals are given back before the box (platform::ReleaseCloseSignals). False when either file was not
  /// written.
  bool SaveAtExit();
  /// The same with the two files named by the caller.
  bool LoadFrom(const std::string& cfgPath, const std::string& readPath);
  bool SaveTo(const std::string& cfgPath, const std::string& readPath);
  /// As SaveTo; `readSaved` gets whether read.sav was written.
  bool SaveTo(const std::string& cfgPath, const std::string& readPath, bool* readSaved);
  static std::string GetCfgSavePath();
  static std::string GetReadSavePath();

  void AddObserver(INotifyUpdateConfig* observer);
  void RemoveObserver(INotifyUpdateConfig* observer);
  /// Tells every observer, in registration order; an observer may remove itself while being told.
  void NotifyUpdate();

  /// Unlocks every CG item whose unlock name is `name`, or whose picture is `name` when it has no unlock
  /// name. Flag indices outside the flag table are ignored.
  void SetCgSeen(const std::string& name);
  /// Unlocks every music-room entry whose sound file is `name`.
  void SetSoundHeard(const std::string& name);
  /// The voice type of a voice file; 0 when none matches or the matching type is outside 0 to 99.
  int GetVoiceType(const std::string& voiceFile) const;

  /// The highest page number of the CG table plus one (at least 1; at most the largest int).
  int GetCgPageCount() const;
  int GetCgCountInPage(int page) const;
  const CgViewEntry* GetCgEntry(int page, int n) const;
  int GetPlayViewCountInPage(int page) const;
  int GetSoundViewCount() const { return static_cast<int>(m_SoundTable.size()); }
  std::string GetSoundViewName(int i) const;
  std::string GetSoundViewImage(int i) const;
  bool IsSoundViewAllLocked() const;
  /// How many pictures of a gallery entry have been seen; an entry with none is locked.
  int CountCgSeen(const CgViewEntry& entry) const;
  /// Music-room track i has been heard. A flag past the end of the table (from a saved record of a longer
  /// table) has no track behind it and counts as not heard.
  bool IsSoundViewUnlocked(int i) const { return i >= 0 && i < GetSoundViewCount() && GetSoundFlag(i) != 0; }

  // By index; an index outside a store reads 0 or "" and writes nothing.
  int GetSetting(int index) const;
  void SetSetting(int index, int value);
  int GetGlobalData(int index) const;
  void SetGlobalData(int index, int value);
  std::string GetGlobalString(int index) const;
  void SetGlobalString(int index, const std::string& value);
  int GetCgFlag(int index) const;
  int GetPlayViewFlag(int index) const;
  int GetSoundFlag(int index) const;

  int GetWindowWidth() const { return m_WindowWidth; }
  int GetWindowHeight() const { return m_WindowHeight; }
  /// The frame rate script times are converted with: "FPS" when it is one the frame timer accepts (1 to
  /// 1000), else the timer's own 60, so that a missing key never turns every wait into nothing.
  int GetFps() const { return m_Fps; }

  CScriptReadChecker& GetReadChecker() { return m_ReadChecker; }
  const std::vector<CgViewEntry>& GetCgTable() const { return m_CgTable; }
  const std::vector<PlayViewEntry>& GetPlayViewTable() const { return m_PlayViewTable; }
  const std::vector<SoundViewEntry>& GetSoundTable() const { return m_SoundTable; }
  const std::vector<VoiceTypeEntry>& GetVoiceTypeTable() const { return m_VoiceTypeTable; }

  std::vector<int> m_Setting;
  std::vector<int> m_GlobalData;
  std::vector<std::string> m_GlobalString;
  std::vector<int> m_CgFlag;
  std::vector<int> m_PlayViewFlag;
  std::vector<int> m_SoundFlag;

 private:
  static const Base::AppFrame::CInitializerScript& DefaultInitializerScript();
  void _ReadCgTable();
  void _ReadPlayViewTable();
  void _ReadSoundTable();
  void _ReadVoiceTypeTable();

  int m_WindowWidth = 0;
  int m_WindowHeight = 0;
  int m_Fps = kDefaultFps;
  std::vector<INotifyUpdateConfig*> m_Observers;
  CScriptReadChecker m_ReadChecker;
  std::vector<CgViewEntry> m_CgTable;
  std::vector<PlayViewEntry> m_PlayViewTable;
  std::vector<SoundViewEntry> m_SoundTable;
  std::vector<VoiceTypeEntry> m_VoiceTypeTable;
};

}  // namespace VuskGameSDK4th::GameLibrary

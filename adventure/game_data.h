#pragma once
// One saved game: the scripts' local data stores, the scene stack of the script frame and the whole talk
// state. The live record is kept by its owner while playing; SaveFile writes it to a save slot and
// LoadFile reads one back.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "adventure/talk_manager_data.h"

namespace VuskGameSDK4th::GameLibrary {

/// One entry of the scene stack: the inner-scene kind (a negative value is a user scene id, negated), the
/// scene script and the function it runs.
struct SCENE_RECORD {
  int m_Kind = 0;
  std::string m_ScriptFile;
  std::string m_Function;
};

class CGameData : public ISerialize {
 public:
  static constexpr int kSenarioStrings = 1000;
  static constexpr int kSystemStrings = 10000;
  static constexpr int kSenarioData = 10000;
  static constexpr int kSystemData = 10000;

  CGameData();
  ~CGameData() override = default;
  CGameData(const CGameData& other);
  CGameData& operator=(const CGameData& other);

  void Serialize(IArchive& archive) override;

  /// Not in use, every store empty or 0, the talk state as constructed, no scenes.
  void Reset();
  /// Marks the record used, stamps the local time of saving into the system data 0 to 5 and writes the
  /// file (its folder is created); false when it cannot be written, and the old file stays. A file at the
  /// path that does not load as a saved game is first kept aside as "<path>.damaged" (KeepUnreadableFileAside).
  /// `beforeReplace`, when given, runs once the new file is on the disk, just before it takes the path.
  bool SaveFile(const char* path, const std::function<void()>& beforeReplace = {});
  /// Reads a save file; false, with the record reset, when it is missing, does not unpack or is damaged.
  bool LoadFile(const char* path);

  TalkManagerData& GetTalkManagerData() { return *m_pTalkManagerData; }
  const TalkManagerData& GetTalkManagerData() const { return *m_pTalkManagerData; }

  // The scene stack, bottom first.
  /// The last entry, or null when the stack is empty.
  const SCENE_RECORD* GetTopSceneRecord() const;
  void PushSceneRecord(const SCENE_RECORD& record);
  /// Removes the last entry when there is one, then appends.
  void ReplaceTopSceneRecord(const SCENE_RECORD& record);
  void PopSceneRecord();
  void ClearSceneRecords() { m_SceneStack.clear(); }
  const std::vector<SCENE_RECORD>& GetSceneStack() const { return m_SceneStack; }

  // The data stores by index; an index outside a store reads 0 or "" and writes nothing.
  int GetLocalSenarioData(int index) const;
  void SetLocalSenarioData(int index, int value);
  int GetLocalSystemData(int index) const;
  void SetLocalSystemData(int index, int value);
  std::string GetLocalSenarioString(int index) const;
  void SetLocalSenarioString(int index, const std::string& value);
  std::string GetLocalSystemString(int index) const;
  void SetLocalSystemString(int index, const std::string& value);

  bool m_bExists = false;
  std::string m_Caption;
  std::vector<std::string> m_LocalSenarioString;
  std::vector<std::string> m_LocalSystemString;
  std::vector<int> m_LocalSenarioData;
  std::vector<int> m_LocalSystemData;

 private:
  std::unique_ptr<TalkManagerData> m_pTalkManagerData;
  std::vector<SCENE_RECORD> m_SceneStack;
};

}  // namespace VuskGameSDK4th::GameLibrary

#pragma once
// Two small tasks of the message window. The backlog keeps the last messages, newest first, and shows one of
// them in place of the current message while it is open; it can play a logged voice again. The wait mark is
// the little animation that tells the player the message is complete and waits for a click.

#include <memory>
#include <string>
#include <vector>

#include "adventure/config_data.h"
#include "adventure/talk_manager_data.h"
#include "adventure/talk_msg_task.h"
#include "base/template/mediator.h"
#include "gamebase/divide_texture.h"
#include "gamebase/string_texture.h"
#include "gamebase/task.h"
#include "graphics/graphics3d/texture_multi.h"
#include "sound/sound_ex.h"

namespace VuskGameSDK4th::GameLibrary {

class CTalkMessageManager;

class CTalkMsgLogTask : public GameBase::ITask, public Base::Template::mediator<CTalkMessageManager> {
 public:
  static constexpr int kDefaultCapacity = 60;
  /// The most entries a log keeps: the game keeps 60, and only a damaged save asks for more.
  static constexpr int kMaxCapacity = 1000;

  CTalkMsgLogTask(CConfigData* config, std::unique_ptr<Base::Sound::CSoundEx> voice);
  ~CTalkMsgLogTask() override;
  CTalkMsgLogTask(const CTalkMsgLogTask&) = delete;
  CTalkMsgLogTask& operator=(const CTalkMsgLogTask&) = delete;

  void SetNameStyle(const MsgTextStyle& style) { ApplyTextStyle(m_Name, style); }
  void SetTextStyle(const MsgTextStyle& style) { ApplyTextStyle(m_Text, style); }

  /// The message becomes entry 0; the oldest entries beyond the capacity are dropped.
  void Add(const MSG_INFO& message);
  /// A capacity below 1 or above kMaxCapacity (only a damaged save gives one) is taken as the default.
  void SetCapacity(int capacity);
  int GetCapacity() const { return m_Capacity; }
  void ClearEntries() { m_Entries.clear(); }
  /// Entry i (0 the newest), or null.
  const MSG_INFO* GetEntry(int i) const;
  int GetCount() const { return static_cast<int>(m_Entries.size()); }

  /// Shows entry i whole in place of the message; closes the log when there is no such entry.
  void Open(int i);
  void Close();
  bool HasOlder() const;
  bool HasNewer() const;
  /// From closed, opens the newest entry.
  void Older();
  /// From closed, opens the newest entry; past the newest, closes.
  void Newer();
  bool CanReplayVoice() const;
  bool IsOpen() const { return m_bOpen; }
  int GetIndex() const { return m_Index; }
  void StopVoice() { m_Voice->Stop(); }
  Base::Sound::CSoundEx& GetVoice() { return *m_Voice; }

  void Initialize() override {}
  void Update() override;
  void Draw() override;
  void Restore() override;
  void Suspend() override;
  void Resume() override;
  void Finalize() override {}

  GameBase::CStringTexture& GetNameText() { return m_Name; }
  GameBase::CStringTexture& GetText() { return m_Text; }

 private:
  void _Trim();

  CConfigData* m_pConfig;
  GameBase::CStringTexture m_Name;
  GameBase::CStringTexture m_Text;
  std::vector<MSG_INFO> m_Entries;  // newest first
  std::unique_ptr<Base::Sound::CSoundEx> m_Voice;
  int m_Capacity = kDefaultCapacity;
  bool m_bOpen = false;
  int m_Index = 0;
};

class CTalkMsgWaitMarkTask : public GameBase::ITask {
 public:
  CTalkMsgWaitMarkTask() = default;
  ~CTalkMsgWaitMarkTask() override;
  CTalkMsgWaitMarkTask(const CTalkMsgWaitMarkTask&) = delete;
  CTalkMsgWaitMarkTask& operator=(const CTalkMsgWaitMarkTask&) = delete;

  /// A horizontal strip of `cells` cells (fewer than 1 count as 1), advancing `speed` cells a frame. False
  /// when the picture does not load.
  bool Load(const std::string& file, int cells, float speed);
  void SetPos(int x, int y) {
    m_X = x;
    m_Y = y;
  }
  /// From the first cell.
  void Show();
  void Hide() { m_bVisible = false; }
  bool IsVisible() const { return m_bVisible; }
  /// The cell drawn now.
  int GetCell() const;

  void Initialize() override {}
  void Update() override;
  void Draw() override;
  void Restore() override {}
  void Suspend() override;
  void Resume() override;
  void Finalize() override {}

 private:
  Base::Graphics::Graphics3D::CTextureMulti m_Picture;
  GameBase::CDivideTexture m_Divide;
  int m_X = 0, m_Y = 0;
  int m_Cells = 1;
  float m_Speed = 0.0f;
  float m_Frame = 0.0f;
  bool m_bVisible = false;
};

}  // namespace VuskGameSDK4th::GameLibrary

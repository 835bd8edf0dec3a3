/*
 * Builds one page of the replay gallery by filtering the configuration's replay table, keeping the
 * table's order.
 */
#include "scriptframe/play_view_scene.h"

namespace VuskGameSDK4th::GameFrameWithScript {

std::vector<CExecuteCgViewScene::Entry> CExecutePlayViewScene::_Entries(int category) const {
  std::vector<Entry> entries;
  CGameFrameWithScript* frame = GetMediator();
  if (frame == nullptr) return entries;
  const GameLibrary::CConfigData& config = *frame->GetConfigData();
  for (const GameLibrary::PlayViewEntry& e : config.GetPlayViewTable()) {
    if (e.m_Page != category) continue;
    // Locked replays are listed too, with a false first field, so unlocking one shifts no other
    // entry.
    entries.push_back(Entry{config.GetPlayViewFlag(e.m_FlagIndex) != 0, e.m_Name1, e.m_Name2});
  }
  return entries;
}

}  // namespace VuskGameSDK4th::GameFrameWithScript

#include "adventure/talk_selection_manager.h"

#include <algorithm>

namespace VuskGameSDK4th::GameLibrary {

void CTalkSelectionManager::SetChoices(const std::vector<std::string>& names) {
  Hide();
  m_Data = TalkSelectionManagerData();
  const size_t count = std::min(names.size(), static_cast<size_t>(kMaxChoices));
  m_Data.m_Count = static_cast<int>(count);
  std::copy_n(names.begin(), count, m_Data.m_Choice.begin());
}

void CTalkSelectionManager::Show() { m_Data.m_bSelecting = true; }

void CTalkSelectionManager::Hide() { m_Data.m_bSelecting = false; }

bool CTalkSelectionManager::InputToChoices(int, int, bool) { return false; }

void CTalkSelectionManager::Restore(const TalkSelectionManagerData& data) {
  if (!data.m_bSelecting) return;
  // A count from a save is held to the slots there are.
  const int count = std::clamp(data.m_Count, 0, kMaxChoices);
  SetChoices(std::vector<std::string>(data.m_Choice.begin(), data.m_Choice.begin() + count));
  Show();
}

}  // namespace VuskGameSDK4th::GameLibrary

#include "adventure/talk_selection_manager.h"

#include <algorithm>
#include <string>

#include "adventure/saved_path.h"
#include "base/appframe/app_initializer.h"
#include "base/auxiliary/debug_print.h"
#include "graphics/graphics3d/d3d_texture.h"

namespace VuskGameSDK4th::GameLibrary {

namespace {

constexpr D3DFORMAT kPictureFormat = 21;  // A8R8G8B8
constexpr D3DPOOL kPicturePool = 1;
constexpr uint32_t kChoiceColorKey = 0xFF00FF00;
constexpr DWORD kWhite = 0xFFFFFFFF;

}  // namespace

CTalkSelectionManager::CTalkSelectionManager(CConfigData* config)
    : CTalkSelectionManager(config, Base::AppFrame::CAppInitializer::GetInitializerScript()) {}

CTalkSelectionManager::CTalkSelectionManager(CConfigData* config, const Base::AppFrame::CInitializerScript& init)
    : m_pConfig(config), m_Init(init) {
  m_PlateFile = m_Init.GetString("SelectPlateFilename");
  m_PlateX = m_Init.GetInt("SelectPlatePosX");
  m_PlateY = m_Init.GetInt("SelectPlatePosY");
  for (int axis = 0; axis < 2; ++axis)
    for (int i = 0; i < kPlacedChoices; ++i) {
      const std::string key = "SelectButton" + std::to_string(i + 1) + (axis == 0 ? "PosX" : "PosY");
      m_ButtonPos[i][axis] = m_Init.GetInt(key.c_str());
    }
}

CTalkSelectionManager::~CTalkSelectionManager() { _Release(); }

void CTalkSelectionManager::_Release() {
  m_Plate.Release();
  for (size_t i = 0; i < m_Buttons.size(); ++i) {
    m_Buttons[i].Release();
    if (m_ButtonTextures[i]) m_Pool.ReleaseTexture(m_ButtonTextures[i]);
    m_ButtonTextures[i] = nullptr;
  }
}

void CTalkSelectionManager::_Build() {
  _Release();
  int rows = m_Init.GetInt("SelectPlateDivideNum");
  if (rows <= 0) rows = kDefaultRows;
  m_Plate.Load(m_PlateFile.c_str(), kPictureFormat, kPicturePool, false);
  // Only the placed choices get a button: the others would all land on one corner of the screen.
  const int placed = std::min(m_Count, kPlacedChoices);
  for (int i = 0; i < placed; ++i) {
    GameBase::ITexture* texture = m_Pool.GetTexture(m_Names[static_cast<size_t>(i)].c_str(), true, kChoiceColorKey);
    if (!texture) continue;
    m_ButtonTextures[static_cast<size_t>(i)] = texture;
    GameBase::CButton& button = m_Buttons[static_cast<size_t>(i)];
    // One column: normal, cursor over, then pushed for the three remaining looks.
    button.Create(texture, 1, rows, 0, 0, 0, 1, 0, 2, 0, 2, 0, 2);
    button.SetPos(m_ButtonPos[i][0], m_ButtonPos[i][1]);
    button.SetAutoPushUp(false);
    button.SetEnableIntersectUp(true);
    button.SetEnableIntersectDown(false);
  }
}

void CTalkSelectionManager::SetChoices(const std::vector<std::string>& names) {
  Hide();
  m_Data = TalkSelectionManagerData();
  const size_t count = std::min(names.size(), static_cast<size_t>(kMaxChoices));
  m_Count = static_cast<int>(count);
  m_Names = {};
  std::copy_n(names.begin(), count, m_Names.begin());
  m_Data.m_Count = m_Count;
  std::copy_n(names.begin(), count, m_Data.m_Choice.begin());
}

void CTalkSelectionManager::Show() {
  m_State = kShown;
  if (!m_Plate.IsValid()) _Build();
  m_Data.m_bSelecting = true;
}

void CTalkSelectionManager::Hide() {
  m_State = kHidden;
  _Release();
  m_Data.m_bSelecting = false;
}

bool CTalkSelectionManager::InputToChoices(int x, int y, bool click) {
  bool over = false;
  for (GameBase::CButton& button : m_Buttons) {
    if (button.UpdateInput(x, y, click)) return true;
    over = over || button.IsIntersectMouse();
  }
  return over;
}

void CTalkSelectionManager::Update() {
  for (GameBase::CButton& button : m_Buttons) button.UpdateFrame();
}

void CTalkSelectionManager::Draw() {
  if (m_State != kShown) return;
  Base::Graphics::Graphics3D::DrawFillRect(m_Plate.GetD3DDevice(), 0.0f, 0.0f,
                                           static_cast<float>(m_pConfig->GetWindowWidth()),
                                           static_cast<float>(m_pConfig->GetWindowHeight()), kShade);
  m_Plate.Draw(static_cast<float>(m_PlateX), static_cast<float>(m_PlateY), kWhite);
  for (GameBase::CButton& button : m_Buttons) button.Draw(kWhite);
}

void CTalkSelectionManager::Restore() {
  for (GameBase::CButton& button : m_Buttons) button.Restore();
}

void CTalkSelectionManager::Suspend() { m_Pool.UnloadAll(); }

void CTalkSelectionManager::Resume() { m_Pool.ReloadAll(); }

void CTalkSelectionManager::Restore(const TalkSelectionManagerData& data) {
  if (!data.m_bSelecting) return;
  // A count from a save is held to the slots there are.
  const int count = std::clamp(data.m_Count, 0, kMaxChoices);
  std::vector<std::string> names(data.m_Choice.begin(), data.m_Choice.begin() + count);
  // A picture outside the game's data is not opened: its choice keeps its place, without a button.
  for (std::string& name : names) {
    if (IsGameDataPath(name)) continue;
    Base::Auxiliary::DebugPrint("saved choice picture outside the game's data refused: %s", name.c_str());
    name.clear();
  }
  SetChoices(names);
  Show();
}

}  // namespace VuskGameSDK4th::GameLibrary

/*
 * Runs a modal picture box through four states: closed, opening, open and closing. The constructor
 * parses every box definition once; Open then borrows the textures of one definition from the pool
 * and builds the window and buttons from them. Show and Close only set the state and start the
 * counters, which Update steps once per call and Draw turns into an offset and an alpha. Open has
 * to come before Show, because Draw paints nothing until a box is loaded, and a finished Close
 * unloads it again.
 */
#include "scriptframe/message_box_task.h"

#include "base/auxiliary/debug_print.h"
#include "base/math/matrix.h"
#include "scriptframe/menu_layout.h"

namespace VuskGameSDK4th::GameFrameWithScript {

namespace {
constexpr uint32_t kColorKey = 0xFF00FF00;
constexpr DWORD kBackdropColor = 0x64000000;
// Counted in Update calls; the slide and the fade share it.
constexpr int kSlideSteps = 15;
constexpr int kSlide = 100;
constexpr int kNoMouse = -9999;

// The position of a key here is the box index passed to Open. Only these three of the 20
// definitions can be filled; the others keep an empty window name, so Open refuses them.
const char* const kKeys[3] = {"#msgbox_exit", "#msgbox_gototitle", "#msgbox_moresave"};
}  // namespace

CGameScript_MessageBoxTask::CGameScript_MessageBoxTask(GameBase::CTexturePool* pool, int screenWidth, int screenHeight,
                                                       const char* layoutFile)
    : m_pTexturePool(pool), m_ScreenWidth(screenWidth), m_ScreenHeight(screenHeight) {
  _ReadFile(layoutFile);
}

void CGameScript_MessageBoxTask::_ReadFile(const char* file) {
  Base::File::CScriptReader reader;
  if (file == nullptr || !reader.Open(file)) {
    Base::Auxiliary::DebugPrint("%s cannot be read: the confirmation boxes stay empty\n", file != nullptr ? file : "");
    return;
  }
  std::string tokens[2];
  while (reader.ReadLine(2, tokens)) {
    int index = -1;
    for (int i = 0; i < 3; ++i)
      if (tokens[0] == kKeys[i]) index = i;
    if (index < 0) continue;
    // Inside a definition every line is a value, even one that holds a key.
    MessageBoxDef def;
    CLayoutSection section(reader, file, kKeys[index]);
    def.windowFile = section.ReadText();
    section.ReadPair(def.windowX, def.windowY);
    section.ReadGrid(def.windowColumns, def.windowRows);
    section.ReadPair(def.windowCellX, def.windowCellY);
    for (MessageBoxDef::Button& b : def.buttons) {
      b.file = section.ReadText();
      section.ReadPair(b.x, b.y);
      section.ReadGrid(b.columns, b.rows);
      // Look n fills cells[2n] and cells[2n + 1]: the pushed look, n = 2, lands in cells[4] and
      // cells[5].
      for (int look = 0; look < 5; ++look) section.ReadPair(b.cells[2 * look], b.cells[2 * look + 1]);
    }
    section.Finish();
    // Each section starts from a fresh definition, so a repeated key replaces the earlier box
    // whole instead of merging with it.
    m_Defs[index] = def;
  }
  _MakeBackdrop();
}

void CGameScript_MessageBoxTask::_MakeBackdrop() {
  // Managed pool, not a render target.
  if (m_Backdrop.Create(32, 32, 21, 1, false)) m_Backdrop.Clear(kBackdropColor);
}

bool CGameScript_MessageBoxTask::Open(int index) {
  // Runs before the checks, so even a refused index closes the previous box and returns its
  // pictures.
  Release();
  if (index < 0 || index >= kDefinitions || m_pTexturePool == nullptr) return false;
  const MessageBoxDef& def = m_Defs[index];
  m_pWindowTexture = def.windowFile.empty() ? nullptr : m_pTexturePool->GetTexture(def.windowFile.c_str(), true, kColorKey);
  if (m_pWindowTexture == nullptr) {
    Release();
    return false;
  }
  m_pWindow = std::make_unique<GameBase::CDivideTexture>();
  m_pWindow->Create(m_pWindowTexture, def.windowColumns, def.windowRows);
  m_WindowPosX = def.windowX;
  m_WindowPosY = def.windowY;
  for (int i = 0; i < MessageBoxDef::kButtons; ++i) {
    const MessageBoxDef::Button& b = def.buttons[i];
    // A gap keeps its slot null; later buttons are not moved up, since callers poll them by
    // number.
    if (b.file.empty()) continue;
    m_pButtonTextures[i] = m_pTexturePool->GetTexture(b.file.c_str(), true, kColorKey);
    // A missing button picture costs only that button, and Open still succeeds; only the window
    // picture is required.
    if (m_pButtonTextures[i] == nullptr) continue;
    auto button = std::make_unique<GameBase::CButton>();
    const int* c = b.cells;
    button->Create(m_pButtonTextures[i], b.columns, b.rows, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8], c[9]);
    button->SetPos(b.x, b.y);
    button->SetAutoPushUp(false);
    button->SetEnableIntersectUp(true);
    button->SetEnableIntersectDown(false);
    m_pButtons[i] = std::move(button);
  }
  m_Index = index;
  m_bLoaded = true;
  return true;
}

void CGameScript_MessageBoxTask::Show() {
  // A closing box may be shown again: the slide restarts from -100 with alpha 0, and the unloading
  // at the end of the closing no longer happens.
  if (m_State == kOpening || m_State == kOpen) return;
  m_State = kOpening;
  m_OffsetXCounter.Init(0, 0, 0);
  // Mirrored: fast at first, settling into place.
  m_OffsetYCounter.Init(-kSlide, 0, -kSlideSteps);
  m_AlphaCounter.Init(0, 255, kSlideSteps);
}

void CGameScript_MessageBoxTask::Close() {
  if (m_State != kOpening && m_State != kOpen) return;
  m_State = kClosing;
  m_OffsetXCounter.Init(0, 0, 0);
  // Starts from the resting place at full alpha even if the box was still opening, so an
  // interrupted opening jumps there first.
  m_OffsetYCounter.Init(0, kSlide, kSlideSteps);
  m_AlphaCounter.Init(255, 0, kSlideSteps);
}

void CGameScript_MessageBoxTask::UpdateInput(int x, int y, bool pressed) {
  const bool open = m_State == kOpen;
  for (auto& button : m_pButtons)
    if (button != nullptr) {
      if (open)
        button->UpdateInput(x, y, pressed);
      else
        button->UpdateInput(kNoMouse, kNoMouse, false);
    }
}

bool CGameScript_MessageBoxTask::IsButtonEnter(int i) {
  GameBase::IButton* b = GetButton(i);
  return b != nullptr && b->IsIntersectMouseFirst();
}

bool CGameScript_MessageBoxTask::IsButtonPushDown(int i) {
  GameBase::IButton* b = GetButton(i);
  return b != nullptr && b->IsPushDown();
}

void CGameScript_MessageBoxTask::Release() {
  // The window and the buttons go before the textures they were created from. Pointers are nulled
  // afterwards, so a repeated call, as from Open or the destructor, returns nothing twice.
  if (m_pWindow != nullptr) m_pWindow->Release();
  m_pWindow.reset();
  if (m_pWindowTexture != nullptr && m_pTexturePool != nullptr) m_pTexturePool->ReleaseTexture(m_pWindowTexture);
  m_pWindowTexture = nullptr;
  for (int i = 0; i < MessageBoxDef::kButtons; ++i) {
    m_pButtons[i].reset();
    if (m_pButtonTextures[i] != nullptr && m_pTexturePool != nullptr) m_pTexturePool->ReleaseTexture(m_pButtonTextures[i]);
    m_pButtonTextures[i] = nullptr;
  }
  m_bLoaded = false;
  m_State = kClosed;
}

void CGameScript_MessageBoxTask::Update() {
  if (m_State == kOpening || m_State == kClosing) {
    m_OffsetXCounter.Next();
    m_OffsetYCounter.Next();
    m_AlphaCounter.Next();
    if (m_OffsetXCounter.IsEnd() && m_OffsetYCounter.IsEnd() && m_AlphaCounter.IsEnd()) {
      if (m_State == kOpening)
        m_State = kOpen;
      else
        Release();
    }
  }
  for (auto& button : m_pButtons)
    if (button != nullptr) button->UpdateFrame();
}

void CGameScript_MessageBoxTask::Draw() {
  if (!m_bLoaded || m_State == kClosed) return;
  const bool moving = IsMoving();
  const int ox = moving ? m_OffsetXCounter.GetValue() : 0;
  const int oy = moving ? m_OffsetYCounter.GetValue() : 0;
  const DWORD alpha = moving ? static_cast<DWORD>(m_AlphaCounter.GetValue() & 0xFF) : 0xFFu;
  // Only the alpha varies: a counter value of 128 gives 0x80FFFFFF, applied alike to backdrop,
  // window and buttons.
  const DWORD color = (alpha << 24) | 0xFFFFFFu;
  if (m_Backdrop.IsValid())
    m_Backdrop.DrawRect({0.0f, 0.0f, static_cast<float>(m_ScreenWidth), static_cast<float>(m_ScreenHeight)},
                        m_Backdrop.FullSource(), color);
  const MessageBoxDef& def = m_Defs[m_Index];
  if (m_pWindow != nullptr)
    // The sums in float: a position from the table may stand at the end of the int range.
    m_pWindow->Draw(def.windowCellX, def.windowCellY, static_cast<float>(m_WindowPosX) + static_cast<float>(ox),
                    static_cast<float>(m_WindowPosY) + static_cast<float>(oy), color);
  Base::Math::CMatrix offset;
  // Buttons keep their resting positions from Open; the slide is added only while drawing.
  Base::Math::MatrixTranslation(&offset, static_cast<float>(ox), static_cast<float>(oy), 0.0f);
  for (auto& button : m_pButtons) {
    if (button == nullptr) continue;
    if (moving)
      button->DrawTransform(color, offset);
    else
      button->Draw(color);
  }
}

void CGameScript_MessageBoxTask::Restore() {
  if (m_bLoaded)
    for (auto& button : m_pButtons)
      if (button != nullptr) button->Restore();
  m_Backdrop.Release();
  _MakeBackdrop();
}

}  // namespace VuskGameSDK4th::GameFrameWithScript

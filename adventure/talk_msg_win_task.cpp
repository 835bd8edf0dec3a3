/*
 * Runs the message window, the button plate that comes up when the cursor nears it, the buttons on
 * both, and the hover pictures. UpdateInput starts the plate's motions, offers the cursor to the
 * buttons in index order and reports whether the point belongs to the window. Update advances the
 * motions, which write into the alpha and offset members, and settles each state when its motion
 * ends. Draw and DrawPlate read those members; the plate adds the window's offset and multiplies
 * by its alpha, so it follows the window. Buttons below kFirstWindowButton sit on the plate, the
 * others on the window.
 */
#include "adventure/talk_msg_win_task.h"

#include <algorithm>
#include <cstdint>

#include "base/math/matrix.h"
#include "gamebase/motions.h"

namespace VuskGameSDK4th::GameLibrary {

namespace {

constexpr D3DFORMAT kPictureFormat = 21;  // A8R8G8B8
constexpr D3DPOOL kPicturePool = 1;
constexpr uint32_t kButtonColorKey = 0xFF00FF00;
constexpr int kBrightnessSetting = 6;
constexpr int kTutorialSetting = 13;

// White leaves the picture's own colours as they are and only the top byte varies: 128 gives
// 0x80FFFFFF. Without the clamp, 256 would be shifted out and come back as 0.
DWORD White(int alpha) { return static_cast<DWORD>(static_cast<uint32_t>(std::clamp(alpha, 0, 255)) << 24 | 0xFFFFFFu); }

Base::Math::CMatrix Translation(int x, int y) {
  Base::Math::CMatrix m;
  Base::Math::MatrixTranslation(&m, static_cast<float>(x), static_cast<float>(y), 0.0f);
  return m;
}

std::unique_ptr<GameBase::CMotionTextureBase> MakeHover(int kind) {
  using namespace GameBase;
  switch (kind) {
    case CTalkMsgWinTask::kHoverStill: return std::make_unique<CNullMotionTexture>();
    case CTalkMsgWinTask::kHoverFade: return std::make_unique<CFadeMotionTexture>();
    case CTalkMsgWinTask::kHoverZoomFade10: return std::make_unique<CZoomMotionTexture>(10, true);
    case CTalkMsgWinTask::kHoverZoomFade9: return std::make_unique<CZoomMotionTexture>(9, true);
    case CTalkMsgWinTask::kHoverZoomFade12: return std::make_unique<CZoomMotionTexture>(12, true);
    case CTalkMsgWinTask::kHoverZoomFade11: return std::make_unique<CZoomMotionTexture>(11, true);
    // AddButton treats null as no hover picture and hands the texture back to the pool.
    default: return nullptr;
  }
}

}  // namespace

// Advances the channels in use and writes their values; the arguments of unused channels keep what
// they held. The result is true once every used channel has ended, so the longest one decides, and
// an effect with no channel ends at once.
bool CTalkMsgWinTask::Effect::Step(int& alphaValue, int& x, int& y) {
  bool ended = true;
  if (useAlpha) {
    alpha.Next();
    alphaValue = alpha.GetValue();
    ended = ended && alpha.IsEnd();
  }
  if (useX) {
    offsetX.Next();
    x = offsetX.GetValue();
    ended = ended && offsetX.IsEnd();
  }
  if (useY) {
    offsetY.Next();
    y = offsetY.GetValue();
    ended = ended && offsetY.IsEnd();
  }
  return ended;
}

// Links start at -1 because 0 is a valid slot.
CTalkMsgWinTask::CTalkMsgWinTask(CConfigData* config) : m_pConfig(config) { m_HoverLinks.fill(-1); }

CTalkMsgWinTask::~CTalkMsgWinTask() {
  for (int i = 0; i < kButtons; ++i) {
    // The hover and the button let go of their textures before these return to the pool.
    _ReleaseHover(i);
    m_Buttons[static_cast<size_t>(i)].Release();
    if (m_ButtonTextures[static_cast<size_t>(i)]) m_Pool.ReleaseTexture(m_ButtonTextures[static_cast<size_t>(i)]);
  }
}

// ---- configuration -------------------------------------------------------------------------------------

void CTalkMsgWinTask::SetWindow(const std::string& file, int x, int y) {
  m_WindowFile = file;
  m_Window.Release();
  // A failed load is not reported here; Draw leaves out a window picture that is not valid.
  m_Window.Load(file.c_str(), kPictureFormat, kPicturePool, false);
  m_WindowX = x;
  m_WindowY = y;
}

void CTalkMsgWinTask::SetPlate(const std::string& file, int x, int y, int restX, int restY) {
  m_Plate.Release();
  m_Plate.Load(file.c_str(), kPictureFormat, kPicturePool, false);
  m_PlateX = x;
  m_PlateY = y;
  m_RestX = restX;
  m_RestY = restY;
  // The hidden offset of show type 3 is computed from the plate and rest positions, so it must be
  // worked out again after they change.
  _PlateReset();
}

void CTalkMsgWinTask::SetButtonShowType(int type) {
  // An unknown type would leave the plate appearing for ever with nothing moving: it shows at once.
  m_PlateShowType = type >= 0 && type <= 3 ? type : 0;
  // Alpha and offset of the hidden plate depend on the show type, so they are set anew; a plate
  // that was up is hidden by this.
  _PlateReset();
}

void CTalkMsgWinTask::SetPhaseWindow(const std::string& file, int x, int y) {
  m_PhaseFile = file;
  m_Phase.Release();
  m_Phase.Load(file.c_str(), kPictureFormat, kPicturePool, false);
  m_PhaseX = x;
  m_PhaseY = y;
}

void CTalkMsgWinTask::_ReleaseHover(int index) {
  const size_t i = static_cast<size_t>(index);
  // Only a slot that owns a hover picture can be the target of links, so an empty slot needs no
  // search.
  if (m_Hovers[i]) {
    // The buttons that shared this picture lose it with it.
    for (int& link : m_HoverLinks)
      if (link == index) link = -1;
  }
  // The hover was given a pointer to the texture, so it is destroyed before the texture is
  // released.
  m_Hovers[i].reset();
  if (m_HoverTextures[i]) m_Pool.ReleaseTexture(m_HoverTextures[i]);
  m_HoverTextures[i] = nullptr;
  m_HoverFiles[i].clear();
  m_HoverLinks[i] = -1;
}

void CTalkMsgWinTask::AddButton(int index, const std::string& file, int x, int y, int columns, int rows,
                                const Cells& cells, const std::string& hoverFile, int hoverX, int hoverY,
                                int hoverKind) {
  if (!_ValidIndex(index)) return;
  const size_t i = static_cast<size_t>(index);
  GameBase::CButtonEx& button = m_Buttons[i];
  button.Release();
  if (m_ButtonTextures[i]) m_Pool.ReleaseTexture(m_ButtonTextures[i]);
  // When the picture is missing the button stays released, yet the hover part below is still set
  // up.
  m_ButtonTextures[i] = m_Pool.GetTexture(file.c_str(), true, kButtonColorKey);
  if (m_ButtonTextures[i]) {
    button.Create(m_ButtonTextures[i], columns, rows, cells[0][0], cells[0][1], cells[1][0], cells[1][1], cells[2][0],
                  cells[2][1], cells[3][0], cells[3][1], cells[4][0], cells[4][1]);
    button.SetPos(x, y);
  }

  // This comes before the search below; otherwise the slot could find its own former picture and
  // link to itself.
  _ReleaseHover(index);
  if (hoverFile.empty()) return;
  // One hover picture serves every button that names the same file at the same place.
  for (int slot = 0; slot < kButtons; ++slot) {
    const auto& hover = m_Hovers[static_cast<size_t>(slot)];
    if (hover && m_HoverFiles[static_cast<size_t>(slot)] == hoverFile && hover->GetPos().x == hoverX &&
        hover->GetPos().y == hoverY) {
      // The link names the slot that owns the picture, so one lookup is enough to reach it. The
      // hover kind is not compared: the kind of the owning slot applies to all that share it.
      m_HoverLinks[i] = slot;
      return;
    }
  }
  GameBase::ITexture* texture = m_Pool.GetTexture(hoverFile.c_str(), false, kButtonColorKey);
  if (texture == nullptr) return;
  std::unique_ptr<GameBase::CMotionTextureBase> hover = MakeHover(hoverKind);
  if (!hover) {
    m_Pool.ReleaseTexture(texture);
    return;
  }
  hover->SetTexture(texture);
  hover->SetPos(hoverX, hoverY);
  hover->SetAlpha(255);
  hover->SetFrameCount(kMotionFrames);
  // It stays hidden until _UpdateHovers starts its in motion.
  hover->Hide();
  m_HoverTextures[i] = texture;
  m_HoverFiles[i] = hoverFile;
  m_Hovers[i] = std::move(hover);
}

GameBase::CButtonEx* CTalkMsgWinTask::GetButton(int index) {
  return _ValidIndex(index) ? &m_Buttons[static_cast<size_t>(index)] : nullptr;
}

GameBase::CMotionTextureBase* CTalkMsgWinTask::GetHover(int index) const {
  return _ValidIndex(index) ? m_Hovers[static_cast<size_t>(index)].get() : nullptr;
}

int CTalkMsgWinTask::GetHoverLink(int index) const {
  return _ValidIndex(index) ? m_HoverLinks[static_cast<size_t>(index)] : -1;
}

// ---- the window's appearance ---------------------------------------------------------------------------

void CTalkMsgWinTask::StartShow() {
  // Every appearance starts from the hidden state, with alpha 0, no offset and the plate reset,
  // even if the window was already up.
  HideNow();
  switch (m_ShowType) {
    case 1:
      m_WindowEffect.alpha.Init(0, 255, kMotionFrames);
      m_WindowEffect.useAlpha = true;
      break;
    case 2:
      m_WindowEffect.offsetY.Init(m_Window.GetSize().cy, 0, -kMotionFrames);
      m_WindowEffect.alpha.Init(0, 255, kMotionFrames);
      m_WindowEffect.useY = m_WindowEffect.useAlpha = true;
      // HideNow left the offset at 0. Setting it to the start of the slide lets a Draw or
      // StartHide before the first Update find the window in the right place.
      m_WindowOffsetY = m_Window.GetSize().cy;
      break;
    default:
      // Any show type other than 1 and 2 has no motion and is shown in this call.
      ShowNow();
      return;
  }
  m_WindowState = kAppearing;
}

void CTalkMsgWinTask::StartHide() {
  // Hiding starts from the current alpha and offset, so breaking off an appearance causes no jump:
  // at alpha 100 the fade runs from 100 to 0.
  m_WindowEffect.Clear();
  switch (m_ShowType) {
    case 1:
      m_WindowEffect.alpha.Init(m_WindowAlpha, 0, kMotionFrames);
      m_WindowEffect.useAlpha = true;
      break;
    case 2:
      m_WindowEffect.offsetY.Init(m_WindowOffsetY, m_Window.GetSize().cy, kMotionFrames);
      m_WindowEffect.alpha.Init(m_WindowAlpha, 0, kMotionFrames);
      m_WindowEffect.useY = m_WindowEffect.useAlpha = true;
      break;
    default:
      HideNow();
      return;
  }
  m_WindowState = kDisappearing;
  // The plate leaves together with the window. The branch without motion has already reset it
  // through HideNow.
  _PlateStartHide();
}

void CTalkMsgWinTask::ShowNow() {
  // The plate is left as it is; it comes up through UpdateInput when the cursor reaches it.
  m_WindowEffect.Clear();
  m_WindowOffsetX = m_WindowOffsetY = 0;
  m_WindowAlpha = 255;
  m_WindowState = kShown;
}

void CTalkMsgWinTask::HideNow() {
  m_WindowEffect.Clear();
  m_WindowOffsetX = m_WindowOffsetY = 0;
  m_WindowAlpha = 0;
  m_WindowState = kHidden;
  _PlateReset();
}

// ---- the plate's appearance ----------------------------------------------------------------------------

void CTalkMsgWinTask::_PlateReset() {
  // Hover pictures vanish here without their out motion.
  for (auto& hover : m_Hovers)
    if (hover) hover->Hide();
  m_PlateEffect.Clear();
  m_PlateState = kHidden;
  if (m_PlateShowType == 3) {
    // Hidden, the plate rests visibly at its rest position.
    m_PlateAlpha = 255;
    // Offsets are relative to the shown position: a plate at 100 with its rest at 160 gets an
    // offset of 60 and is drawn at 160.
    m_PlateOffsetX = m_RestX - m_PlateX;
    m_PlateOffsetY = m_RestY - m_PlateY;
  } else {
    m_PlateAlpha = 0;
    m_PlateOffsetX = m_PlateOffsetY = 0;
  }
}

void CTalkMsgWinTask::_PlateShown() {
  m_PlateEffect.Clear();
  m_PlateOffsetX = m_PlateOffsetY = 0;
  m_PlateAlpha = 255;
  m_PlateState = kShown;
}

void CTalkMsgWinTask::_PlateStartShow() {
  // The reset supplies the starting values. For type 3 it already puts the offsets at the rest
  // position, so that case does not set them itself as type 2 does.
  _PlateReset();
  Effect& e = m_PlateEffect;
  switch (m_PlateShowType) {
    case 1:
      e.alpha.Init(0, 255, kMotionFrames);
      e.useAlpha = true;
      break;
    case 2:
      e.offsetY.Init(m_Plate.GetSize().cy, 0, -kMotionFrames);
      e.alpha.Init(0, 255, kMotionFrames);
      e.useY = e.useAlpha = true;
      m_PlateOffsetY = m_Plate.GetSize().cy;
      break;
    case 3:
      e.offsetX.Init(m_RestX - m_PlateX, 0, -kMotionFrames);
      e.offsetY.Init(m_RestY - m_PlateY, 0, -kMotionFrames);
      // The alpha runs from 255 to 255, which keeps the plate opaque during the slide.
      e.alpha.Init(255, 255, kMotionFrames);
      e.useX = e.useY = e.useAlpha = true;
      break;
    default:
      _PlateShown();
      return;
  }
  m_PlateState = kAppearing;
}

void CTalkMsgWinTask::_PlateStartHide() {
  // The hovers begin their out motion first. With a show type that has no motion, _PlateReset
  // below then hides them at once.
  for (int slot = 0; slot < kButtons; ++slot) _StartHoverOut(slot);
  Effect& e = m_PlateEffect;
  e.Clear();
  switch (m_PlateShowType) {
    // Like the window, the plate leaves from its current alpha and offset.
    case 1:
      e.alpha.Init(m_PlateAlpha, 0, kMotionFrames);
      e.useAlpha = true;
      break;
    case 2:
      e.offsetY.Init(m_PlateOffsetY, m_Plate.GetSize().cy, kMotionFrames);
      e.alpha.Init(m_PlateAlpha, 0, kMotionFrames);
      e.useY = e.useAlpha = true;
      break;
    case 3:
      e.offsetX.Init(m_PlateOffsetX, m_RestX - m_PlateX, -kMotionFrames);
      e.offsetY.Init(m_PlateOffsetY, m_RestY - m_PlateY, -kMotionFrames);
      e.alpha.Init(255, 255, kMotionFrames);
      e.useX = e.useY = e.useAlpha = true;
      break;
    default:
      _PlateReset();
      return;
  }
  m_PlateState = kDisappearing;
}

// The area that brings the plate up and keeps it up. Left and top follow the offset, so a type 3
// plate shown at y 500 and resting at 580 reacts from 580 while hidden and from 500 once shown. It
// reaches down to kScreenBottom, past the plate's own height.
bool CTalkMsgWinTask::_PlateHoverArea(int x, int y) const {
  const int left = m_PlateX + m_PlateOffsetX;
  const int top = m_PlateY + m_PlateOffsetY;
  const int right = m_PlateX + m_Plate.GetSize().cx;
  return x >= left && x < right && y >= top && y < kScreenBottom;
}

bool CTalkMsgWinTask::_OverPlate(int x, int y) const {
  // A shown plate has offsets of 0, so its plain position is enough here; a moving plate covers
  // nothing.
  if (m_PlateState != kShown) return false;
  const SIZE size = m_Plate.GetSize();
  return x >= m_PlateX && x < m_PlateX + size.cx && y >= m_PlateY && y < m_PlateY + size.cy;
}

// ---- buttons -------------------------------------------------------------------------------------------

bool CTalkMsgWinTask::IsEnter(int index) {
  // An index outside the table answers false here and in the queries below, and the push and
  // disable calls ignore it.
  return _ValidIndex(index) && m_Buttons[static_cast<size_t>(index)].IsIntersectMouseFirst();
}
bool CTalkMsgWinTask::IsPushed(int index) { return _ValidIndex(index) && m_Buttons[static_cast<size_t>(index)].IsPush(); }
bool CTalkMsgWinTask::IsPushDown(int index) {
  return _ValidIndex(index) && m_Buttons[static_cast<size_t>(index)].IsPushDown();
}
bool CTalkMsgWinTask::IsPushUp(int index) { return _ValidIndex(index) && m_Buttons[static_cast<size_t>(index)].IsPushUp(); }
bool CTalkMsgWinTask::IsDisabled(int index) {
  return _ValidIndex(index) && m_Buttons[static_cast<size_t>(index)].IsDisable();
}
void CTalkMsgWinTask::PushDown(int index) {
  if (_ValidIndex(index)) m_Buttons[static_cast<size_t>(index)].PushDown();
}
void CTalkMsgWinTask::PushUp(int index) {
  if (_ValidIndex(index)) m_Buttons[static_cast<size_t>(index)].PushUp();
}
void CTalkMsgWinTask::Disable(int index) {
  if (_ValidIndex(index)) m_Buttons[static_cast<size_t>(index)].Disable();
}

// Tells whether the button would take the cursor at this point. One that is already down does so
// only if it has auto push-up or intersect-down enabled.
bool CTalkMsgWinTask::_Takes(GameBase::CButtonEx& button, int x, int y) {
  if (!button.IsValid() || button.IsDisable() || !button.HitTest(x, y)) return false;
  return !button.IsPush() || button.IsAutoPushUp() || button.IsEnableIntersectDown();
}

void CTalkMsgWinTask::_StartHoverOut(int slot) {
  auto& hover = m_Hovers[static_cast<size_t>(slot)];
  // A picture already on its way out is left alone, so calling this every frame does not restart
  // the motion.
  if (hover && hover->IsVisible() && !hover->IsOut()) hover->StartOut();
}

void CTalkMsgWinTask::_UpdateHovers(bool taken) {
  std::array<bool, kButtons> show{};
  bool entered = false;
  for (int i = 0; i < kButtons; ++i) {
    if (!m_Buttons[static_cast<size_t>(i)].IsIntersectMouseFirst()) continue;
    entered = true;
    const int link = m_HoverLinks[static_cast<size_t>(i)];
    // A button's own picture comes first, then the one it links to. A button with neither marks
    // its own slot, which is skipped below because it holds no hover.
    const int slot = m_Hovers[static_cast<size_t>(i)] ? i : (link >= 0 ? link : i);
    show[static_cast<size_t>(slot)] = true;
  }
  // Pictures change when a button is newly entered, not while the cursor stays on it. If buttons 2
  // and 5 share slot 2, moving from 2 to 5 marks slot 2 again; its picture is visible and not
  // going out, so it simply continues.
  if (entered) {
    for (int slot = 0; slot < kButtons; ++slot) {
      auto& hover = m_Hovers[static_cast<size_t>(slot)];
      if (!hover) continue;
      if (show[static_cast<size_t>(slot)]) {
        if (!hover->IsVisible() || hover->IsOut()) hover->StartIn();
      } else {
        _StartHoverOut(slot);
      }
    }
  }
  // With the cursor on no button, every visible picture is sent out.
  if (!taken)
    for (int slot = 0; slot < kButtons; ++slot) _StartHoverOut(slot);
}

bool CTalkMsgWinTask::UpdateInput(int x, int y, bool click) {
  const bool moving = IsMoving();
  // The plate is started or dismissed only while the window stands still, and a plate motion under
  // way matches neither state below, so it runs to its end before it can turn round.
  if (m_WindowState != kHidden && !moving) {
    const bool inside = _PlateHoverArea(x, y);
    if (m_PlateState == kHidden && inside) {
      _PlateStartShow();
    } else if (m_PlateState == kShown && !inside) {
      _PlateStartHide();
    }
  }

  bool taken = false;
  auto feed = [&](GameBase::CButtonEx& button, bool mayTake) {
    if (mayTake && !taken) {
      // Asked before UpdateInput, because the input itself may change the pushed state that the
      // answer depends on.
      const bool takes = _Takes(button, x, y);
      button.UpdateInput(x, y, click);
      taken = takes;
    } else {
      // The remaining buttons are fed too, with a cursor off the screen, so that one the cursor
      // has left notices it.
      button.UpdateInput(kNoCursor, kNoCursor, false);
    }
  };
  const bool windowShown = m_WindowState == kShown;
  // Where buttons overlap, the lower index wins, since the first to take the cursor shuts out the
  // rest.
  for (int i = 0; i < kFirstWindowButton; ++i) feed(m_Buttons[static_cast<size_t>(i)], windowShown && m_PlateState == kShown);
  // Window buttons under a shown plate get no cursor, even where the plate has no button of its
  // own.
  const bool overPlate = _OverPlate(x, y);
  for (int i = kFirstWindowButton; i < kButtons; ++i) feed(m_Buttons[static_cast<size_t>(i)], windowShown && !overPlate);
  // Runs after all buttons are fed, because it reads which of them were entered in this call.
  _UpdateHovers(taken);

  for (GameBase::CButtonEx& button : m_Buttons)
    if (button.IsIntersectMouse()) return true;
  if (overPlate) return true;
  if (m_WindowState == kHidden || moving) return false;
  // A disabled or pushed-down button takes no cursor, but its rectangle still counts as part of
  // the window. Plate buttons count only while the plate is shown.
  for (int i = 0; i < kButtons; ++i) {
    GameBase::CButtonEx& button = m_Buttons[static_cast<size_t>(i)];
    if (!button.IsValid() || (i < kFirstWindowButton && m_PlateState != kShown)) continue;
    int left = 0, top = 0, right = 0, bottom = 0;
    button.GetRect(left, top, right, bottom);
    if (x >= left && x < right && y >= top && y < bottom) return true;
  }
  return false;
}

// ---- the frame -----------------------------------------------------------------------------------------

void CTalkMsgWinTask::Update() {
  for (auto& hover : m_Hovers)
    if (hover) hover->Update();
  if (IsMoving()) {
    // Window motions never use the x channel, so this variable just fills the parameter.
    int dummyX = 0;
    if (m_WindowEffect.Step(m_WindowAlpha, dummyX, m_WindowOffsetY)) {
      if (m_WindowState == kAppearing) {
        ShowNow();
      } else {
        // HideNow also sets the plate to hidden, so the plate step below is then skipped.
        HideNow();
      }
    }
  }
  if (m_PlateState == kAppearing || m_PlateState == kDisappearing) {
    if (m_PlateEffect.Step(m_PlateAlpha, m_PlateOffsetX, m_PlateOffsetY)) {
      if (m_PlateState == kAppearing) {
        _PlateShown();
      } else {
        // For show type 3 this leaves the plate visible at its rest position.
        _PlateReset();
      }
    }
  }
  for (GameBase::CButtonEx& button : m_Buttons) button.UpdateFrame();
}

void CTalkMsgWinTask::Draw() {
  if (m_WindowState == kHidden) return;
  // The brightness setting dims the window and the phase picture; the buttons keep the window's alpha.
  const int64_t brightness = std::clamp(m_pConfig->GetSetting(kBrightnessSetting), 0, 100);
  // Both values go into the alpha: a brightness of 50 with a window alpha of 200 gives 100.
  const DWORD dimmed = White(static_cast<int>(brightness * m_WindowAlpha / 100));
  if (m_Window.IsValid())
    m_Window.Draw(static_cast<float>(m_WindowX + m_WindowOffsetX), static_cast<float>(m_WindowY + m_WindowOffsetY),
                  dimmed);
  if (m_Phase.IsValid())
    m_Phase.Draw(static_cast<float>(m_PhaseX + m_WindowOffsetX), static_cast<float>(m_PhaseY + m_WindowOffsetY),
                 dimmed);
  // The buttons keep their set positions and are moved only in the drawing.
  const Base::Math::CMatrix moved = Translation(m_WindowOffsetX, m_WindowOffsetY);
  for (int i = kFirstWindowButton; i < kButtons; ++i)
    m_Buttons[static_cast<size_t>(i)].DrawTransform(White(m_WindowAlpha), moved);
}

void CTalkMsgWinTask::DrawPlate() {
  // A type 3 plate is drawn in its hidden state too, since it rests in view.
  if (m_PlateState != kHidden || m_PlateShowType == 3) {
    // Two half-faded values multiply: 128 and 128 give 64. A hidden window has alpha 0, so even a
    // resting plate disappears with it.
    const int alpha = m_PlateAlpha * m_WindowAlpha / 255;
    if (alpha > 0) {
      const int dx = m_PlateOffsetX + m_WindowOffsetX;
      const int dy = m_PlateOffsetY + m_WindowOffsetY;
      if (m_Plate.IsValid())
        m_Plate.Draw(static_cast<float>(m_PlateX + dx), static_cast<float>(m_PlateY + dy), White(alpha));
      const Base::Math::CMatrix moved = Translation(dx, dy);
      for (int i = 0; i < kFirstWindowButton; ++i) m_Buttons[static_cast<size_t>(i)].DrawTransform(White(alpha), moved);
    }
  }
  // With the tutorial setting off the hover pictures are never drawn; their motions still run.
  if (m_pConfig->GetSetting(kTutorialSetting) != 0)
    for (auto& hover : m_Hovers)
      if (hover) hover->Draw();
}

void CTalkMsgWinTask::Restore() {
  for (GameBase::CButtonEx& button : m_Buttons) button.Restore();
  for (auto& hover : m_Hovers)
    if (hover) hover->Restore();
}

void CTalkMsgWinTask::Suspend() {
  m_Window.Unload();
  m_Phase.Unload();
  m_Plate.Unload();
  // The pool holds the textures of buttons and hovers, including shared ones, so they are unloaded
  // here together.
  m_Pool.UnloadAll();
  for (auto& hover : m_Hovers)
    if (hover) hover->Suspend();
}

void CTalkMsgWinTask::Resume() {
  m_Window.Reload();
  m_Phase.Reload();
  m_Plate.Reload();
  // The pool's textures are back before the hovers that use them resume.
  m_Pool.ReloadAll();
  for (auto& hover : m_Hovers)
    if (hover) hover->Resume();
}

}  // namespace VuskGameSDK4th::GameLibrary

/*
 * Implements a slider and a picture-digit display that follow one pattern: the setters only record
 * file names and positions, Load takes the textures from the pool, and Release gives them back.
 * Load releases first, so it can be repeated after the setup has changed. The slider maps a cursor
 * position to a value in UpdateInput, and Draw maps that value back to a width in pixels.
 */
#include "scriptframe/config_mater.h"

#include <algorithm>

namespace VuskGameSDK4th::GameFrameWithScript {

namespace {
constexpr uint32_t kColorKey = 0xFF00FF00;

// The pointer is cleared even without a pool, so a second release finds nothing to give back.
void Give(GameBase::CTexturePool* pool, GameBase::ITexture*& texture) {
  if (texture != nullptr && pool != nullptr) pool->ReleaseTexture(texture);
  texture = nullptr;
}

GameBase::ITexture* Take(GameBase::CTexturePool* pool, const std::string& file) {
  return pool != nullptr && !file.empty() ? pool->GetTexture(file.c_str(), true, kColorKey) : nullptr;
}
}  // namespace

// ---- CConfigMater --------------------------------------------------------------------------------------

void CConfigMater::SetOverlay(const std::string& file, int x, int y) {
  m_OverlayFile = file;
  m_OverlayPos[0] = x;
  m_OverlayPos[1] = y;
}

void CConfigMater::SetBar(const std::string& file, int x, int y) {
  m_BarFile = file;
  m_BarPos[0] = x;
  m_BarPos[1] = y;
}

void CConfigMater::SetKnob(const std::string& file, int x, int y) {
  m_KnobFile = file;
  m_KnobPos[0] = x;
  m_KnobPos[1] = y;
}

bool CConfigMater::Load() {
  Release();
  m_pOverlay = Take(m_pTexturePool, m_OverlayFile);
  m_pBar = Take(m_pTexturePool, m_BarFile);
  m_pKnob = Take(m_pTexturePool, m_KnobFile);
  // The knob is optional: only a missing overlay or bar makes the load fail, and whatever was
  // taken stays held until Release.
  return m_pOverlay != nullptr && m_pBar != nullptr;
}

void CConfigMater::Release() {
  Give(m_pTexturePool, m_pOverlay);
  Give(m_pTexturePool, m_pBar);
  Give(m_pTexturePool, m_pKnob);
}

// A negative maximum counts as 0 here, so the value never drops below 0.
void CConfigMater::SetValue(int value) { m_Value = std::min(std::max(value, 0), std::max(m_Max, 0)); }

// False also for a bar of zero width, which keeps UpdateInput from dividing by zero.
bool CConfigMater::_BarSize(int& width, int& height) const {
  if (m_pBar == nullptr) return false;
  const SIZE size = m_pBar->GetSize();
  width = size.cx;
  height = size.cy;
  return width > 0;
}

void CConfigMater::UpdateInput(int x, int y, bool held) {
  int w = 0, h = 0;
  if (!held || m_Max < 1 || !_BarSize(w, h)) return;
  const int64_t bx = m_BarPos[0], by = m_BarPos[1];
  if (x < bx - 20 || x >= bx + w + 20 || y < by - 5 || y >= by + h + 10) return;
  // Scaling by maximum + 1 gives every value an equal share of the bar, the maximum included. With
  // a bar at 100, 200 wide, and maximum 100, x 150 gives 50 * 101 / 200 = 25 and x 299 gives 100.
  // In the margin left of the bar the result is negative, hence the clamp.
  const int64_t value = (static_cast<int64_t>(x) - bx) * (static_cast<int64_t>(m_Max) + 1) / w;
  SetValue(static_cast<int>(std::clamp<int64_t>(value, 0, m_Max)));
}

// The hover area is tighter than the drag area: 10 pixels to the left, 5 above, and nothing to the
// right or below.
bool CConfigMater::IsHover(int x, int y) const {
  int w = 0, h = 0;
  if (!_BarSize(w, h)) return false;
  const int64_t bx = m_BarPos[0], by = m_BarPos[1];
  return x >= bx - 10 && x < bx + w && y >= by - 5 && y < by + h;
}

void CConfigMater::Draw() {
  int w = 0, h = 0;
  if (m_pOverlay == nullptr || !_BarSize(w, h) || m_Max < 1) return;
  // Value 25 of 100 on a 200 wide bar fills 50 pixels. The knob is shifted by the same amount, so
  // its set position is the one for value 0.
  const float fill = static_cast<float>(static_cast<int64_t>(m_Value) * w / m_Max);
  const float bx = static_cast<float>(m_BarPos[0]), by = static_cast<float>(m_BarPos[1]);
  if (fill > 0.0f) m_pBar->DrawRect({bx, by, bx + fill, by + h}, {0.0f, 0.0f, fill, static_cast<float>(h)}, 0xFFFFFFFF);
  m_pOverlay->Draw(static_cast<float>(m_OverlayPos[0]), static_cast<float>(m_OverlayPos[1]), 0xFFFFFFFF);
  if (m_pKnob != nullptr)
    m_pKnob->Draw(static_cast<float>(m_KnobPos[0]) + fill, static_cast<float>(m_KnobPos[1]), 0xFFFFFFFF);
}

// The texture pointers are kept, so Resume restores the same pictures without a new Load.
void CConfigMater::Suspend() {
  for (GameBase::ITexture* t : {m_pOverlay, m_pBar, m_pKnob})
    if (t != nullptr) t->ReleaseResource();
}

void CConfigMater::Resume() {
  for (GameBase::ITexture* t : {m_pOverlay, m_pBar, m_pKnob})
    if (t != nullptr) t->RestoreResource();
}

// ---- CConfigNumber -------------------------------------------------------------------------------------

// A page sets a dozen glyphs or so of the 200: the set grows to the highest one set (a glyph holds plain
// pointers, so one that moves with the set keeps its picture).
CConfigNumber::CConfigNumber(GameBase::CTexturePool* pool) : m_pTexturePool(pool) {}

void CConfigNumber::SetGlyph(int index, const std::string& file, int columns, int rows, int cellColumn, int cellRow) {
  if (index < 0 || index >= kGlyphs) return;
  // Setting index 11 first makes 12 glyphs; those skipped keep an empty file name and get no
  // texture.
  if (static_cast<size_t>(index) >= m_Glyphs.size()) m_Glyphs.resize(static_cast<size_t>(index) + 1);
  Glyph& g = m_Glyphs[static_cast<size_t>(index)];
  g.file = file;
  g.columns = columns;
  g.rows = rows;
  g.cellColumn = cellColumn;
  g.cellRow = cellRow;
}

void CConfigNumber::Load() {
  Release();
  // The glyphs mostly share one picture: a name that did not load is not searched for again by the next glyph.
  std::vector<const std::string*> missing;
  for (Glyph& g : m_Glyphs) {
    const bool knownMissing =
        std::any_of(missing.begin(), missing.end(), [&](const std::string* name) { return *name == g.file; });
    g.texture = knownMissing ? nullptr : Take(m_pTexturePool, g.file);
    // The stored pointers refer to names inside m_Glyphs, which must not be resized during this
    // loop.
    if (g.texture == nullptr && !knownMissing) missing.push_back(&g.file);
    // The grid counts a column or row count below one as one cell.
    if (g.texture != nullptr) g.divide.Create(g.texture, g.columns, g.rows);
  }
}

void CConfigNumber::Release() {
  for (Glyph& g : m_Glyphs) {
    // The divided view was created on the texture, so it goes before the texture returns to the
    // pool.
    g.divide.Release();
    Give(m_pTexturePool, g.texture);
  }
}

bool CConfigNumber::HasGlyph(int index) const {
  return index >= 0 && static_cast<size_t>(index) < m_Glyphs.size() &&
         m_Glyphs[static_cast<size_t>(index)].texture != nullptr;
}

void CConfigNumber::DrawGlyph(int index, int x, int y, int alpha) {
  if (!HasGlyph(index)) return;
  Glyph& g = m_Glyphs[static_cast<size_t>(index)];
  // Clamped before the shift, as 256 would lose its only set bit and come out fully transparent.
  const DWORD color = (static_cast<DWORD>(std::clamp(alpha, 0, 255)) << 24) | 0xFFFFFFu;
  g.divide.Draw(g.cellColumn, g.cellRow, static_cast<float>(x), static_cast<float>(y), color);
}

}  // namespace VuskGameSDK4th::GameFrameWithScript

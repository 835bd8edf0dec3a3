/*
 * Lays out a Shift-JIS string as cells, one for a character, each with a pool texture and a motion
 * for appearing and one for disappearing, and plays them as a typewriter. Styles are set first;
 * SetText or AppendText then cuts the text into cells, joins dash runs, places the cells and drops
 * the styles. StartAppear and StartDisappear start the cells without a delay, and repeated Update
 * calls start the rest one by one. m_Active, the list of motions to update and draw, links the
 * typewriter to Draw.
 */
#include "gamebase/string_texture.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "base/auxiliary/string_functions.h"
#include "graphics/graphics3d/texture_text_pool.h"

namespace VuskGameSDK4th::GameBase {

using Base::Auxiliary::IsSJISLeadByte;
using Base::Graphics::Graphics2D::CFont;
using Base::Graphics::Graphics3D::CTextureTextPool;

namespace {

// The two dash characters whose runs are joined: "─" and "―" (Shift-JIS).
bool IsDash(const std::string& text) { return text == "\x84\x9F" || text == "\x81\x5C"; }

// Effect modes of the joined outline pieces; only the plain outline (2) is joined.
constexpr int kOutline = 2;
// Chosen in _JoinDashes by the neighbours on the same line: three dashes followed by another
// character get 4, 7 and 3, while a single dash keeps mode 2.
constexpr int kDashFirst = 4;
constexpr int kDashMiddle = 7;
constexpr int kDashLast = 3;

// A text's place and its line interval come from the game's tables, which may hold any int: the sums that
// place its characters are taken wide and kept in the int range, a text far off the screen staying there.
int Sum(int64_t a, int64_t b) { return static_cast<int>(std::clamp<int64_t>(a + b, INT_MIN, INT_MAX)); }

}  // namespace

CStringTexture::CStringTexture() : m_pPool(&CTextureTextPool::GetInstance()) { m_Font.SetColor(0xFFFFFFFF); }

CStringTexture::~CStringTexture() { Clear(); }

// ---- style runs ----------------------------------------------------------------------------------------

CStringTexture::Style& CStringTexture::_StyleOf(int line, int index, uint32_t flag) {
  // One entry serves a character however many properties are set on it; each setter adds its own
  // flag. The reference points into m_Styles, which a later call may grow, so callers write
  // through it at once.
  for (Style& s : m_Styles)
    if (s.line == line && s.index == index) {
      s.flags |= flag;
      return s;
    }
  Style s;
  s.line = line;
  s.index = index;
  s.flags = flag;
  m_Styles.push_back(s);
  return m_Styles.back();
}

const CStringTexture::Style* CStringTexture::_FindStyle(int line, int index) const {
  for (const Style& s : m_Styles)
    if (s.line == line && s.index == index) return &s;
  return nullptr;
}

// A style is addressed by the line after wrapping and the character's index in that line, not its
// byte column. It waits for the next SetText or AppendText and does not change cells already made.
void CStringTexture::SetCharFont(int line, int index, const CFont& font) { _StyleOf(line, index, kStyleFont).font = font; }
void CStringTexture::SetCharQuality(int line, int index, int quality) {
  _StyleOf(line, index, kStyleQuality).quality = quality;
}
void CStringTexture::SetCharEffectMode(int line, int index, int mode) {
  _StyleOf(line, index, kStyleEffectMode).mode = mode;
}
void CStringTexture::SetCharShadowOffset(int line, int index, int x, int y) {
  Style& s = _StyleOf(line, index, kStyleShadowOffset);
  s.shadowX = x;
  s.shadowY = y;
}
void CStringTexture::SetCharEdgeColor(int line, int index, uint32_t color) {
  _StyleOf(line, index, kStyleEdgeColor).edgeColor = color;
}
void CStringTexture::SetCharEdgeAlpha(int line, int index, int alpha) {
  _StyleOf(line, index, kStyleEdgeAlpha).edgeAlpha = alpha;
}
void CStringTexture::SetCharAppearMotion(int line, int index, int id, int frames) {
  Style& s = _StyleOf(line, index, kStyleAppearMotion);
  s.appearId = id;
  s.appearFrames = frames;
}
void CStringTexture::SetCharDisappearMotion(int line, int index, int id, int frames) {
  Style& s = _StyleOf(line, index, kStyleDisappearMotion);
  s.disappearId = id;
  s.disappearFrames = frames;
}
void CStringTexture::SetCharAppearDelay(int line, int index, int delay) {
  _StyleOf(line, index, kStyleAppearDelay).appearDelay = delay;
}
void CStringTexture::SetCharDisappearDelay(int line, int index, int delay) {
  _StyleOf(line, index, kStyleDisappearDelay).disappearDelay = delay;
}

POINT CStringTexture::GetEffectExtent() const {
  // Integer division groups the qualities in threes: 3 to 5 give the shadow offset, 6 to 8 give 2
  // by 2, and the rest give no extent. It reads the text-wide quality, not a character's own
  // style.
  switch (m_Quality / 3) {
    case 1:
      return {m_ShadowX, m_ShadowY};
    case 2:
      return {2, 2};
    default:
      return {0, 0};
  }
}

// ---- position, alpha, size -----------------------------------------------------------------------------

void CStringTexture::SetPos(int x, int y) {
  m_X = x;
  m_Y = y;
  // Cell positions are relative to the text's origin, so a move needs no new layout.
  for (Cell& c : m_Cells) {
    if (c.in) c.in->SetPos(Sum(x, c.x), Sum(y, c.y));
    if (c.out) c.out->SetPos(Sum(x, c.x), Sum(y, c.y));
  }
}

void CStringTexture::SetAlpha(int alpha) {
  // The clamped value is kept because _MakeCell, StartAppear, StartDisappear and ShowAll apply it
  // to the motions again.
  m_Alpha = std::clamp(alpha, 0, 255);
  for (Cell& c : m_Cells) {
    if (c.in) c.in->SetAlpha(m_Alpha);
    if (c.out) c.out->SetAlpha(m_Alpha);
  }
}

SIZE CStringTexture::GetTextSize() const {
  // Starting from the text's own position keeps the size from going below 0 and gives 0 by 0 for
  // no cells. With m_X at 100 and a 24 wide cell at 140, right is 164 and the width 64.
  int right = m_X, bottom = m_Y;
  for (const Cell& c : m_Cells) {
    if (c.in == nullptr) continue;
    const POINT p = c.in->GetPos();
    right = std::max(right, Sum(p.x, c.width));
    bottom = std::max(bottom, Sum(p.y, c.height));
  }
  // The origin is widened before it is negated, since INT_MIN has no positive counterpart in int.
  return {Sum(right, -int64_t{m_X}), Sum(bottom, -int64_t{m_Y})};
}

// ---- cells -------------------------------------------------------------------------------------------

void CStringTexture::_ReleaseCell(Cell& cell) {
  // m_Active holds plain pointers that Update and Draw follow, so the motions must leave the list
  // before the factory takes them back.
  m_Active.erase(std::remove_if(m_Active.begin(), m_Active.end(),
                                [&](CMotionTextureBase* m) { return m == cell.in || m == cell.out; }),
                 m_Active.end());
  // The cell remembers the factory that made its motions, so they return there even if m_pFactory
  // has changed since.
  if (cell.factory) {
    cell.factory->Release(cell.in);
    cell.factory->Release(cell.out);
  }
  cell.in = cell.out = nullptr;
  if (cell.texture) m_pPool->Release(cell.texture);
  cell.texture = nullptr;
}

void CStringTexture::_ReleaseCells() {
  for (Cell& c : m_Cells) _ReleaseCell(c);
  m_Cells.clear();
  m_Active.clear();
}

void CStringTexture::Clear() {
  Reset();
  _ReleaseCells();
  m_Styles.clear();
  m_TrailingLineFeeds = 0;
  m_Text.clear();
}

void CStringTexture::_ReadTexture(Cell& cell) {
  if (cell.texture) {
    const SIZE size = cell.texture->GetSize();
    const POINT margin = cell.texture->GetEffectMargin();
    cell.width = size.cx;
    cell.height = size.cy;
    cell.marginX = margin.x;
    cell.marginY = margin.y;
  } else {
    // A cell whose texture could not be fetched again stays in the list but takes up no width or
    // height.
    cell.width = cell.height = cell.marginX = cell.marginY = 0;
  }
}

bool CStringTexture::_MakeCell(Cell& cell, const Style* style) {
  // Each property falls back to the text-wide setting on its own: a character with just a quality
  // set still takes m_Font, m_EffectMode and the rest.
  auto has = [style](uint32_t flag) { return style != nullptr && (style->flags & flag) != 0; };
  const CFont& font = has(kStyleFont) ? style->font : m_Font;
  cell.quality = has(kStyleQuality) ? style->quality : m_Quality;
  cell.mode = has(kStyleEffectMode) ? style->mode : m_EffectMode;
  const int shadowX = has(kStyleShadowOffset) ? style->shadowX : m_ShadowX;
  const int shadowY = has(kStyleShadowOffset) ? style->shadowY : m_ShadowY;
  const uint32_t edgeColor = has(kStyleEdgeColor) ? style->edgeColor : m_EdgeColor;
  const int edgeAlpha = has(kStyleEdgeAlpha) ? style->edgeAlpha : m_EdgeAlpha;
  cell.appearDelay = has(kStyleAppearDelay) ? style->appearDelay : m_AppearDelay;
  cell.disappearDelay = has(kStyleDisappearDelay) ? style->disappearDelay : m_DisappearDelay;
  const int inId = has(kStyleAppearMotion) ? style->appearId : m_AppearId;
  const int inFrames = has(kStyleAppearMotion) ? style->appearFrames : m_AppearFrames;
  const int outId = has(kStyleDisappearMotion) ? style->disappearId : m_DisappearId;
  const int outFrames = has(kStyleDisappearMotion) ? style->disappearFrames : m_DisappearFrames;

  // A character the pool cannot render (for example while the device is lost) gets no cell: the layout
  // goes on past it rather than showing a hole with no size.
  cell.texture = m_pPool->Get(cell.text, font, cell.mode, cell.quality, D3DFMT_A8R8G8B8,
                                                     D3DPOOL_MANAGED, font.GetColor(), shadowX, shadowY, edgeColor,
                                                     edgeAlpha);
  // Leaving before the factory is used means there are no motions to give back for a dropped cell.
  if (cell.texture == nullptr) return false;
  _ReadTexture(cell);
  cell.factory = m_pFactory;
  cell.in = m_pFactory->Create(inId);
  cell.out = m_pFactory->Create(outId);
  for (auto [motion, frames] : {std::pair{cell.in, inFrames}, {cell.out, outFrames}}) {
    if (motion == nullptr) continue;
    motion->SetTexture(cell.texture);
    motion->SetFrameCount(frames);
    motion->SetAlpha(m_Alpha);
  }
  return true;
}

void CStringTexture::_Layout(const std::string& text, int line, int column, int index) {
  const size_t end = text.size();
  for (size_t pos = 0; pos < end; ++pos) {
    bool wrapped = false;
    if (column >= m_MaxColumns) {
      ++line;
      column = 0;
      index = 0;
      // Text beyond the last allowed line gets no cells, though m_Text keeps it.
      if (line >= m_MaxLines) break;
      wrapped = true;
    }
    const unsigned char c = static_cast<unsigned char>(text[pos]);
    if (c == '\n') {
      // The increments at the end of the loop bring both from -1 to 0, the start of the next line.
      column = -1;
      index = -1;
      // A line feed right after an automatic wrap ends the line the wrap already ended.
      if (!wrapped) {
        ++line;
        if (line >= m_MaxLines) break;
      }
      ++m_TrailingLineFeeds;
    } else {
      m_TrailingLineFeeds = 0;
      Cell cell;
      cell.line = line;
      if (IsSJISLeadByte(c)) {
        if (pos + 1 >= end) break;  // a lead byte without its trail byte ends the text
        cell.text = text.substr(pos, 2);
        ++pos;
        // This and the increment at the end of the loop make two columns for a double-byte
        // character, while index moves by one.
        ++column;
      } else {
        cell.text = text.substr(pos, 1);
      }
      // index advances even when no cell is made, so later styles still match the text, whereas
      // _CellAt counts just the cells that exist.
      if (_MakeCell(cell, _FindStyle(line, index))) m_Cells.push_back(cell);
    }
    ++column;
    ++index;
  }
}

void CStringTexture::_JoinDashes() {
  // Cell i - 1 is settled once cell i is known, so the last cell waits for a later append. Two
  // dashes give 4 and 2; appending a dash and a letter then makes them 4, 7 and 3, because the
  // first is no longer mode 2 and keeps its piece.
  for (size_t i = 1; i < m_Cells.size(); ++i) {
    Cell& p = m_Cells[i - 1];
    if (!IsDash(p.text)) continue;
    const Cell& f = m_Cells[i];
    const bool before = i >= 2 && IsDash(m_Cells[i - 2].text) && m_Cells[i - 2].line == p.line;
    const bool after = IsDash(f.text) && f.line == p.line;
    int mode = 0;
    if (before && after)
      mode = kDashMiddle;
    else if (before)
      mode = kDashLast;
    else if (after)
      mode = kDashFirst;
    else
      continue;
    // Only the plain outline is joined; other modes are fetched again as they were.
    if (p.mode == kOutline) {
      // The extra pixel goes into the advance in _Position and moves the cells after the first
      // dash right by one.
      if (mode == kDashFirst) p.extra = 1;
      p.mode = mode;
    }
    if (p.texture == nullptr) continue;
    // The new texture is requested with the old one's own settings, since the styles that made it
    // may be gone by the time of an append. Both motions still refer to the old texture and must
    // be switched or reset.
    auto* old = p.texture;
    const CFont font = old->GetFont();
    const POINT offset = old->GetOffset();
    const uint32_t edgeColor = old->GetEdgeColor();
    const int edgeAlpha = old->GetAlpha();
    p.texture = m_pPool->Get(p.text, font, p.mode, p.quality, D3DFMT_A8R8G8B8,
                                                    D3DPOOL_MANAGED, font.GetColor(), offset.x, offset.y, edgeColor,
                                                    edgeAlpha);
    m_pPool->Release(old);
    for (CMotionTextureBase* m : {p.in, p.out})
      if (m) {
        if (p.texture)
          m->SetTexture(p.texture);
        else
          m->ResetTexture();
      }
    _ReadTexture(p);
  }
}

void CStringTexture::_Position() {
  // Line heights are needed before any cell is placed, because characters of different sizes share
  // a bottom edge. The effect margin is left out of the height.
  std::vector<int> heights;
  for (const Cell& c : m_Cells) {
    if (c.line >= static_cast<int>(heights.size())) heights.resize(c.line + 1, 0);
    heights[c.line] = std::max(heights[c.line], c.height - c.marginY);
  }
  int x = 0, y = 0, line = 0;
  for (Cell& c : m_Cells) {
    // This relies on cells being in line order, as _Layout adds them. For "a\n\nb" with heights of
    // 20 and an interval of 4, "b" gets y = 24 + 4 = 28.
    if (c.line != line) {
      // Every line passed adds its height and the interval; a line without characters has height 0.
      for (; line < c.line; ++line) y = Sum(y, int64_t{heights[line]} + m_LineInterval);
      x = 0;
    }
    c.x = x;
    c.y = Sum(y, int64_t{heights[c.line]} - c.height);
    if (c.in) c.in->SetPos(Sum(m_X, c.x), Sum(m_Y, c.y));
    if (c.out) c.out->SetPos(Sum(m_X, c.x), Sum(m_Y, c.y));
    // Taking off the margin lets neighbours overlap by their effect: a width of 26 with a margin
    // of 2 advances by 24.
    x = Sum(x, int64_t{c.extra} + c.width - c.marginX);
  }
}

void CStringTexture::SetText(const std::string& given) {
  // Without carriage returns, a CR LF pair counts as a single line feed in _Layout.
  const std::string text = Base::Auxiliary::RemoveCarriageReturns(given);
  Reset();
  _ReleaseCells();
  if (m_MaxLines <= 0) return;
  m_Text = text;
  m_TrailingLineFeeds = 0;
  _Layout(text, 0, 0, 0);
  // Joining comes before placing because it can change a cell's size and its extra pixel.
  _JoinDashes();
  _Position();
  ClearStyles();
}

// Existing cells and the play state are kept. New cells go at the end, so m_Next still points at
// the same cell, and StartAppear on a shown text plays just the added ones.
void CStringTexture::AppendText(const std::string& given) {
  const std::string text = Base::Auxiliary::RemoveCarriageReturns(given);
  if (m_MaxLines <= 0) return;
  m_Text += text;
  int line = 0, column = 0, index = 0;
  if (!m_Cells.empty() || m_TrailingLineFeeds != 0) {
    // An empty text without line feeds starts on line 0, as SetText does.
    line = std::max(GetLineCount() - 1, 0) + m_TrailingLineFeeds;
    // With no trailing feed the text goes on inside its last line: after one double-byte and one
    // single-byte character, column is 3 and index 2. After a feed both stay 0.
    if (m_TrailingLineFeeds == 0) {
      column = GetLineByteCount(line);
      index = GetLineCharCount(line);
    }
  }
  if (line < m_MaxLines) _Layout(text, line, column, index);
  _JoinDashes();
  _Position();
  ClearStyles();
}

// ---- queries -------------------------------------------------------------------------------------------

const CStringTexture::Cell* CStringTexture::_CellAt(int line, int index) const {
  int n = 0;
  // n advances just for cells of the wanted line, as the line test comes first. The pointer refers
  // into m_Cells and does not outlast a change of text.
  for (const Cell& c : m_Cells)
    if (c.line == line && n++ == index) return &c;
  return nullptr;
}

bool CStringTexture::GetCharPos(int line, int index, POINT& pos) const {
  const Cell* c = _CellAt(line, index);
  // The output is written even when no such character exists, as zeros; the return value tells the
  // two apart. This is the laid-out place, not that of a moving motion.
  pos = c ? POINT{Sum(m_X, c->x), Sum(m_Y, c->y)} : POINT{0, 0};
  return c != nullptr;
}

bool CStringTexture::GetCharSize(int line, int index, SIZE& size) const {
  const Cell* c = _CellAt(line, index);
  size = c ? SIZE{c->width, c->height} : SIZE{0, 0};
  return c != nullptr;
}

bool CStringTexture::GetCharMargin(int line, int index, POINT& margin) const {
  const Cell* c = _CellAt(line, index);
  margin = c ? POINT{c->marginX, c->marginY} : POINT{0, 0};
  return c != nullptr;
}

bool CStringTexture::GetCharText(int line, int index, std::string& text) const {
  const Cell* c = _CellAt(line, index);
  text = c ? c->text : std::string();
  return c != nullptr;
}

int CStringTexture::GetLineCount() const {
  // Counts up to the last line holding a cell: "a\n\nb" gives 3, "a\n\n" gives 1. AppendText adds
  // the trailing feeds itself.
  int last = -1;
  for (const Cell& c : m_Cells) last = std::max(last, c.line);
  return last + 1;
}

int CStringTexture::GetLineCharCount(int line) const {
  int n = 0;
  for (const Cell& c : m_Cells) n += c.line == line;
  return n;
}

int CStringTexture::GetLineByteCount(int line) const {
  int n = 0;
  // Bytes equal the columns _Layout counts, which lets AppendText use the sum as its starting
  // column.
  for (const Cell& c : m_Cells)
    if (c.line == line) n += static_cast<int>(c.text.size());
  return n;
}

// ---- the typewriter ------------------------------------------------------------------------------------

void CStringTexture::_Activate(CMotionTextureBase* motion) {
  // A motion listed twice would be updated and drawn twice per frame.
  if (motion != nullptr && std::find(m_Active.begin(), m_Active.end(), motion) == m_Active.end())
    m_Active.push_back(motion);
}

void CStringTexture::_ResetCursor() {
  m_Next = 0;
  // 0 means the next cell may start, a positive value counts out a delay, and -1 means the cells
  // are started and their motions are awaited.
  m_Counter = 0;
  m_CurrentDelay = 0;
}

void CStringTexture::StartAppear() {
  if (m_State == kAppearing) return;
  if (m_State == kDisappearing) Reset();
  m_State = kAppearing;
  _ResetCursor();
  // The cell count stands for no delayed cell found yet; the first one met below replaces it.
  m_Next = static_cast<int>(m_Cells.size());
  for (size_t i = 0; i < m_Cells.size(); ++i) {
    Cell& c = m_Cells[i];
    // Cell states are 0 not started, 1 appearing, 2 shown and 3 disappearing. Those already
    // appearing or shown are left alone, so a restart does not hide them.
    if (c.state == 1 || c.state == 2) continue;
    if (c.in) {
      c.in->Hide();
      c.in->SetAlpha(m_Alpha);
    }
    if (c.appearDelay == 0) {
      _Activate(c.in);
      if (c.in) c.in->StartIn();
      c.state = 1;
    } else if (m_Next == static_cast<int>(m_Cells.size())) {
      m_Next = static_cast<int>(i);
    }
  }
  Update();
}

void CStringTexture::StartDisappear() {
  if (m_State == kIdle || m_State == kDisappearing) return;
  // Characters still waiting to appear are first brought to the shown state, since state 0 would
  // be skipped below.
  if (m_State == kAppearing) ShowAll();
  m_State = kDisappearing;
  _ResetCursor();
  m_Active.clear();
  m_Next = static_cast<int>(m_Cells.size());
  for (size_t i = 0; i < m_Cells.size(); ++i) {
    Cell& c = m_Cells[i];
    if (c.out) {
      c.out->Show();
      c.out->SetAlpha(m_Alpha);
    }
    // Motions still waiting for their delay are listed too, so their characters stay drawn until
    // their turn.
    _Activate(c.out);
    if (c.state == 3 || c.state == 0) continue;
    if (c.disappearDelay == 0) {
      if (c.out) c.out->StartOut();
      c.state = 3;
    } else if (m_Next == static_cast<int>(m_Cells.size())) {
      m_Next = static_cast<int>(i);
    }
  }
  Update();
}

void CStringTexture::ShowAll() {
  // Cells appended to a shown text are not revealed by another call; StartAppear plays them.
  if (m_State == kShown) return;
  m_State = kShown;
  _ResetCursor();
  m_Active.clear();
  for (Cell& c : m_Cells) {
    if (c.in) {
      c.in->SetAlpha(m_Alpha);
      c.in->Show();
    }
    _Activate(c.in);
    c.state = 2;
  }
}

void CStringTexture::Reset() {
  if (m_State == kIdle) return;
  m_State = kIdle;
  _ResetCursor();
  // An empty list means nothing is drawn, but the cells remain, so the same text can be played
  // again.
  m_Active.clear();
  for (Cell& c : m_Cells) c.state = 0;
}

void CStringTexture::_Typewriter() {
  const bool appearing = m_State == kAppearing;
  if (!appearing && m_State != kDisappearing) return;
  const int count = static_cast<int>(m_Cells.size());
  if (m_Counter == -1) {
    bool moving = false;
    // The phase ends when no listed motion is moving: appearing becomes shown, disappearing
    // becomes idle.
    for (CMotionTextureBase* m : m_Active) moving = moving || m->IsMoving();
    if (!moving) {
      if (appearing)
        ShowAll();
      else
        Reset();
    }
    return;
  }
  if (m_Counter > 0) {
    // The delay of the cell just started is the number of calls until the next start. With 3, the
    // counter goes to 1 at the start, then 2, then 3 and back to 0, and the fourth call starts the
    // next cell.
    if (++m_Counter >= m_CurrentDelay) m_Counter = 0;
    return;
  }
  m_CurrentDelay = 0;
  int i = m_Next;
  for (; i < count; ++i) {
    Cell& c = m_Cells[i];
    const int delay = appearing ? c.appearDelay : c.disappearDelay;
    m_CurrentDelay = delay;
    const bool waiting = appearing ? (c.state != 1 && c.state != 2) : (c.state != 3 && c.state != 0);
    // Cells with delay 0 were started by StartAppear or StartDisappear, so the scan passes over
    // them and starts at most one delayed cell per call.
    if (delay != 0 && waiting) {
      if (appearing) {
        _Activate(c.in);
        if (c.in) c.in->StartIn();
        c.state = 1;
      } else {
        if (c.out) c.out->StartOut();
        c.state = 3;
      }
      ++i;
      break;
    }
  }
  m_Next = i;
  if (m_Next >= count) {
    m_Counter = -1;
  } else if (++m_Counter >= m_CurrentDelay) {
    m_Counter = 0;
  }
}

void CStringTexture::Update() {
  // Delays are counted in calls of Update, and StartAppear and StartDisappear make the first one
  // themselves.
  _Typewriter();
  // A copy: a motion's update never changes the list, but the typewriter above may have emptied it.
  const std::vector<CMotionTextureBase*> active = m_Active;
  for (CMotionTextureBase* m : active) m->Update();
}

void CStringTexture::Draw() {
  for (CMotionTextureBase* m : m_Active) m->Draw();
}

}  // namespace VuskGameSDK4th::GameBase

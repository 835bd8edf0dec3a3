/*
 * Turns the value lines of layout sections into plain records and runs the hint pictures of a
 * menu's controls. A section borrows its reader, so calls must follow the order of the lines, and
 * once it is finished the reader stands after the closing line. A hint slot holds either a motion
 * with its pooled texture or the index of the slot whose motion it borrows. Frame calls walk the
 * motions, so a shared one advances once per frame however many controls use it.
 */
#include "scriptframe/menu_layout.h"

#include <algorithm>
#include <cctype>

#include "base/auxiliary/debug_print.h"
#include "base/auxiliary/string_functions.h"

namespace VuskGameSDK4th::GameFrameWithScript {

namespace {
constexpr uint32_t kColorKey = 0xFF00FF00;
constexpr int kHintFrames = 20;

// A number as "%d" reads it: optional blanks, a sign, then at least one digit.
bool IsNumber(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
  // Only the first digit counts: "12abc" passes, "-" alone does not. The cast is needed because
  // isdigit is undefined for negative char values.
  return i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) != 0;
}
}  // namespace

// ---- CLayoutSection ------------------------------------------------------------------------------------

bool CLayoutSection::Line(int count) {
  // Cleared before anything else, so a call after the end leaves "" and 0 to read instead of the
  // previous line's values.
  for (std::string& t : m_Tokens) t.clear();
  if (m_bEnded) return false;
  count = std::clamp(count, 1, 5);
  // The end of the file ends a section too, and "##" is wiped so that it cannot pass for a value.
  if (!m_Reader.ReadLine(count, m_Tokens) || m_Tokens[0] == "##") {
    for (std::string& t : m_Tokens) t.clear();
    m_bEnded = true;
    return false;
  }
  ++m_Line;
  return true;
}

int32_t CLayoutSection::Int(int i) {
  const std::string& text = m_Tokens[i];
  if (text.empty()) return 0;
  if (!IsNumber(text)) Report("value " + std::to_string(m_Line) + " \"" + text + "\" is not a number (read as 0)");
  return Base::Auxiliary::StringToInt(text);
}

std::string CLayoutSection::ReadText() { return Line() ? Text(0) : std::string(); }

// The old values survive only a missing line: on a line that is there, an empty second token is
// stored as 0.
void CLayoutSection::ReadPair(int32_t& a, int32_t& b) {
  if (!Line()) return;
  a = Int(0);
  b = Int(1);
}

void CLayoutSection::ReadGrid(int32_t& columns, int32_t& rows) {
  if (!Line()) return;
  columns = Int(0);
  rows = Int(1);
  if (columns < 1 || rows < 1) {
    Report("grid " + std::to_string(columns) + " x " + std::to_string(rows) + " has no cells (read as at least 1 x 1)");
    columns = std::max(columns, 1);
    rows = std::max(rows, 1);
  }
}

void CLayoutSection::ReadInt(int32_t& value) {
  if (Line()) value = Int(0);
}

// The ended flag makes a second call, such as the destructor's, do nothing; without it the next
// section would be swallowed.
void CLayoutSection::Finish() {
  std::string skipped[1];
  while (!m_bEnded) {
    if (!m_Reader.ReadLine(1, skipped) || skipped[0] == "##") m_bEnded = true;
  }
}

void CLayoutSection::Report(const std::string& what) const {
  Base::Auxiliary::DebugPrint("%s: %s: %s\n", m_File.c_str(), m_Key.c_str(), what.c_str());
}

LayoutButton ReadLayoutButton(CLayoutSection& section) {
  LayoutButton b;
  b.file = section.ReadText();
  section.ReadPair(b.x, b.y);
  section.ReadGrid(b.columns, b.rows);
  for (int look = 0; look < 5; ++look) {
    // Fresh zeros for each look, so a section that stops early gives the remaining looks cell (0,
    // 0). Look 3 fills cells 6 and 7.
    int32_t column = 0, row = 0;
    section.ReadPair(column, row);
    b.cells[2 * look] = column;
    b.cells[2 * look + 1] = row;
  }
  b.hintFile = section.ReadText();
  section.ReadPair(b.hintX, b.hintY);
  // These two lines are read only to move on, since the hint kind stands on the line after them.
  int32_t unused = 0;
  section.ReadPair(unused, unused);
  section.ReadPair(unused, unused);
  section.ReadInt(b.hintKind);
  return b;
}

// ---- CMenuHints ----------------------------------------------------------------------------------------

int CMenuHints::MotionId(int kind) {
  // Still, fade, then the zooms 10, 9, 12 and 11 each with its fade (odd ids of the motion factory).
  static const int kIds[6] = {0, 1, 21, 19, 25, 23};
  return kind >= 0 && kind < 6 ? kIds[kind] : -1;
}

CMenuHints::CMenuHints(GameBase::CTexturePool* pool) : m_pTexturePool(pool) { std::fill(m_Share, m_Share + kSlots, -1); }

void CMenuHints::_ReleaseSlot(int slot) {
  if (m_pTexture[slot] != nullptr && m_pTexturePool != nullptr) m_pTexturePool->ReleaseTexture(m_pTexture[slot]);
  m_pTexture[slot] = nullptr;
  // The motion would go on showing the picture just given back, so it goes with it.
  m_pMotion[slot].reset();
  m_Name[slot].clear();
  m_Share[slot] = -1;
}

void CMenuHints::Set(int slot, const std::string& file, int x, int y, int kind) {
  if (slot < 0 || slot >= kSlots) return;
  _ReleaseSlot(slot);
  if (file.empty()) return;
  for (int s = 0; s < kSlots; ++s) {
    // Only slots with a motion of their own qualify, so a new share leads straight to an owner.
    // The kind is not compared: a sharing slot appears with the owner's.
    if (m_pMotion[s] == nullptr || m_Name[s] != file) continue;
    const POINT at = m_pMotion[s]->GetPos();
    if (at.x == x && at.y == y) m_Share[slot] = s;
  }
  if (m_Share[slot] >= 0) return;
  const int id = MotionId(kind);
  if (id < 0 || m_pTexturePool == nullptr) return;
  GameBase::ITexture* texture = m_pTexturePool->GetTexture(file.c_str(), false, kColorKey);
  if (texture == nullptr) return;
  // Stored before the motion is made, so that the picture still goes back to the pool when the
  // factory returns none.
  m_pTexture[slot] = texture;
  m_Name[slot] = file;
  GameBase::CMotionTextureFactory factory;
  m_pMotion[slot].reset(factory.Create(id));
  if (m_pMotion[slot] == nullptr) return;
  m_pMotion[slot]->SetTexture(texture);
  m_pMotion[slot]->SetPos(x, y);
  m_pMotion[slot]->SetAlpha(255);
  m_pMotion[slot]->SetFrameCount(kHintFrames);
  m_pMotion[slot]->Hide();
}

int CMenuHints::Target(int slot) const {
  if (slot < 0 || slot >= kSlots) return -1;
  if (m_pMotion[slot] != nullptr) return slot;
  const int share = m_Share[slot];
  // Releasing an owner leaves its index in the slots that share it, hence the test for a motion.
  return share >= 0 && m_pMotion[share] != nullptr ? share : -1;
}

void CMenuHints::Show(int slot) {
  const int target = Target(slot);
  for (int s = 0; s < kSlots; ++s) {
    GameBase::CMotionTextureBase* motion = m_pMotion[s].get();
    if (motion == nullptr) continue;
    if (s == target) {
      // A motion on its way out is started in again, while one already in is left alone. With no
      // target, every visible motion goes out.
      if (!motion->IsVisible() || motion->IsOut()) motion->StartIn();
    } else if (motion->IsVisible() && !motion->IsOut()) {
      motion->StartOut();
    }
  }
}

void CMenuHints::HideAll() {
  for (auto& motion : m_pMotion)
    if (motion != nullptr && motion->IsVisible() && !motion->IsOut()) motion->StartOut();
}

void CMenuHints::Update() {
  for (auto& motion : m_pMotion)
    if (motion != nullptr) motion->Update();
}

void CMenuHints::Draw() {
  for (auto& motion : m_pMotion)
    if (motion != nullptr) motion->Draw();
}

void CMenuHints::Restore() {
  for (auto& motion : m_pMotion)
    if (motion != nullptr) motion->Restore();
}

void CMenuHints::Suspend() {
  for (auto& motion : m_pMotion)
    if (motion != nullptr) motion->Suspend();
}

void CMenuHints::Resume() {
  for (auto& motion : m_pMotion)
    if (motion != nullptr) motion->Resume();
}

void CMenuHints::Release() {
  for (int s = 0; s < kSlots; ++s) _ReleaseSlot(s);
}

}  // namespace VuskGameSDK4th::GameFrameWithScript

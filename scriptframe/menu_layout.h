#pragma once
// What the script frame's menu scenes share: the reading of their layout files (a key line opens a section,
// its value lines follow in a fixed order, "##" ends it, and values a section does not reach keep their
// defaults), the button section every menu uses, and the hint pictures that buttons and sliders show while
// the cursor is over them, where controls with the same picture at the same place share one motion.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "base/file/script_reader.h"
#include "gamebase/motion_texture.h"
#include "gamebase/texture_pool.h"

namespace VuskGameSDK4th::GameFrameWithScript {

/// The value lines of one section of a layout file. A damaged value (a number that is not one, a grid
/// below one cell) is read as far as it goes and reported on the debug output with the file and section.
class CLayoutSection {
 public:
  CLayoutSection(Base::File::CScriptReader& reader, std::string file, std::string key)
      : m_Reader(reader), m_File(std::move(file)), m_Key(std::move(key)) {}
  /// Skips what is left of the section up to and including its "##" line.
  ~CLayoutSection() { Finish(); }
  CLayoutSection(const CLayoutSection&) = delete;
  CLayoutSection& operator=(const CLayoutSection&) = delete;

  /// The next value line split into `count` tokens (at most 5); false once the section has ended, and
  /// from then on.
  bool Line(int count = 2);
  /// Token i of the last line ("" beyond it).
  const std::string& Text(int i = 0) const { return m_Tokens[i]; }
  /// Token i as a decimal integer; an empty token is 0, and a token that does not start with a number
  /// is 0 with a line on the debug output.
  int32_t Int(int i);
  /// One line of one name; "" when the section has ended.
  std::string ReadText();
  /// One line of two numbers; left as they are when the section has ended.
  void ReadPair(int32_t& a, int32_t& b);
  /// One line of a grid: columns and rows below 1 are taken as 1 (with a line on the debug output).
  void ReadGrid(int32_t& columns, int32_t& rows);
  /// The line's first number (a kind or a count).
  void ReadInt(int32_t& value);
  bool IsEnded() const { return m_bEnded; }
  /// Skips the rest of the section.
  void Finish();
  /// Reports a damaged value of this section on the debug output.
  void Report(const std::string& what) const;
  const std::string& GetKey() const { return m_Key; }

 private:
  Base::File::CScriptReader& m_Reader;
  std::string m_File;
  std::string m_Key;
  std::string m_Tokens[5];
  bool m_bEnded = false;
  int m_Line = 0;
};

/// origin + index x step on a layout's grid, stopped at the ends of int: a layout's numbers may be anywhere
/// in int's range, and a place past the end is off the screen either way.
inline int32_t LayoutPlace(int32_t origin, int64_t index, int32_t step) {
  const int64_t place = static_cast<int64_t>(origin) + index * step;
  return static_cast<int32_t>(std::clamp<int64_t>(place, INT32_MIN, INT32_MAX));
}

/// A button of a menu layout: its picture cut into a grid, the five looks, and its hint picture.
struct LayoutButton {
  std::string file;
  int32_t x = 0, y = 0;
  int32_t columns = 1, rows = 1;
  /// (column, row) of the normal, over, pushed, pushed-and-over and disabled looks.
  int cells[10] = {};
  std::string hintFile;
  int32_t hintX = 0, hintY = 0;
  int32_t hintKind = 0;
};

/// The thirteen value lines of a button section.
LayoutButton ReadLayoutButton(CLayoutSection& section);

/// The hint pictures of a menu: one slot per control. A slot whose picture another slot already shows at
/// the same place uses that slot's motion instead of its own, so moving between the two does not restart
/// it. Pictures come from the shared texture pool and go back to it.
class CMenuHints {
 public:
  static constexpr int kSlots = 110;
  /// The motion of hint kinds 0 to 5 (still, fade, and four zooms with a fade); -1 for no motion.
  static int MotionId(int kind);

  explicit CMenuHints(GameBase::CTexturePool* pool);
  ~CMenuHints() { Release(); }
  CMenuHints(const CMenuHints&) = delete;
  CMenuHints& operator=(const CMenuHints&) = delete;

  /// Sets slot `slot` up with the picture `file` at (x, y), shown with motion kind `kind`.
  void Set(int slot, const std::string& file, int x, int y, int kind);
  /// The slot's motion (its own, or the one it shares) appears; every other visible one disappears.
  void Show(int slot);
  /// Every visible motion that is not already going starts disappearing.
  void HideAll();
  void Update();
  void Draw();
  void Restore();
  void Suspend();
  void Resume();
  /// Every motion goes, every picture back to the pool.
  void Release();

  /// The slot whose motion shows slot `slot`'s hint (itself when it has its own); -1 when there is none.
  int Target(int slot) const;
  GameBase::CMotionTextureBase* GetMotion(int slot) const {
    return slot >= 0 && slot < kSlots ? m_pMotion[slot].get() : nullptr;
  }
  int GetShare(int slot) const { return slot >= 0 && slot < kSlots ? m_Share[slot] : -1; }

 private:
  void _ReleaseSlot(int slot);

  GameBase::CTexturePool* m_pTexturePool;
  std::string m_Name[kSlots];
  GameBase::ITexture* m_pTexture[kSlots] = {};
  std::unique_ptr<GameBase::CMotionTextureBase> m_pMotion[kSlots];
  int32_t m_Share[kSlots];
};

}  // namespace VuskGameSDK4th::GameFrameWithScript

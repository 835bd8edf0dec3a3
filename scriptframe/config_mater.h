#pragma once
// Two small controls of the script frame's menus: a horizontal slider the player drags with the left button
// (an overlay, a bar filled up to the value, and a knob), and a display that draws numbers from picture
// cells. Both take their pictures from the frame's texture pool.

#include <cstdint>
#include <string>
#include <vector>

#include "gamebase/divide_texture.h"
#include "gamebase/task.h"
#include "gamebase/texture_pool.h"

namespace VuskGameSDK4th::GameFrameWithScript {

class CConfigMater : public GameBase::ITask {
 public:
  explicit CConfigMater(GameBase::CTexturePool* pool) : m_pTexturePool(pool) {}
  ~CConfigMater() override { Release(); }
  CConfigMater(const CConfigMater&) = delete;
  CConfigMater& operator=(const CConfigMater&) = delete;

  void SetOverlay(const std::string& file, int x, int y);
  void SetBar(const std::string& file, int x, int y);
  void SetKnob(const std::string& file, int x, int y);
  /// A maximum below 1 leaves the slider without a range: it draws nothing and takes no input.
  void SetMax(int max) { m_Max = max; }
  int GetMax() const { return m_Max; }
  bool Load();
  void Release();
  /// Kept within 0 .. maximum.
  void SetValue(int value);
  int GetValue() const { return m_Value; }
  /// While the button is held with the cursor on the bar (or a little beyond its ends), the value follows
  /// the cursor.
  void UpdateInput(int x, int y, bool held);
  bool IsHover(int x, int y) const;

  void Initialize() override {}
  void Update() override {}
  void Draw() override;
  void Restore() override {}
  /// The three pictures' device memory goes and comes back.
  void Suspend() override;
  void Resume() override;
  void Finalize() override {}

 private:
  bool _BarSize(int& width, int& height) const;

  GameBase::CTexturePool* m_pTexturePool;
  std::string m_OverlayFile, m_BarFile, m_KnobFile;
  GameBase::ITexture* m_pOverlay = nullptr;
  GameBase::ITexture* m_pBar = nullptr;
  GameBase::ITexture* m_pKnob = nullptr;
  int32_t m_OverlayPos[2] = {0, 0};
  int32_t m_BarPos[2] = {0, 0};
  int32_t m_KnobPos[2] = {0, 0};
  int32_t m_Max = 100;
  int32_t m_Value = 0;
};

class CConfigNumber {
 public:
  static constexpr int kGlyphs = 200;

  explicit CConfigNumber(GameBase::CTexturePool* pool);
  virtual ~CConfigNumber() { Release(); }
  CConfigNumber(const CConfigNumber&) = delete;
  CConfigNumber& operator=(const CConfigNumber&) = delete;

  /// Glyph `index` is the cell (cellColumn, cellRow) of the picture cut into columns x rows.
  void SetGlyph(int index, const std::string& file, int columns, int rows, int cellColumn, int cellRow);
  void Load();
  void Release();
  /// Draws the glyph's cell at (x, y), white at the alpha; a glyph outside the set or without a picture draws
  /// nothing.
  void DrawGlyph(int index, int x, int y, int alpha);
  bool HasGlyph(int index) const;

 private:
  struct Glyph {
    std::string file;
    int32_t columns = 1, rows = 1;
    int32_t cellColumn = 0, cellRow = 0;
    GameBase::ITexture* texture = nullptr;
    GameBase::CDivideTexture divide;
  };
  GameBase::CTexturePool* m_pTexturePool;
  std::vector<Glyph> m_Glyphs;
};

}  // namespace VuskGameSDK4th::GameFrameWithScript

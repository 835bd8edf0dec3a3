#pragma once
// CStringTexture: a piece of message text as a visual-novel message window shows it. The text is laid out
// into at most N lines of M half-width columns (a double-byte character takes two); every character becomes
// its own pooled text texture with an appearing and a disappearing motion, and the characters then appear
// one after another at a set pace (the typewriter), all at once, or disappear the same way. Style runs give
// single characters another font, effect or motion; runs of dashes on one line are drawn again in the
// outline modes that join their outlines into one line.

#include <cstdint>
#include <string>
#include <vector>

#include "gamebase/motion_texture.h"
#include "gamebase/task.h"
#include "graphics/graphics2d/font.h"
#include "graphics/graphics3d/texture_text.h"
#include "graphics/graphics3d/texture_text_pool.h"

namespace VuskGameSDK4th::GameBase {

class CStringTexture : public ITask {
 public:
  enum State : int32_t { kIdle = 0, kAppearing = 1, kShown = 2, kDisappearing = 3 };
  // Flags of a style run: which values it overrides.
  enum StyleFlag : uint32_t {
    kStyleFont = 0x1,
    kStyleAppearMotion = 0x2,
    kStyleDisappearMotion = 0x4,
    kStyleQuality = 0x10,
    kStyleShadowOffset = 0x20,
    kStyleEdgeColor = 0x40,
    kStyleEdgeAlpha = 0x80,
    kStyleAppearDelay = 0x100,
    kStyleDisappearDelay = 0x200,
    kStyleEffectMode = 0x400,
  };

  CStringTexture();
  ~CStringTexture() override;
  CStringTexture(const CStringTexture&) = delete;
  CStringTexture& operator=(const CStringTexture&) = delete;

  void Initialize() override {}
  void Update() override;
  void Draw() override;
  void Restore() override {}
  void Suspend() override {}
  void Resume() override {}
  void Finalize() override {}

  void SetQuality(int quality) { m_Quality = quality; }
  void SetEffectMode(int mode) { m_EffectMode = mode; }
  void SetColor(uint32_t color) { m_Font.SetColor(color); }
  void SetShadowOffset(int x, int y) {
    m_ShadowX = x;
    m_ShadowY = y;
  }
  void SetEdgeColor(uint32_t color) { m_EdgeColor = color; }
  void SetEdgeAlpha(int alpha) { m_EdgeAlpha = alpha; }
  /// Kept and reported; the layout does not add it to the advance.
  void SetCharInterval(int interval) { m_CharInterval = interval; }
  void SetLineInterval(int interval) { m_LineInterval = interval; }
  void SetMaxColumns(int columns) { m_MaxColumns = columns; }
  void SetMaxLines(int lines) { m_MaxLines = lines; }
  void SetAppearMotion(int id) { m_AppearId = id; }
  void SetDisappearMotion(int id) { m_DisappearId = id; }
  void SetAppearFrames(int frames) { m_AppearFrames = frames; }
  void SetDisappearFrames(int frames) { m_DisappearFrames = frames; }
  void SetAppearDelay(int delay) { m_AppearDelay = delay; }
  void SetDisappearDelay(int delay) { m_DisappearDelay = delay; }
  int GetQuality() const { return m_Quality; }
  int GetEffectMode() const { return m_EffectMode; }
  uint32_t GetColor() const { return m_Font.GetColor(); }
  POINT GetShadowOffset() const { return {m_ShadowX, m_ShadowY}; }
  uint32_t GetEdgeColor() const { return m_EdgeColor; }
  int GetEdgeAlpha() const { return m_EdgeAlpha; }
  int GetCharInterval() const { return m_CharInterval; }
  int GetLineInterval() const { return m_LineInterval; }
  int GetMaxColumns() const { return m_MaxColumns; }
  int GetMaxLines() const { return m_MaxLines; }
  /// From the quality divided by 3: 1 gives the shadow offset, 2 gives (2, 2), anything else (0, 0).
  POINT GetEffectExtent() const;
  /// The default font, changed in place.
  Base::Graphics::Graphics2D::CFont& GetFont() { return m_Font; }

  /// Style runs, one per (line, character index within the line); they apply to the next SetText or
  /// AppendText, which deletes them all when it finishes.
  void ClearStyles() { m_Styles.clear(); }
  void SetCharFont(int line, int index, const Base::Graphics::Graphics2D::CFont& font);
  void SetCharQuality(int line, int index, int quality);
  void SetCharEffectMode(int line, int index, int mode);
  void SetCharShadowOffset(int line, int index, int x, int y);
  void SetCharEdgeColor(int line, int index, uint32_t color);
  void SetCharEdgeAlpha(int line, int index, int alpha);
  void SetCharAppearMotion(int line, int index, int id, int frames);
  void SetCharDisappearMotion(int line, int index, int id, int frames);
  void SetCharAppearDelay(int line, int index, int delay);
  void SetCharDisappearDelay(int line, int index, int delay);

  void SetPos(int x, int y);
  /// Clamped to 0 .. 255 and given to every motion.
  void SetAlpha(int alpha);
  POINT GetPos() const { return {m_X, m_Y}; }
  int GetAlpha() const { return m_Alpha; }
  /// The extent of the laid-out characters (width, height).
  SIZE GetTextSize() const;
  /// Idle, every cell released, no style runs, no text.
  void Clear();
  void SetText(const std::string& text);
  /// Lays the text out after what is there; the new characters stay hidden until the next StartAppear or
  /// ShowAll.
  void AppendText(const std::string& text);
  void StartAppear();
  void StartDisappear();
  void ShowAll();
  void Reset();
  bool IsActive() const { return m_State != kIdle; }
  bool IsMoving() const { return m_State == kAppearing || m_State == kDisappearing; }
  bool IsAppearing() const { return m_State == kAppearing; }
  bool IsDisappearing() const { return m_State == kDisappearing; }
  int GetState() const { return m_State; }

  // The index-th character of a line; false (and zeros or an empty text) when there is none.
  bool GetCharPos(int line, int index, POINT& pos) const;
  bool GetCharSize(int line, int index, SIZE& size) const;
  bool GetCharMargin(int line, int index, POINT& margin) const;
  bool GetCharText(int line, int index, std::string& text) const;
  int GetLineCount() const;
  int GetLineCharCount(int line) const;
  int GetLineByteCount(int line) const;
  /// Used for every motion made afterwards; the caller keeps ownership. Null returns to the task's own.
  void SetMotionFactory(IMotionTextureFactory* factory) { m_pFactory = factory ? factory : &m_OwnFactory; }
  IMotionTextureFactory* GetMotionFactory() const { return m_pFactory; }
  /// The pool the character textures come from: the process's by default; a test gives one of its own so
  /// that no texture outlives the device it was made on. Set it while there are no cells.
  void SetTextPool(Base::Graphics::Graphics3D::CTextureTextPool* pool) { m_pPool = pool; }

  /// For tests and diagnosis: the whole text given, the cells' states and effect modes in text order.
  const std::string& GetText() const { return m_Text; }
  int GetCellCount() const { return static_cast<int>(m_Cells.size()); }
  int GetCellState(int i) const { return m_Cells[i].state; }
  int GetCellMode(int i) const { return m_Cells[i].mode; }
  int GetCellExtraAdvance(int i) const { return m_Cells[i].extra; }
  Base::Graphics::Graphics3D::CTextureText* GetCellTexture(int i) const { return m_Cells[i].texture; }

 private:
  struct Cell {
    std::string text;
    int line = 0;
    int x = 0, y = 0;
    int extra = 0;
    int appearDelay = 0, disappearDelay = 0;
    Base::Graphics::Graphics3D::CTextureText* texture = nullptr;
    int quality = 0, mode = 0;
    int width = 0, height = 0;
    int marginX = 0, marginY = 0;
    CMotionTextureBase* in = nullptr;
    CMotionTextureBase* out = nullptr;
    IMotionTextureFactory* factory = nullptr;
    int state = 0;
  };
  struct Style {
    int line = 0, index = 0;
    uint32_t flags = 0;
    Base::Graphics::Graphics2D::CFont font;
    int appearId = 0, appearFrames = 0, disappearId = 0, disappearFrames = 0;
    int quality = 2;
    int shadowX = 0, shadowY = 0;
    uint32_t edgeColor = 0;
    int edgeAlpha = 0;
    int appearDelay = 0, disappearDelay = 0;
    int mode = 2;
  };

  Style& _StyleOf(int line, int index, uint32_t flag);
  const Style* _FindStyle(int line, int index) const;
  void _ReleaseCells();
  void _ReleaseCell(Cell& cell);
  void _Layout(const std::string& text, int line, int column, int index);
  bool _MakeCell(Cell& cell, const Style* style);
  void _ReadTexture(Cell& cell);
  void _JoinDashes();
  void _Position();
  void _Activate(CMotionTextureBase* motion);
  void _ResetCursor();
  void _Typewriter();
  const Cell* _CellAt(int line, int index) const;

  Base::Graphics::Graphics2D::CFont m_Font;
  int m_Quality = 2;
  int m_EffectMode = 2;
  int m_ShadowX = 2, m_ShadowY = 2;
  uint32_t m_EdgeColor = 0xFF000000;
  int m_EdgeAlpha = 255;
  int m_CharInterval = 0;
  int m_LineInterval = 4;
  int m_MaxColumns = 40;
  int m_MaxLines = 3;
  int m_AppearId = 0, m_AppearFrames = 0;
  int m_DisappearId = 0, m_DisappearFrames = 0;
  int m_AppearDelay = 1;
  int m_DisappearDelay = 0;
  int m_X = 0, m_Y = 0;
  int m_Alpha = 255;
  int m_State = kIdle;
  int m_Next = 0, m_Counter = 0, m_CurrentDelay = 0;
  int m_TrailingLineFeeds = 0;
  std::string m_Text;
  CMotionTextureFactory m_OwnFactory;
  IMotionTextureFactory* m_pFactory = &m_OwnFactory;
  std::vector<Cell> m_Cells;
  std::vector<Style> m_Styles;
  std::vector<CMotionTextureBase*> m_Active;
  Base::Graphics::Graphics3D::CTextureTextPool* m_pPool;
};

}  // namespace VuskGameSDK4th::GameBase

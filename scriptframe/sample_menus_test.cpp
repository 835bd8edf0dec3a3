// The sample game's layout files of the script frame's menus, read by the scenes themselves from the built
// game folder: every control they describe is made, with the folder's pictures.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "adventure/game_data.h"
#include "base/testing/log_capture.h"
#include "graphics/graphics2d/image_file.h"
#include "graphics/graphics2d/testing/bmp_builder.h"
#include "scriptframe/execute_config_scene.h"
#include "platform/testing/d3d8_hooks.h"
#include "scriptframe/execute_data_scene.h"
#include "scriptframe/sound_view_scene.h"
#include "scriptframe/testing/frame_fixture.h"

namespace scriptframetest {
namespace {

class SampleMenusTest : public MenuFrameTest {
 protected:
  void SetUp() override {
    MenuFrameTest::SetUp();
    // The tests run in build/scriptframe (the fixture's own folder is the working folder by now).
    const std::filesystem::path folder = m_Build / "../gamedir";
    ASSERT_TRUE(std::filesystem::exists(folder / "cfg" / "ConfigScene.ini")) << "build the sample_data target first";
    std::filesystem::current_path(folder);
    MakeFrame();
  }
  void TearDown() override {
    platform::UseRasterPathsForTesting(platform::RasterPaths::kAll);
    MenuFrameTest::TearDown();
  }
  /// Opens the save or load page with the cursor over no control and lets it settle; the page, or null.
  sf::CExecuteDataScene* OpenDataPage(int kind) {
    frame->CallInnerScene(kind, 0, 0);
    mouse.x = 4, mouse.y = 4;
    Settle();
    return Scene<sf::CExecuteDataScene>(kind);
  }
  static int Loaded(sf::CGameScript_ButtonSpriteTask* b) { return b != nullptr && b->GetButton() != nullptr ? 1 : 0; }

  /// A picture of the game folder as 0x00RRGGBB pixels (top row first) with its alpha (255 without a plane).
  struct Sheet {
    int width = 0, height = 0;
    std::vector<uint32_t> rgb;
    std::vector<uint8_t> alpha;
    uint32_t Rgb(int x, int y) const { return rgb[static_cast<size_t>(y) * width + x]; }
    uint8_t Alpha(int x, int y) const { return alpha[static_cast<size_t>(y) * width + x]; }
  };
  static Sheet LoadSheet(const char* name) {
    Sheet sheet;
    VuskGameSDK4th::Base::Graphics::Graphics2D::CImageFile image;
    if (!image.Open(name) || !image.IsValid()) return sheet;
    sheet.width = image.GetSize().cx;
    sheet.height = image.GetSize().cy;
    const int bytes = image.GetBitCount() / 8;
    for (int y = 0; y < sheet.height; ++y)
      for (int x = 0; x < sheet.width; ++x) {
        const uint8_t* p = image.GetBits() + static_cast<ptrdiff_t>(sheet.height - 1 - y) * image.GetPitch() + bytes * x;
        sheet.rgb.push_back(static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0]);
        sheet.alpha.push_back(image.GetAlphaBits() != nullptr
                                  ? image.GetAlphaBits()[static_cast<ptrdiff_t>(y) * image.GetAlphaPitch() + x]
                                  : 255);
      }
    return sheet;
  }
  static int Difference(uint32_t a, uint32_t b) {
    int d = 0;
    for (int shift : {0, 8, 16}) d += std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF));
    return d;
  }
  /// The next frame's screen; with a name, also written as "<name>.bmp" into the build's menu screenshot
  /// folder, for people to look at.
  std::vector<uint32_t> Shot(const std::string& name = "") {
    Frames(1);
    std::vector<uint32_t> screen = Screen(drawFrame->GetDevice());
    if (!name.empty()) {
      enginetest::WriteBmpFile(m_Build / "../menu_screenshots", name, 800, 600, screen);
    }
    return screen;
  }
  static uint32_t At(const std::vector<uint32_t>& screen, int x, int y) {
    return screen[static_cast<size_t>(y) * 800 + x];
  }
  static int Brightness(uint32_t p) { return static_cast<int>((p >> 16 & 0xFF) + (p >> 8 & 0xFF) + (p & 0xFF)); }

  /// Runs `look` once on each raster path a player's processor may take (on one without AVX-512, "all" runs
  /// the AVX2 loops), whatever this processor has; `first` is true on the first of them.
  template <class Look>
  void OnEveryRasterPath(Look look) {
    bool first = true;
    for (const auto& [path, name] : platform::kEveryRasterPath) {
      SCOPED_TRACE(std::string("the ") + name + " raster path");
      platform::UseRasterPathsForTesting(path);
      look(first);
      first = false;
    }
    platform::UseRasterPathsForTesting(platform::RasterPaths::kAll);
  }

  /// A rectangle of the screen, edges included.
  struct Box {
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
    bool Holds(const Box& b) const { return b.x0 >= x0 && b.x1 <= x1 && b.y0 >= y0 && b.y1 <= y1; }
    std::string Text() const {
      return "(" + std::to_string(x0) + ", " + std::to_string(y0) + ")-(" + std::to_string(x1) + ", " +
             std::to_string(y1) + ")";
    }
  };
  /// The plates of an 800 x 600 picture as a player sees them: rectangles framed by lines of one colour on all
  /// four sides (each at least 16 pixels long, up to 4 thick, the top and left ones standing out from what lies
  /// beyond them) whose inside is darker than the frame. The boxes are the insides, within the frames.
  static std::vector<Box> Plates(const std::vector<uint32_t>& picture) {
    const auto at = [&](int x, int y) { return picture[static_cast<size_t>(y) * 800 + x] & 0xFFFFFF; };
    std::vector<Box> found;
    for (int y = 0; y + 15 < 600; ++y)
      for (int x = 0; x + 15 < 800; ++x) {
        const uint32_t edge = at(x, y);
        // A frame's top left corner: along the diagonal, the frame's thickness of its colour, then its inside.
        int k = 1;
        while (k <= 4 && at(x + k, y + k) == edge) ++k;
        if (k > 4 || Brightness(at(x + k, y + k)) >= Brightness(edge)) continue;
        int right = x, bottom = y;
        while (right + 1 < 800 && at(right + 1, y) == edge) ++right;
        while (bottom + 1 < 600 && at(x, bottom + 1) == edge) ++bottom;
        // The right and bottom edges: a line of the frame's colour with the inside before it.
        for (int x1 = x + 15; x1 <= right; ++x1) {
          if (at(x1, y + k) != edge || at(x1 - k, y + k) == edge) continue;
          for (int y1 = y + 15; y1 <= bottom; ++y1) {
            if (at(x + k, y1) != edge || at(x + k, y1 - k) == edge) continue;
            bool framed = (y == 0 || at((x + x1) / 2, y - 1) != edge) && (x == 0 || at(x - 1, (y + y1) / 2) != edge);
            for (int i = x; i <= x1 && framed; ++i) framed = at(i, y1) == edge;
            for (int j = y; j <= y1 && framed; ++j) framed = at(x1, j) == edge;
            if (framed) found.push_back({x + k, y + k, x1 - k, y1 - k});
          }
        }
      }
    return found;
  }
  /// The pieces drawn over `beneath`: the boxes of the 8-connected groups of pixels that differ from it, within
  /// `within` and outside every box of `skip`.
  static std::vector<Box> Pieces(const std::vector<uint32_t>& screen, const std::vector<uint32_t>& beneath,
                                 Box within = {0, 0, 799, 599}, const std::vector<Box>& skip = {}) {
    std::vector<uint8_t> drawn(800 * 600, 0);
    for (int y = within.y0; y <= within.y1; ++y)
      for (int x = within.x0; x <= within.x1; ++x) {
        const Box pixel{x, y, x, y};
        drawn[static_cast<size_t>(y) * 800 + x] =
            Difference(At(screen, x, y), At(beneath, x, y)) > 6 &&
            std::none_of(skip.begin(), skip.end(), [&](const Box& b) { return b.Holds(pixel); });
      }
    std::vector<Box> pieces;
    std::vector<int> stack;
    for (int start = 0; start < 800 * 600; ++start) {
      if (drawn[static_cast<size_t>(start)] == 0) continue;
      Box piece{start % 800, start / 800, start % 800, start / 800};
      drawn[static_cast<size_t>(start)] = 0;
      stack.push_back(start);
      while (!stack.empty()) {
        const int i = stack.back(), px = i % 800, py = i / 800;
        stack.pop_back();
        piece = {std::min(piece.x0, px), std::min(piece.y0, py), std::max(piece.x1, px), std::max(piece.y1, py)};
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const int nx = px + dx, ny = py + dy;
            if (nx < 0 || ny < 0 || nx >= 800 || ny >= 600 || drawn[static_cast<size_t>(ny) * 800 + nx] == 0) continue;
            drawn[static_cast<size_t>(ny) * 800 + nx] = 0;
            stack.push_back(ny * 800 + nx);
          }
      }
      pieces.push_back(piece);
    }
    return pieces;
  }
  /// A picture of the game folder as an 800 x 600 screen.
  static std::vector<uint32_t> AsScreen(const Sheet& sheet) {
    std::vector<uint32_t> screen(800 * 600, 0);
    for (int y = 0; y < std::min(600, sheet.height); ++y)
      for (int x = 0; x < std::min(800, sheet.width); ++x) screen[static_cast<size_t>(y) * 800 + x] = sheet.Rgb(x, y);
    return screen;
  }

  // The generator draws the faces 初期値, 取消 and 決定 of the settings screen's buttons in the columns 0, 1
  // and 2 of "obj\c_000_089.bmp", the looks down the rows (normal first).
  static constexpr int kCancelFace = 1, kDecideFace = 2;
  /// The centre of the settings screen's button that shows `face` of that sheet on the next frame; (-1, -1)
  /// when none does.
  POINT SettingsButtonShowing(int face) {
    const Sheet faces = LoadSheet("obj\\c_000_089.bmp");
    EXPECT_GT(faces.width, 0);
    if (faces.width == 0) return {-1, -1};
    const int cellW = faces.width / 3, cellH = faces.height / 5;
    // Which face a button of the sheet's size shows: the column whose opaque pixels (the frame and the
    // label) match best; a button of another sheet matches none within a few levels per opaque pixel.
    const std::vector<uint32_t> screen = Shot();
    const auto faceOf = [&](int x, int y) {
      int best = -1;
      long bestError = 0;
      for (int column = 0; column < 3; ++column) {
        long error = 0;
        for (int j = 0; j < cellH; ++j)
          for (int i = 0; i < cellW; ++i)
            if (faces.Alpha(column * cellW + i, j) == 255)
              error += Difference(At(screen, x + i, y + j), faces.Rgb(column * cellW + i, j));
        if (best < 0 || error < bestError) best = column, bestError = error;
      }
      long opaque = 0;
      for (int j = 0; j < cellH; ++j)
        for (int i = 0; i < cellW; ++i) opaque += faces.Alpha(best * cellW + i, j) == 255;
      return bestError <= 6 * opaque ? best : -1;
    };
    auto* scene = Scene<sf::CExecuteConfigScene>(sf::kInnerConfig);
    POINT found{-1, -1};
    for (int i = 0; scene != nullptr && i < sf::CExecuteConfigScene::kButtons; ++i) {
      sf::CGameScript_ButtonSpriteTask* button = scene->GetButton(i);
      if (Loaded(button) == 0) continue;
      int x = 0, y = 0, w = 0, h = 0;
      button->GetPos(x, y);
      button->GetSize(w, h);
      if (w != cellW || h != cellH || x < 0 || y < 0 || x + w > 800 || y + h > 600) continue;
      if (faceOf(x, y) == face) {
        EXPECT_EQ(found.x, -1) << "two buttons read the same";
        found = {x + w / 2, y + h / 2};
      }
    }
    return found;
  }
  /// With the quit confirmation on, the settings screen is entered and the player turns the confirmation
  /// off there ("#cfg_button_confirm_win_off"), which the screen writes at once.
  void EnterSettingsAndTurnConfirmationOff() {
    frame->GetConfigData()->SetSetting(14, 1);
    frame->CallInnerScene(sf::kInnerConfig, 0, 0);
    Settle();
    auto* scene = Scene<sf::CExecuteConfigScene>(sf::kInnerConfig);
    ASSERT_NE(scene, nullptr);
    sf::CGameScript_ButtonSpriteTask* off = scene->GetButton(23);
    ASSERT_EQ(Loaded(off), 1);
    int x = 0, y = 0, w = 0, h = 0;
    off->GetPos(x, y);
    off->GetSize(w, h);
    Click(x + w / 2, y + h / 2);
    mouse.x = 4, mouse.y = 4;  // over no control
    ASSERT_EQ(frame->GetConfigData()->GetSetting(14), 0);
  }

  const std::filesystem::path m_Build = std::filesystem::current_path();
};

TEST_F(SampleMenusTest, TheConfirmationBoxesOpenWithBothAnswers) {
  sf::CGameScript_MessageBoxTask box(frame->GetTexturePool(), 800, 600);
  for (int index : {sf::MSGBOX_EXIT, sf::MSGBOX_GOTOTITLE, sf::MSGBOX_MORESAVE}) {
    ASSERT_TRUE(box.Open(index)) << index;
    EXPECT_NE(box.GetButton(0), nullptr);
    EXPECT_NE(box.GetButton(1), nullptr);
    EXPECT_EQ(box.GetButton(2), nullptr);
  }
}

TEST_F(SampleMenusTest, TheSaveSceneMakesEverySlotButtonAndGlyphWithoutAComplaint) {
  enginetest::LogCapture log;
  frame->CallInnerScene(sf::kInnerSave, 0, 0);
  Settle();
  auto* scene = Scene<sf::CExecuteDataScene>(sf::kInnerSave);
  ASSERT_NE(scene, nullptr);
  EXPECT_EQ(scene->GetSlotsPerPage(), 6);
  int frames = 0, buttons = 0;
  for (int i = 0; i < 6; ++i) frames += Loaded(scene->GetFrontFrame(i)) + Loaded(scene->GetBackFrame(i));
  for (int i = 0; i < sf::CExecuteDataScene::kButtons; ++i) buttons += Loaded(scene->GetButton(i));
  EXPECT_EQ(frames, 12);
  EXPECT_EQ(buttons, 9 + 5);
  EXPECT_NE(scene->GetBackground(), nullptr);
  EXPECT_EQ(scene->GetObjectCount(), 1u);
  for (int i : {0, 1, 5, 8, 20, 24}) EXPECT_NE(scene->GetHints()->Target(i), -1) << i;
  EXPECT_TRUE(scene->GetButton(0)->IsPush());
  EXPECT_TRUE(log.Lines().empty()) << log.Lines().front();
}

TEST_F(SampleMenusTest, TheConfigurationSceneMakesEveryControlWithoutAComplaint) {
  enginetest::LogCapture log;
  frame->CallInnerScene(sf::kInnerConfig, 0, 0);
  Settle();
  auto* scene = Scene<sf::CExecuteConfigScene>(sf::kInnerConfig);
  ASSERT_NE(scene, nullptr);
  int buttons = 0;
  for (int i = 0; i < sf::CExecuteConfigScene::kButtons; ++i) buttons += Loaded(scene->GetButton(i));
  EXPECT_EQ(buttons, 11 + 20 + 3 + 3);
  EXPECT_EQ(scene->GetObjectCount(), 17u);
  for (int j = 0; j < sf::CExecuteConfigScene::kUsedMaters; ++j) {
    EXPECT_EQ(scene->GetMater(j)->GetMax(), 100);
    EXPECT_TRUE(scene->GetMater(j)->IsHover(275, 320 + 32 * j + 8)) << j;
  }
  EXPECT_NE(scene->GetHints()->Target(105), -1);
  EXPECT_TRUE(scene->GetButton(5)->IsPush());
  EXPECT_TRUE(log.Lines().empty()) << log.Lines().front();
}

// The save page's detail panel is a solid plate: on the screen it shows its own pixels only, with nothing of
// the page's background running through its labels.
TEST_F(SampleMenusTest, TheSavePagesDetailPanelHidesWhatLiesBehindIt) {
  const Sheet panel = LoadSheet("obj\\m_000_005.bmp");
  ASSERT_GT(panel.width, 0);
  frame->CallInnerScene(sf::kInnerSave, 0, 0);
  Settle();
  mouse.x = 4, mouse.y = 4;
  const std::vector<uint32_t> screen = Shot("script_save");
  // Where the layout file places the panel.
  constexpr int kX = 40, kY = 410;
  int differing = 0;
  for (int y = 0; y < panel.height; ++y)
    for (int x = 0; x < panel.width; ++x) differing += Difference(At(screen, kX + x, kY + y), panel.Rgb(x, y)) > 3;
  EXPECT_EQ(differing, 0) << "of " << panel.width * panel.height << " pixels";
}

// The settings screen as a player meets it: the button that reads 決定 keeps what was changed on the screen,
// the one that reads 取消 puts it back, whichever index the layout file gives them. Each starts from the
// confirmation on and turns it off on the screen before its button is clicked.
TEST_F(SampleMenusTest, TheSettingsScreensCancelPutsTheChangesBack) {
  ASSERT_NO_FATAL_FAILURE(EnterSettingsAndTurnConfirmationOff());
  const POINT cancel = SettingsButtonShowing(kCancelFace);
  ASSERT_GE(cancel.x, 0) << "no button reads 取消";
  Click(cancel.x, cancel.y);
  Settle();
  EXPECT_EQ(Scene<sf::CExecuteConfigScene>(sf::kInnerConfig), nullptr) << "取消 leaves the screen";
  EXPECT_EQ(frame->GetConfigData()->GetSetting(14), 1) << "取消 puts the confirmation back";
}

TEST_F(SampleMenusTest, TheSettingsScreensDecideKeepsTheChanges) {
  ASSERT_NO_FATAL_FAILURE(EnterSettingsAndTurnConfirmationOff());
  const POINT decide = SettingsButtonShowing(kDecideFace);
  ASSERT_GE(decide.x, 0) << "no button reads 決定";
  Click(decide.x, decide.y);
  Settle();
  EXPECT_EQ(Scene<sf::CExecuteConfigScene>(sf::kInnerConfig), nullptr) << "決定 leaves the screen";
  EXPECT_EQ(frame->GetConfigData()->GetSetting(14), 0) << "決定 keeps the change";
}

// The seven gauges on the screen's pixels: each frame (the overlay's outline) holds its bar, which fills it
// from its left to its right inner edge at the gauge's end and not at all at its start, and the knob stands
// centred on the fill's end, inside the frame's ends. The number displays draw their glyphs on nothing: the
// screen's background shows wherever a glyph's cell is clear.
TEST_F(SampleMenusTest, TheSettingsGaugesFitTheirFramesAndTheNumbersHaveNoPlates) {
  const Sheet overlay = LoadSheet("obj\\c_000_094.bmp");
  const Sheet background = LoadSheet("obj\\m_001_004.bmp");
  const Sheet digits = LoadSheet("obj\\c_000_097.bmp");
  const Sheet waitDigits = LoadSheet("obj\\m_001_002.bmp");
  ASSERT_GT(overlay.width, 0);
  ASSERT_EQ(background.width, 800);
  ASSERT_GT(digits.width, 0);
  ASSERT_GT(waitDigits.width, 0);
  // The frame's colour: the overlay's opaque outline, the colour its top left corner of opaque pixels has.
  uint32_t frameColour = 0;
  for (int i = 0; i < overlay.width * overlay.height && frameColour == 0; ++i)
    if (overlay.alpha[static_cast<size_t>(i)] == 255) frameColour = overlay.rgb[static_cast<size_t>(i)];
  const auto isBar = [](uint32_t p) { return (p & 0xFF) >= 200 && (p >> 16) <= 140; };
  const auto isKnob = [](uint32_t p) { return (p >> 16) >= 190 && ((p >> 8) & 0xFF) <= 110 && (p & 0xFF) <= 110; };

  const int gaugeSettings[] = {6, 4, 5, 12, 8, 9, 10};
  std::vector<uint32_t> shots[2];  // every gauge at its end, then at its start
  std::vector<sf::CExecuteConfigScene::NumberGlyph> glyphs[2];
  for (int pass = 0; pass < 2; ++pass) {
    for (int s : gaugeSettings) frame->GetConfigData()->SetSetting(s, pass == 0 ? (s == 12 ? 200 : 100) : 0);
    frame->CallInnerScene(sf::kInnerConfig, 0, 0);
    Settle();
    mouse.x = 4, mouse.y = 4;
    shots[pass] = Shot(pass == 0 ? "script_config_gauges_full" : "script_config_gauges_empty");
    auto* scene = Scene<sf::CExecuteConfigScene>(sf::kInnerConfig);
    ASSERT_NE(scene, nullptr);
    glyphs[pass] = scene->NumberGlyphs();
    Click(400, 300, kRight);
    Settle();
  }
  // The frames' edges: long runs of the frame colour along a row. The knob stands over one end of the frame
  // in each shot, so the left end is taken where the knob is at the right and the right end the other way.
  struct Run {
    int y, x0, x1;
  };
  const auto runs = [&](const std::vector<uint32_t>& screen) {
    std::vector<Run> found;
    for (int y = 0; y < 600; ++y)
      for (int x = 0; x < 800;) {
        int end = x;
        while (end < 800 && Difference(At(screen, end, y), frameColour) <= 6) ++end;
        if (end - x >= 150) found.push_back({y, x, end - 1});
        x = std::max(end, x + 1);
      }
    return found;
  };
  std::vector<Run> edges;
  for (const Run& left : runs(shots[0]))
    for (const Run& right : runs(shots[1]))
      if (right.y == left.y && right.x0 < left.x1 && left.x0 < right.x1) edges.push_back({left.y, left.x0, right.x1});
  int frames = 0;
  for (size_t r = 0; r + 1 < edges.size(); ++r) {
    const Run top = edges[r], bottom = edges[r + 1];
    if (bottom.x0 != top.x0 || bottom.x1 != top.x1 || bottom.y - top.y > 24 || bottom.y - top.y < 4) continue;
    ++r;
    ++frames;
    for (int pass = 0; pass < 2; ++pass) {
      const bool full = pass == 0;
      SCOPED_TRACE(std::string(full ? "at the end" : "at the start") + ", the frame at (" + std::to_string(top.x0) +
                   ", " + std::to_string(top.y) + ")");
      const std::vector<uint32_t>& screen = shots[pass];
      int barLeft = 9999, barRight = -1, barTop = 9999, barBottom = -1;
      long knobX = 0, knobY = 0, knobCount = 0;
      for (int y = top.y - 8; y <= bottom.y + 8; ++y)
        for (int x = top.x0 - 40; x <= top.x1 + 40; ++x) {
          const uint32_t p = At(screen, x, y);
          if (isBar(p) && Difference(p, frameColour) > 6) {
            barLeft = std::min(barLeft, x), barRight = std::max(barRight, x);
            barTop = std::min(barTop, y), barBottom = std::max(barBottom, y);
          }
          if (isKnob(p)) knobX += x, knobY += y, ++knobCount;
        }
      if (full) {
        EXPECT_EQ(barLeft, top.x0 + 1) << "the fill starts at the frame's left inner edge";
        // The knob covers the fill's end: the fill runs up to the knob and stops inside the frame.
        EXPECT_LE(barRight, top.x1 - 1) << "the full fill stays inside the frame";
        const uint32_t beyond = At(screen, barRight + 1, (top.y + bottom.y) / 2);
        EXPECT_TRUE(isKnob(beyond) || (beyond & 0xF0F0F0) == 0xF0F0F0) << "the fill runs up to the knob";
        EXPECT_GT(barTop, top.y) << "the fill stays below the frame's top";
        EXPECT_LT(barBottom, bottom.y) << "the fill stays above the frame's bottom";
      } else {
        EXPECT_EQ(barRight, -1) << "an empty gauge shows no fill";
      }
      ASSERT_GT(knobCount, 0) << "the knob is drawn";
      const double centreX = static_cast<double>(knobX) / knobCount, centreY = static_cast<double>(knobY) / knobCount;
      EXPECT_NEAR(centreX, full ? top.x1 : top.x0 + 1, 1.5) << "the knob stands on the fill's end";
      EXPECT_NEAR(centreY, (top.y + bottom.y) / 2.0, 1.5) << "the knob is centred on the frame";
    }
  }
  EXPECT_EQ(frames, 7);

  // Every glyph of the seven number displays: its cell's clear pixels show the background.
  for (int pass = 0; pass < 2; ++pass) {
    int shown = 0;
    for (const auto& g : glyphs[pass]) {
      const Sheet& sheet = g.display == 3 ? waitDigits : digits;
      const int cw = sheet.width / 12, ch = sheet.height;
      int clear = 0, showing = 0;
      for (int j = 0; j < ch; ++j)
        for (int i = 0; i < cw; ++i) {
          if (sheet.Alpha(g.glyph * cw + i, j) != 0 || g.x + i >= 800 || g.y + j >= 600) continue;
          ++clear;
          showing += Difference(At(shots[pass], g.x + i, g.y + j), background.Rgb(g.x + i, g.y + j)) <= 6;
        }
      ++shown;
      EXPECT_GT(clear, 0) << "display " << g.display << " glyph " << g.glyph;
      EXPECT_EQ(showing, clear) << "display " << g.display << " glyph " << g.glyph << " lies on a plate";
    }
    EXPECT_GE(shown, 7 + 3);
  }
}

// The music room of the script frame on the screen, stopped and while a tune plays: every piece the room
// draws over its picture (the category, side, page and player buttons, the tracks, the chosen title and the
// player's state) lies inside one of the picture's plates, and while a tune plays no plate is left empty.
TEST_F(SampleMenusTest, TheMusicRoomsPiecesSitOnThePlatesOfItsPicture) {
  // The room's picture: the first "#object" of its layout file.
  std::ifstream layout("cfg/SoundViewScene.ini");
  std::string line, pictureName;
  while (pictureName.empty() && std::getline(layout, line))
    if (line.rfind("#object", 0) == 0 && std::getline(layout, line))
      pictureName = line.substr(0, line.find_first_of(" \t\r"));
  const Sheet picture = LoadSheet(pictureName.c_str());
  ASSERT_EQ(picture.width, 800) << pictureName;
  const std::vector<uint32_t> beneath = AsScreen(picture);
  const std::vector<Box> plates = Plates(beneath);
  ASSERT_FALSE(plates.empty()) << pictureName << " has no plate";

  auto& heard = frame->GetConfigData()->m_SoundFlag;
  std::fill(heard.begin(), heard.end(), 1);
  frame->CallInnerScene(sf::kInnerSoundView, 0, 0);
  Settle();
  mouse.x = 4, mouse.y = 4;  // over no control
  auto* room = Scene<sf::CExecuteSoundViewScene>(sf::kInnerSoundView);
  ASSERT_NE(room, nullptr);
  ASSERT_NE(room->GetTrackButton(7), nullptr);
  const auto check = [&](const std::vector<uint32_t>& screen, bool playing) {
    SCOPED_TRACE(playing ? "while a tune plays" : "stopped");
    std::vector<int> held(plates.size(), 0);
    int pieces = 0;
    for (const Box& piece : Pieces(screen, beneath)) {
      ++pieces;
      bool onPlate = false;
      for (size_t p = 0; p < plates.size(); ++p)
        if (plates[p].Holds(piece)) onPlate = true, ++held[p];
      EXPECT_TRUE(onPlate) << "the piece " << piece.Text() << " lies on no plate";
    }
    EXPECT_GE(pieces, 8 + 1 + 1 + 7 + 9) << "the tracks, the page and category buttons, the player and side buttons";
    if (!playing) return;
    for (size_t p = 0; p < plates.size(); ++p) EXPECT_GT(held[p], 0) << "the plate " << plates[p].Text() << " is empty";
  };
  OnEveryRasterPath([&](bool first) {
    room->Stop();
    room->SelectTrack(-1);
    check(Shot(first ? "script_music_room" : ""), false);
    room->SelectTrack(0);
    room->Play();
    ASSERT_TRUE(room->IsPlaying());
    check(Shot(first ? "script_music_room_playing" : ""), true);
  });
}

// The save and load pages' detail panel over a used slot: the glyphs of the slot number, date, time and
// chapter lie together inside the panel's plate, bare: no glyph darkens what lies beneath it (no dark box,
// plate or outline) and none fills a row of its cell (no plate of any colour).
TEST_F(SampleMenusTest, TheDataPagesPanelHoldsItsGlyphsBareOnItsPlate) {
  frame->GetConfigData()->SetSetting(14, 0);
  frame->GetGameData().SetLocalSystemData(sf::CGameFrameWithScript::kPhaseIndex, 1);  // 第一章
  frame->CallInnerScene(sf::kInnerSave, 0, 0);
  Settle();
  auto* save = Scene<sf::CExecuteDataScene>(sf::kInnerSave);
  ASSERT_NE(save, nullptr);
  int x = 0, y = 0, w = 0, h = 0;
  save->GetFrontFrame(0)->GetPos(x, y);
  save->GetFrontFrame(0)->GetSize(w, h);
  const int slotX = x + w / 2, slotY = y + h / 2;
  Click(slotX, slotY);
  ASSERT_TRUE(save->GetSlotData(0) != nullptr && save->GetSlotData(0)->exists) << "slot 1 saved";
  Click(4, 4, kRight);
  Settle();

  for (const int kind : {sf::kInnerSave, sf::kInnerLoad}) {
    SCOPED_TRACE(kind == sf::kInnerSave ? "the save page" : "the load page");
    auto* scene = OpenDataPage(kind);
    ASSERT_NE(scene, nullptr);
    // The slots' frames change their look under the cursor: they are not the panel's.
    std::vector<Box> frames;
    for (int i = 0; i < scene->GetSlotsPerPage(); ++i) {
      scene->GetFrontFrame(i)->GetPos(x, y);
      scene->GetFrontFrame(i)->GetSize(w, h);
      frames.push_back({x, y, x + w - 1, y + h - 1});
    }
    OnEveryRasterPath([&](bool first) {
      mouse.x = 4, mouse.y = 4;
      const std::vector<uint32_t> bare = Shot();
      mouse.x = slotX, mouse.y = slotY;
      const std::vector<uint32_t> shown = Shot(first ? (kind == sf::kInnerSave ? "script_save_panel" : "script_load_panel") : "");
      ASSERT_EQ(scene->GetHoverSlot(), 0);
      ASSERT_FALSE(scene->PanelGlyphs().empty());
      EXPECT_EQ(scene->PanelGlyphs().back().glyph, 1) << "第一章";
      Box glyphs{800, 600, -1, -1};
      for (const Box& piece : Pieces(shown, bare, {0, 0, 799, 599}, frames))
        glyphs = {std::min(glyphs.x0, piece.x0), std::min(glyphs.y0, piece.y0), std::max(glyphs.x1, piece.x1),
                  std::max(glyphs.y1, piece.y1)};
      ASSERT_GE(glyphs.x1, glyphs.x0) << "the panel shows nothing";
      const std::vector<Box> plates = Plates(bare);
      EXPECT_TRUE(std::any_of(plates.begin(), plates.end(), [&](const Box& p) { return p.Holds(glyphs); }))
          << "no plate holds the panel's glyphs " << glyphs.Text();
      int darker = 0, longest = 0;
      for (int j = glyphs.y0; j <= glyphs.y1; ++j)
        for (int i = glyphs.x0, run = 0; i <= glyphs.x1; ++i) {
          const uint32_t now = At(shown, i, j), before = At(bare, i, j);
          const bool drawn = Difference(now, before) > 6;
          run = drawn ? run + 1 : 0;
          longest = std::max(longest, run);
          darker += drawn && Brightness(now) < Brightness(before) - 6;
        }
      EXPECT_EQ(darker, 0) << "pixels of the glyphs darker than the panel beneath them, within " << glyphs.Text();
      EXPECT_LE(longest, 32) << "the longest row of pixels the glyphs change without a break";
    });
    Click(4, 4, kRight);
    Settle();
  }
}

// An engine path as the file system here names it.
std::string Native(const std::string& path) {
  std::string p = path;
  for (char& c : p)
    if (c == '\\') c = '/';
  return p;
}

// The slots' place as cfg\DataScene.ini lays them: fronts of 180 x 140 at steps of 200 x 160 from (40, 80), the
// picture 160 x 120 ten pixels in, the back card's normal look the sheet's first cell.
constexpr int kSlotX = 40, kSlotY = 80, kPictureInset = 10, kPictureW = 160, kPictureH = 120;

// A slot whose save has no picture (a kill just after the save, a picture that could not be written) shows its
// save on both pages: a plate where the picture would be, with the date and time in white, never the empty
// slot's card that reads "NO DATA".
TEST_F(SampleMenusTest, ASlotWhoseSaveHasNoPictureDoesNotReadAsAnEmptySlot) {
  const Sheet card = LoadSheet("obj\\m_000_000.bmp");
  ASSERT_GT(card.width, 0);
  const std::string save = sf::CExecuteDataScene::SlotFile(0, "sav");
  std::filesystem::create_directories(std::filesystem::path(Native(save)).parent_path());
  ASSERT_TRUE(frame->SaveGame(save.c_str()));
  ASSERT_FALSE(std::filesystem::exists(Native(sf::CExecuteDataScene::SlotFile(0, "bmp"))));
  for (const int kind : {sf::kInnerSave, sf::kInnerLoad}) {
    SCOPED_TRACE(kind == sf::kInnerSave ? "the save page" : "the load page");
    auto* scene = OpenDataPage(kind);
    ASSERT_NE(scene, nullptr);
    ASSERT_TRUE(scene->GetSlotData(0)->exists);
    const std::vector<uint32_t> screen = Shot(kind == sf::kInnerLoad ? "script_load_no_picture" : "");
    // Slot 1 against the card's normal look, and slot 2 (empty) as it is drawn.
    int asCard = 0, white = 0, asEmpty = 0;
    for (int y = 0; y < kPictureH; ++y)
      for (int x = 0; x < kPictureW; ++x) {
        const uint32_t p = At(screen, kSlotX + kPictureInset + x, kSlotY + kPictureInset + y);
        asCard += Difference(p, card.Rgb(kPictureInset + x, kPictureInset + y)) <= 3;
        asEmpty += Difference(p, At(screen, kSlotX + 200 + kPictureInset + x, kSlotY + kPictureInset + y)) <= 3;
        white += Brightness(p) > 700;
      }
    EXPECT_LT(asCard, kPictureW * kPictureH / 10) << "pixels of the empty slot's card where the save's picture is";
    if (kind == sf::kInnerSave) {
      EXPECT_LT(asEmpty, kPictureW * kPictureH / 10) << "pixels as the empty slot beside";
    }
    EXPECT_GT(white, 60) << "the save's date and time";
    EXPECT_FALSE(scene->GetStandIn(0)->GetText().empty());
    Click(4, 4, kRight);
    Settle();
  }
}

// A click on a save the script start cannot load (one of the chapter game's data page) is told on the load
// page itself: a plate over the slots with the reason in white over the dimmed page, until the next click,
// which takes it away and does nothing else.
TEST_F(SampleMenusTest, ALoadRefusedAtTheClickIsToldOnTheScreen) {
  {
    gl::CGameData chapterGame;  // the chapter game keeps its chapter in the stores and no scene records
    chapterGame.m_bExists = true;
    chapterGame.SetLocalSystemData(sf::CGameFrameWithScript::kPhaseIndex, 1);
    chapterGame.GetTalkManagerData().m_ScriptName = "scr\\001.txt";
    const std::string save = sf::CExecuteDataScene::SlotFile(0, "sav");
    std::filesystem::create_directories(std::filesystem::path(Native(save)).parent_path());
    ASSERT_TRUE(chapterGame.SaveFile(save.c_str()));
  }
  auto* scene = OpenDataPage(sf::kInnerLoad);
  ASSERT_NE(scene, nullptr);
  const std::vector<uint32_t> before = Shot();
  const int slotX = kSlotX + 90, slotY = kSlotY + 70;
  Click(slotX, slotY);
  ASSERT_FALSE(scene->IsLoading());
  const std::vector<uint32_t> told = Shot("script_load_refused");
  // Under the plate, clear of the slots' first row and of the panel.
  constexpr int kX0 = 240, kX1 = 560, kY0 = 260, kY1 = 340;
  int changed = 0, text = 0;
  for (int y = kY0; y < kY1; ++y)
    for (int x = kX0; x < kX1; ++x) {
      changed += Difference(At(told, x, y), At(before, x, y)) > 12;
      text += Brightness(At(told, x, y)) > 700 && Brightness(At(before, x, y)) <= 700;
    }
  EXPECT_GT(changed, (kX1 - kX0) * (kY1 - kY0) / 2) << "pixels of the middle the click changed";
  EXPECT_GT(text, 100) << "white pixels of the reason";
  EXPECT_NE(scene->GetNotice().GetText().find("スロット 1 "), std::string::npos);
  // The next click takes the notice away and loads nothing, wherever it falls.
  Click(slotX, slotY);
  EXPECT_FALSE(scene->IsLoading());
  EXPECT_FALSE(scene->GetNotice().IsShown());
  mouse.x = 4, mouse.y = 4;
  const std::vector<uint32_t> after = Shot();
  int left = 0;
  for (int y = kY0; y < kY1; ++y)
    for (int x = kX0; x < kX1; ++x) left += Difference(At(after, x, y), At(before, x, y)) > 12;
  EXPECT_EQ(left, 0) << "pixels of the notice left on the page";
  EXPECT_EQ(frame->GetSceneControl().GetSceneId(), sf::kInnerLoad);
}

}  // namespace
}  // namespace scriptframetest

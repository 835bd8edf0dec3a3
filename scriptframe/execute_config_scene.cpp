/*
 * Runs the settings screen from entry to exit. Initialize copies the stored values for Cancel,
 * makes the controls, lets _Read fill them from the layout file and has ShowConfig set them from
 * the settings. Update passes input to the controls, writes what they changed straight into the
 * frame's shared CConfigData and calls ApplyConfig, which comes back through OnUpdateConfig to
 * ShowConfig, so the controls follow the data. A control's index is the link between the key
 * tables, the control vectors, the hints and the settings. Update and Draw need the objects
 * Initialize makes, and Finalize ends their use.
 */
#include "scriptframe/execute_config_scene.h"

#include <algorithm>

#include "base/auxiliary/debug_print.h"
#include "base/file/script_reader.h"
#include "scriptframe/menu_steps.h"

namespace VuskGameSDK4th::GameFrameWithScript {

namespace {
// Given to the sliders as both coordinates while input is closed, so that no slider sees the
// cursor.
constexpr int kNoInput = -1;
constexpr int kTutorialSetting = 13;
// Voice buttons 40 to 59 belong to settings 100 to 119, both counted by the same k:
// "#cfg_button_voice03" has k = 2, so it is button 42 and writes setting 102.
constexpr int kVoiceButton = 40;
constexpr int kVoiceButtons = 20;
constexpr int kVoiceSetting = 100;

// Ties a section name of the layout file to a button; the index is the place in m_pButton and also
// the number of the button's hint.
struct ButtonKey {
  const char* key;
  int index;
  int kind;
};
// Kinds: 3 stays down with the hover pulse, 4 pops up with it, 0 stays down, 2 a toggle.
const ButtonKey kButtonKeys[] = {
    {"#button_gotosave", 0, 3},           {"#button_gotoload", 1, 3},           {"#button_gotocgview", 2, 3},
    {"#button_gotoplayview", 3, 3},       {"#button_gotosoundview", 4, 3},      {"#button_gotoconfig", 5, 3},
    {"#button_gototitle", 6, 3},          {"#button_gotoexit", 7, 3},           {"#button_init", 8, 4},
    {"#button_cancel", 9, 4},             {"#button_ok", 10, 4},                {"#cfg_button_window", 11, 0},
    {"#cfg_button_full", 12, 0},          {"#cfg_button_16bit", 13, 0},         {"#cfg_button_24bit", 14, 0},
    {"#cfg_button_32bit", 15, 0},         {"#cfg_button_effect_on", 16, 0},     {"#cfg_button_effect_off", 17, 0},
    {"#cfg_button_wait_on", 18, 0},       {"#cfg_button_wait_off", 19, 0},      {"#cfg_button_tutorial_on", 20, 0},
    {"#cfg_button_tutorial_off", 21, 0},  {"#cfg_button_confirm_win_on", 22, 0}, {"#cfg_button_confirm_win_off", 23, 0},
    {"#cfg_button_skip_part", 24, 0},     {"#cfg_button_skip_all", 25, 0},      {"#cfg_button_rclick_win", 26, 0},
    {"#cfg_button_rclick_skip", 27, 0},   {"#cfg_button_rclick_save", 28, 0},   {"#cfg_button_rclick_load", 29, 0},
    {"#cfg_button_rclick_config", 30, 0}, {"#button_bgm_preview", 31, 2},       {"#button_se_preview", 32, 2},
    {"#button_voice_preview", 33, 2},
};

// Buttons 11 to 30: the setting each writes and the value.
struct Choice {
  int setting, value;
};
// Indexed by button - 11, so the order must follow the button numbers: button 14 takes entry 3 and
// writes 24 to setting 0. Button 12 writes 32, the same as button 15, so choosing full screen also
// chooses that depth. ShowConfig holds the reverse mapping and has to change together with this
// table.
const Choice kChoices[20] = {{0, 0},  {0, 32}, {0, 16}, {0, 24}, {0, 32}, {1, 1},  {1, 0},
                             {2, 1},  {2, 0},  {13, 1}, {13, 0}, {14, 1}, {14, 0}, {7, 1},
                             {7, 0},  {11, 0}, {11, 2}, {11, 3}, {11, 4}, {11, 1}};

struct MaterKey {
  const char* mater;
  const char* number;
  int setting;
};
// The position in this table is the index j of the slider, its number display, its glyph positions
// and its hint 100 + j. The wait speed must stay at index kWaitMater, because Scale and
// NumberGlyphs treat that index differently. An entry fewer than kUsedMaters would leave null
// names, which _Read compares with a string.
const MaterKey kMaterKeys[CExecuteConfigScene::kUsedMaters] = {
    {"#mater_win_bright", "#number_win_bright", 6},    {"#mater_msg_speed", "#number_msg_speed", 4},
    {"#mater_auto_speed", "#number_auto_speed", 5},    {"#mater_wait_speed", "#number_wait_speed", 12},
    {"#mater_bgm_volume", "#number_bgm_volume", 8},    {"#mater_se_volume", "#number_se_volume", 9},
    {"#mater_voice_volume", "#number_voice_volume", 10},
};

// The setting's value at the far end of the slider. With a slider maximum of 100, position 30
// means 60 for the wait speed and 30 for the others.
int Scale(int index) { return index == CExecuteConfigScene::kWaitMater ? 200 : 100; }

// Sets a button's state from the data rather than from a click. Nothing here links the buttons of
// a group, so callers must release the others themselves.
void Press(CGameScript_ButtonSpriteTask& b, bool on) {
  if (on)
    b.PushDown();
  else
    b.PushUp();
}
}  // namespace

CExecuteConfigScene::~CExecuteConfigScene() = default;

// The order matters: the saved copy comes before anything can change a setting, the controls exist
// before _Read fills them, and ShowConfig runs after _Read because a slider's position depends on
// the maximum the layout gives it.
void CExecuteConfigScene::Initialize() {
  CGameFrameWithScript* frame = GetMediator();
  frame->AddConfigObserver(this);
  GameLibrary::CConfigData& config = *frame->GetConfigData();
  // Copies by value, in the member order of Stored. The first five members have the same type, so
  // two of them swapped here would still compile and Cancel would put values back into the wrong
  // store.
  m_SavedConfig = {config.m_Setting, config.m_GlobalData, config.m_CgFlag, config.m_PlayViewFlag, config.m_SoundFlag,
                   config.m_GlobalString};
  GameBase::CTexturePool* pool = frame->GetTexturePool();
  m_pMessageBox = std::make_unique<CGameScript_MessageBoxTask>(pool, config.GetWindowWidth(), config.GetWindowHeight());
  m_pHints = std::make_unique<CMenuHints>(pool);
  // All 100 buttons get an object, even numbers no layout key uses, so loops and index lookups
  // need no null check.
  m_pButton.resize(kButtons);
  for (auto& b : m_pButton) b = std::make_unique<CGameScript_ButtonSpriteTask>(pool);
  m_pMater.resize(kMaters);
  for (auto& m : m_pMater) m = std::make_unique<CConfigMater>(pool);
  m_pNumber.resize(kMaters);
  for (auto& n : m_pNumber) n = std::make_unique<CConfigNumber>(pool);
  _Read(kLayoutFile);
  // Button 5 leads to this very screen, so it is shown pressed to mark where the player is.
  m_pButton[5]->PushDown();
  ShowConfig(config);
}

// ---- the layout file -----------------------------------------------------------------------------------

void CExecuteConfigScene::_Read(const char* file) {
  // Sections are read from the same reader that finds their key lines, so each branch has to take
  // its section's values in the order the file has them.
  Base::File::CScriptReader reader;
  if (!reader.Open(file)) {
    Base::Auxiliary::DebugPrint("%s cannot be read: the configuration scene has no controls\n", file);
    return;
  }
  std::string t[2];
  while (reader.ReadLine(2, t)) {
    const std::string key = t[0];
    // An index of -1 means the line is not a key of that sort; at most one of the three is set,
    // since the key names differ.
    int button = -1, kind = 0, mater = -1, number = -1;
    for (const ButtonKey& b : kButtonKeys)
      if (key == b.key) button = b.index, kind = b.kind;
    for (int k = 0; k < kVoiceButtons && button < 0; ++k) {
      char name[32];
      std::snprintf(name, sizeof name, "#cfg_button_voice%02d", k + 1);
      if (key == name) button = kVoiceButton + k, kind = 2;
    }
    for (int j = 0; j < kUsedMaters; ++j) {
      if (key == kMaterKeys[j].mater) mater = j;
      if (key == kMaterKeys[j].number) number = j;
    }
    // Tested before a section is opened: a line that is no known key is passed over alone, and the
    // next line is tried as a key.
    if (key != "#object" && button < 0 && mater < 0 && number < 0) continue;
    CLayoutSection section(reader, file, key);
    if (key == "#object") {
      const std::string picture = section.ReadText();
      int32_t x = 0, y = 0, columns = 1, rows = 1, column = 0, row = 0;
      section.ReadPair(x, y);
      section.ReadGrid(columns, rows);
      section.ReadPair(column, row);
      auto sprite = std::make_unique<CGameScript_DivideSpriteTask>(GetMediator()->GetTexturePool());
      // The section's values have all been read by now, so dropping an object whose picture does
      // not load does not disturb the sections after it.
      if (!sprite->Load(picture.c_str(), true, columns, rows)) continue;
      sprite->SetPos(x, y);
      sprite->SetCell(column, row);
      sprite->SetBright(255);
      // Draw goes through the objects in this order, so one that comes later in the layout lies
      // over an earlier one.
      m_Objects.push_back(std::move(sprite));
    } else if (button >= 0) {
      const LayoutButton b = ReadLayoutButton(section);
      CGameScript_ButtonSpriteTask& task = *m_pButton[static_cast<size_t>(button)];
      // A button whose picture fails to load keeps its place in m_pButton but gets no position or
      // brightness; its hint is registered either way.
      if (task.Load(kind, b.file.c_str(), true, b.columns, b.rows, b.cells)) {
        task.SetPos(b.x, b.y);
        task.SetBright(255);
      }
      m_pHints->Set(button, b.hintFile, b.hintX, b.hintY, b.hintKind);
    } else if (mater >= 0) {
      _ReadMater(section, mater);
    } else {
      _ReadNumber(section, number);
    }
  }
}

// Takes the slider's pictures, positions, maximum and hint in file order. Everything is read into
// locals first and given to the slider at the end, with Load after the setters because it needs
// the file names.
void CExecuteConfigScene::_ReadMater(CLayoutSection& section, int index) {
  const std::string overlay = section.ReadText();
  const std::string bar = section.ReadText();
  const std::string knob = section.ReadText();
  Pos overlayPos, barPos, knobPos;
  section.ReadPair(overlayPos.x, overlayPos.y);
  section.ReadPair(barPos.x, barPos.y);
  section.ReadPair(knobPos.x, knobPos.y);
  int32_t max = 100;
  section.ReadInt(max);
  if (max < 1) {
    // The slider's value is divided by its maximum on the way to the setting.
    section.Report("maximum " + std::to_string(max) + " is not a range (read as 100)");
    max = 100;
  }
  const std::string hint = section.ReadText();
  Pos hintPos;
  section.ReadPair(hintPos.x, hintPos.y);
  int32_t unused = 0, hintKind = 0;
  // These four values are not used; they are read to reach the hint kind that follows them.
  section.ReadPair(unused, unused);
  section.ReadPair(unused, unused);
  section.ReadInt(hintKind);
  CConfigMater& m = *m_pMater[static_cast<size_t>(index)];
  m.SetOverlay(overlay, overlayPos.x, overlayPos.y);
  m.SetBar(bar, barPos.x, barPos.y);
  m.SetKnob(knob, knobPos.x, knobPos.y);
  m.SetMax(max);
  m.Load();
  // Slider hints start at 100, above the button numbers 0 to 99 that share the same hint table;
  // _UpdateSliders shows them by the same sum.
  m_pHints->Set(100 + index, hint, hintPos.x, hintPos.y, hintKind);
}

// Reads twelve glyphs, then up to four positions. NumberGlyphs uses glyphs 0 to 9 as the digits
// and 10 and 11 as the two extra marks of the wait display.
void CExecuteConfigScene::_ReadNumber(CLayoutSection& section, int index) {
  CConfigNumber& n = *m_pNumber[static_cast<size_t>(index)];
  bool complete = true;
  for (int g = 0; g < 12; ++g) {
    // A missing line leaves this glyph with no picture, and the loop still runs to the end so that
    // all twelve are set.
    if (!section.Line(5)) {
      complete = false;
      n.SetGlyph(g, "", 1, 1, 0, 0);
      continue;
    }
    n.SetGlyph(g, section.Text(0), section.Int(1), section.Int(2), section.Int(3), section.Int(4));
  }
  // Positions follow only a complete set of glyphs.
  for (int p = 0; p < 4 && complete; ++p)
    if (section.Line(2)) m_NumberPos[index][p] = {section.Int(0), section.Int(1)};
  n.Load();
}

// ---- the settings on screen ----------------------------------------------------------------------------

void CExecuteConfigScene::ShowConfig(GameLibrary::CConfigData& config) {
  // The scene is an observer from the first line of Initialize until the last of Finalize, so a
  // notice may arrive while the button vector is still empty or already cleared.
  if (m_pButton.size() < static_cast<size_t>(kButtons)) return;
  auto button = [&](int i) -> CGameScript_ButtonSpriteTask& { return *m_pButton[static_cast<size_t>(i)]; };
  // Setting 0 holds both window mode and colour depth: 0 presses the window button 11 alone, while
  // 16, 24 and 32 press the full screen button 12 and the matching one of 13 to 15. Another value
  // leaves these five buttons as they were.
  switch (config.GetSetting(0)) {
    case 0: Press(button(11), true), Press(button(12), false), Press(button(13), false), Press(button(14), false),
            Press(button(15), false); break;
    case 16: Press(button(11), false), Press(button(12), true), Press(button(13), true), Press(button(14), false),
             Press(button(15), false); break;
    case 24: Press(button(11), false), Press(button(12), true), Press(button(13), false), Press(button(14), true),
             Press(button(15), false); break;
    case 32: Press(button(11), false), Press(button(12), true), Press(button(13), false), Press(button(14), false),
             Press(button(15), true); break;
    default: break;
  }
  // Each pair is a setting and its "on" button; the "off" button is the next number. Setting 13 at
  // 0 releases button 20 and presses 21.
  const int pairs[4][2] = {{1, 16}, {2, 18}, {13, 20}, {14, 22}};
  for (const auto& p : pairs) {
    const bool on = config.GetSetting(p[0]) != 0;
    Press(button(p[1]), on);
    Press(button(p[1] + 1), !on);
  }
  Press(button(24), config.GetSetting(7) != 0);
  Press(button(25), config.GetSetting(7) == 0);
  const int rclick = config.GetSetting(11);
  // Not in button order: value 1 belongs to button 30. This reverses kChoices, where button 27
  // writes 2 and place 2 here is 27.
  const int rclickButtons[5] = {26, 30, 27, 28, 29};  // values 0, 1, 2, 3, 4
  // A value outside 0 to 4 leaves the group unchanged instead of releasing all five.
  if (rclick >= 0 && rclick < 5)
    for (int v = 0; v < 5; ++v) Press(button(rclickButtons[v]), v == rclick);
  for (int k = 0; k < kVoiceButtons; ++k) Press(button(kVoiceButton + k), config.GetSetting(kVoiceSetting + k) != 0);
  for (int j = 0; j < kUsedMaters; ++j) {
    CConfigMater& m = *m_pMater[static_cast<size_t>(j)];
    // The product is taken in 64 bits because the maximum comes from the layout file. The division
    // cuts off: maximum 50 and setting 33 give position 16, which converted back would be 32.
    m.SetValue(static_cast<int>(static_cast<int64_t>(m.GetMax()) * config.GetSetting(kMaterKeys[j].setting) / Scale(j)));
  }
}

// Works the digits out from the settings on each call, so the displays keep no state of their own
// and cannot lag behind the settings.
std::vector<CExecuteConfigScene::NumberGlyph> CExecuteConfigScene::NumberGlyphs() const {
  std::vector<NumberGlyph> out;
  GameLibrary::CConfigData& config = *GetMediator()->GetConfigData();
  for (int j = 0; j < kUsedMaters; ++j) {
    const Pos* at = m_NumberPos[j];
    const int v = config.GetSetting(kMaterKeys[j].setting);
    if (j == kWaitMater) {
      // The wait as seconds with one decimal: 200 - the setting, in tenths.
      const int w = 200 - v;
      // Setting 65 gives w = 135: digit 1 goes to place 2, mark 11 to place 1, digit 3 to place 0
      // and mark 10 to place 3. The last digit of w is not shown.
      out.push_back({j, 10, at[3].x, at[3].y});
      out.push_back({j, w / 100 % 10, at[2].x, at[2].y});
      out.push_back({j, 11, at[1].x, at[1].y});
      out.push_back({j, w / 10 % 10, at[0].x, at[0].y});
      continue;
    }
    // Place 0 holds the units, and leading zeros are left out: 7 gives one glyph, 100 gives three.
    out.push_back({j, v % 10, at[0].x, at[0].y});
    if (v > 9) out.push_back({j, v / 10 % 10, at[1].x, at[1].y});
    if (v >= 100) out.push_back({j, v / 100 % 10, at[2].x, at[2].y});
  }
  return out;
}

// ---- a frame -------------------------------------------------------------------------------------------

bool CExecuteConfigScene::_InputOpen() const {
  // Closed while the box moves as well as while it is shown, so a click cannot reach the controls
  // beneath it as it opens or closes.
  return !GetMediator()->IsTransition() && !m_Exit.IsRunning() && !m_pMessageBox->IsShown() &&
         !m_pMessageBox->IsMoving();
}

void CExecuteConfigScene::_Leave() { GetMediator()->ReturnScene(1, 20); }

// The box and the right click come first, so the open state taken afterwards already reflects a
// box they closed or a transition they began. Settings are written last and applied together.
void CExecuteConfigScene::Update() {
  CGameFrameWithScript* frame = GetMediator();
  MenuInput in;
  if (frame->GetMouse() != nullptr) frame->GetMouse()->GetPos(in.x, in.y);
  Base::Input::CVirtualKey* keys = frame->GetVirtualKey();
  // Buttons react to the press itself, while sliders need the button's held state to follow a
  // drag.
  in.click = keys != nullptr && keys->IsPressed(0);
  in.held = keys != nullptr && keys->IsDown(0);
  in.right = keys != nullptr && keys->IsPressed(1);
  in.transition = frame->IsTransition();

  _UpdateBox(in);
  m_Exit.Step(frame);
  for (auto& o : m_Objects) o->Update();
  m_pHints->Update();
  _CloseBoxOrLeaveOnRightClick(in);
  // The buttons: the first under the cursor takes it; then the sliders.
  const bool open = _InputOpen();
  bool hovered = UpdateMenuButtons(frame, m_pButton, *m_pHints, open, in.x, in.y, in.click, true);
  std::array<bool, kMaters> moved = {};
  // Called as a statement of its own, not joined to hovered by a logical or, which would skip the
  // sliders whenever the cursor is on a button.
  if (_UpdateSliders(in, open, moved)) hovered = true;
  if (!hovered) m_pHints->HideAll();
  const auto startExit = [this, frame] { m_Exit.Start(frame); };
  AnswerMenuBox(frame, *m_pMessageBox, startExit, *m_pButton[6], *m_pButton[7]);
  bool changed = _ActOnButtons(startExit);
  if (_WriteMovedSliders(moved)) changed = true;
  // Applied: the display mode switches when it differs, and every observer (this scene too) is told.
  if (changed) frame->ApplyConfig();
}

// During a transition or the closing fade the box gets a point far off the screen and no click,
// but it is still updated so that its movement can go on.
void CExecuteConfigScene::_UpdateBox(const MenuInput& in) {
  if (!in.transition && !m_Exit.IsRunning())
    m_pMessageBox->UpdateInput(in.x, in.y, in.click);
  else
    m_pMessageBox->UpdateInput(-9999, -9999, false);
  m_pMessageBox->Update();
}

// A right click closes an open box and releases buttons 6 and 7, the ones that ask through it;
// without a box it leaves the screen. Leaving this way keeps the changes, since the saved copy is
// put back by button 9 alone.
void CExecuteConfigScene::_CloseBoxOrLeaveOnRightClick(const MenuInput& in) {
  if (!in.right || in.transition || m_pMessageBox->IsMoving() || m_Exit.IsRunning()) return;
  GetMediator()->PlayCancelSound();
  if (m_pMessageBox->IsShown()) {
    m_pMessageBox->Close();
    m_pButton[6]->PushUp();
    m_pButton[7]->PushUp();
  } else {
    _Leave();
  }
}

bool CExecuteConfigScene::_UpdateSliders(const MenuInput& in, bool open, std::array<bool, kMaters>& moved) {
  // The sliders follow the held button; their hints show while the cursor is on them.
  bool hovered = false;
  // Goes through all ten sliders, though just the first seven have a key and a setting;
  // _WriteMovedSliders ignores the marks of the rest.
  for (int j = 0; j < kMaters; ++j) {
    CConfigMater& m = *m_pMater[static_cast<size_t>(j)];
    // Comparing around this one input step separates the player's drag from a position ShowConfig
    // set, which happens outside it.
    const int before = m.GetValue();
    if (open)
      m.UpdateInput(in.x, in.y, in.held);
    else
      m.UpdateInput(kNoInput, kNoInput, false);
    m.Update();
    moved[static_cast<size_t>(j)] = m.GetValue() != before;
    if (open && m.IsHover(in.x, in.y)) {
      hovered = true;
      m_pHints->Show(100 + j);
    }
  }
  return hovered;
}

bool CExecuteConfigScene::_ActOnButtons(const std::function<void()>& startExit) {
  // In the order 8, 9, 10, 0 to 7, 11 to 30, 40 to 59.
  CGameFrameWithScript* frame = GetMediator();
  GameLibrary::CConfigData& config = *frame->GetConfigData();
  auto down = [&](int i) { return m_pButton[static_cast<size_t>(i)]->IsPushDown(); };
  bool changed = false;
  if (down(8)) {
    config.SetDefaults();
    changed = true;
  }
  // Puts back whole stores, not just the settings with a control here. It applies them itself
  // because changed may stay false, and does so before leaving.
  if (down(9)) {
    config.m_Setting = m_SavedConfig.settings;
    config.m_GlobalData = m_SavedConfig.globalData;
    config.m_CgFlag = m_SavedConfig.cgFlags;
    config.m_PlayViewFlag = m_SavedConfig.playViewFlags;
    config.m_SoundFlag = m_SavedConfig.soundFlags;
    config.m_GlobalString = m_SavedConfig.globalStrings;
    frame->ApplyConfig();
    _Leave();
  }
  // Nothing is left to store: the changes went into the settings as they were made.
  if (down(10)) _Leave();
  ActOnMenuSideButtons(frame, down, *m_pMessageBox, startExit);
  for (int i = 11; i <= 30; ++i)
    if (down(i)) {
      // Button 27 takes entry 16, which writes 2 to setting 11. The other buttons of the group are
      // released by ShowConfig once the change is applied.
      config.SetSetting(kChoices[i - 11].setting, kChoices[i - 11].value);
      changed = true;
    }
  for (int k = 0; k < kVoiceButtons; ++k) {
    CGameScript_ButtonSpriteTask& b = *m_pButton[static_cast<size_t>(kVoiceButton + k)];
    // A toggle reports its second click as a release, so both directions are tested: down writes
    // 100, up writes 0.
    if (b.IsPushDown()) config.SetSetting(kVoiceSetting + k, 100), changed = true;
    if (b.IsPushUp()) config.SetSetting(kVoiceSetting + k, 0), changed = true;
  }
  return changed;
}

bool CExecuteConfigScene::_WriteMovedSliders(const std::array<bool, kMaters>& moved) {
  // Only a slider the player moved writes its setting: a slider whose maximum does not divide its scale
  // would otherwise round the setting away the moment the screen opens.
  GameLibrary::CConfigData& config = *GetMediator()->GetConfigData();
  bool changed = false;
  for (int j = 0; j < kUsedMaters; ++j) {
    if (!moved[static_cast<size_t>(j)]) continue;
    const CConfigMater& m = *m_pMater[static_cast<size_t>(j)];
    // The reverse of the conversion in ShowConfig, again in 64 bits: position 16 of a maximum of
    // 50 gives 32 on a scale of 100.
    const int value = static_cast<int>(static_cast<int64_t>(m.GetValue()) * Scale(j) / m.GetMax());
    // Several positions can mean one value: with a maximum of 200, positions 50 and 51 both give
    // 25. Such a move changes nothing and does not cause an apply.
    if (value != config.GetSetting(kMaterKeys[j].setting)) {
      config.SetSetting(kMaterKeys[j].setting, value);
      changed = true;
    }
  }
  return changed;
}

// Later items cover earlier ones, so the box lies over the controls and hints, and the closing
// fade over everything.
void CExecuteConfigScene::Draw() {
  CGameFrameWithScript* frame = GetMediator();
  GameLibrary::CConfigData& config = *frame->GetConfigData();
  for (auto& o : m_Objects) o->Draw();
  for (auto& b : m_pButton) b->Draw();
  for (auto& m : m_pMater) m->Draw();
  for (const NumberGlyph& g : NumberGlyphs()) m_pNumber[static_cast<size_t>(g.display)]->DrawGlyph(g.glyph, g.x, g.y, 255);
  // Setting 13 hides the hints at drawing time only; Update keeps tracking them, so switching it
  // on shows the current one at once.
  if (config.GetSetting(kTutorialSetting) != 0) m_pHints->Draw();
  m_pMessageBox->Draw();
  m_Exit.Draw(frame);
}

void CExecuteConfigScene::Restore() {
  m_pMessageBox->Restore();
  for (auto& o : m_Objects) o->Restore();
  for (auto& b : m_pButton) b->Restore();
  for (auto& m : m_pMater) m->Restore();
  m_pHints->Restore();
}

void CExecuteConfigScene::Suspend() {
  m_pMessageBox->Suspend();
  for (auto& o : m_Objects) o->Suspend();
  for (auto& b : m_pButton) b->Suspend();
  for (auto& m : m_pMater) m->Suspend();
  m_pHints->Suspend();
}

void CExecuteConfigScene::Resume() {
  m_pMessageBox->Resume();
  for (auto& o : m_Objects) o->Resume();
  for (auto& b : m_pButton) b->Resume();
  for (auto& m : m_pMater) m->Resume();
  m_pHints->Resume();
}

// Releases what Initialize made. Update and Draw use the box and the hints without a null check,
// so neither may run after this; ShowConfig still may, because it returns when the button vector
// is empty.
void CExecuteConfigScene::Finalize() {
  m_pMessageBox.reset();
  m_Objects.clear();
  m_pButton.clear();
  m_pMater.clear();
  m_pNumber.clear();
  m_pHints.reset();
  GetMediator()->RemoveConfigObserver(this);
}

}  // namespace VuskGameSDK4th::GameFrameWithScript

/*
 * Runs the settings screen: it builds two button groups from tables, turns pushes and gauge drags
 * into config settings, and shows the settings on the buttons. A button's index is its key
 * throughout, picking its place, its action and the setting it shows. Update gathers the input and
 * Step handles it in a fixed order: question window, button groups, menu buttons, setting buttons,
 * gauges. Changes go straight into the shared config data, so the settings saved in Initialize are
 * what Cancel puts back. Once m_bLeaving is set, Step does nothing more.
 */
#include "game/config_scene.h"

#include <algorithm>

#include "base/auxiliary/debug_print.h"
#include "game/app.h"
#include "game/game_picture.h"
#include "game/scene_ids.h"

using VuskGameSDK4th::GameBase::CButtonEx;
using VuskGameSDK4th::GameBase::CZoomMotionTexture;
using VuskGameSDK4th::Base::Graphics::Graphics3D::CTextureMulti;
using VuskGameSDK4th::Base::Graphics::Graphics3D::FRect;
using VuskGameSDK4th::GameLibrary::CConfigData;

namespace {

// Far from every button, even the menu button placed off the screen at -664, -524, so a group
// given this position finds nothing under the cursor.
constexpr int kNowhere = -9999;
constexpr DWORD kWhite = 0xFFFFFFFF;
constexpr int kHelpFrames = 15;
constexpr int kTalkBgmGroup = 0;
constexpr int kTalkBgmChannelsWatched = 10;

// Settings this screen edits.
enum Setting : int {
  // The values index the config's settings. The voice types take 100 upwards, one for each button
  // from 19: button 21 edits setting 102.
  kDisplay = 0, kEffects = 1, kWaits = 2, kMessageSpeed = 4, kAutoSpeed = 5, kBrightness = 6, kSkip = 7,
  kBgm = 8, kSe = 9, kVoice = 10, kRightClick = 11, kWaitSpeed = 12, kTutorial = 13, kConfirm = 14,
  kVoiceTypeBase = 100,
};

// The side column's sheet and the lower three buttons' sheet; sizes the layout is drawn for, used only by
// the stand-ins of missing pictures.
constexpr int kMenuColumns = 9, kLowerColumns = 3, kRows = 5;
constexpr int kMenuCellW = 120, kMenuCellH = 28;
constexpr int kMenuHelpW = 100, kMenuHelpH = 94;
constexpr int kSwitchColumns = 27, kSwitchCellW = 72, kSwitchCellH = 18;
constexpr int kStepCellW = 16, kStepCellH = 16;
constexpr int kSettingHelpW = 94, kSettingHelpH = 100;

struct MenuPlace {
  int x, y;
  int helpLeft;  // in the help picture; 100 wide, 94 high
  int helpX, helpY;
};
// Buttons 0 to 8 from the side sheet's columns 0 to 8, then 9 to 11 from the lower sheet's 0 to 2.
constexpr MenuPlace kMenuPlaces[CConfigScene::kMenuButtons] = {
    {664, 26, 0, 576, 8},    {664, 56, 100, 576, 38},   {664, 86, 200, 576, 67},  {664, 116, 300, 576, 96},
    {664, 146, 400, 576, 124}, {664, 176, 500, 576, 153}, {664, 236, 700, 576, 212}, {-664, -524, 800, 576, 505},
    {664, 206, 600, 576, 182}, {664, 464, 0, 576, 444},   {664, 494, 100, 576, 474}, {664, 524, 200, 576, 504},
};

constexpr POINT kSettingHelpPlaces[CConfigScene::kHelps] = {
    {64, 8},   {64, 40},  {64, 72},  {64, 100},  {64, 128},  {64, 176},  {64, 208},  {64, 272},
    {64, 328}, {64, 376}, {352, 8},  {352, 40},  {352, 152}, {352, 200}, {352, 256}, {352, 312},
};

enum Sheet { kSwitch, kPreview, kStep };
struct SettingPlace {
  Sheet sheet;
  int column;
  int x, y;
};
constexpr SettingPlace kSettingPlaces[CConfigScene::kSettingButtons] = {
    {kSwitch, 0, 177, 97},   {kSwitch, 1, 254, 97},   {kSwitch, 2, 177, 127},  {kSwitch, 3, 254, 127},
    {kSwitch, 4, 177, 157},  {kSwitch, 5, 254, 157},  {kSwitch, 4, 177, 187},  {kSwitch, 5, 254, 187},
    {kSwitch, 4, 177, 266},  {kSwitch, 5, 254, 266},  {kSwitch, 4, 177, 296},  {kSwitch, 5, 254, 296},
    {kSwitch, 6, 455, 97},   {kSwitch, 8, 532, 97},   {kSwitch, 7, 455, 129},  {kSwitch, 9, 532, 129},
    {kSwitch, 10, 378, 147}, {kSwitch, 11, 455, 147}, {kSwitch, 12, 532, 147},
    // 19 to 32: the voice types 0 to 13 (button 30 is not made).
    {kSwitch, 13, 455, 404}, {kSwitch, 14, 532, 404}, {kSwitch, 15, 378, 428}, {kSwitch, 16, 455, 428},
    {kSwitch, 17, 532, 428}, {kSwitch, 18, 378, 452}, {kSwitch, 19, 455, 452}, {kSwitch, 20, 532, 452},
    {kSwitch, 21, 378, 476}, {kSwitch, 22, 455, 476}, {kSwitch, 23, 532, 476}, {kSwitch, 24, 0, 0},
    {kSwitch, 25, 455, 500}, {kSwitch, 26, 532, 500},
    {kPreview, 0, 435, 242}, {kPreview, 0, 435, 293}, {kPreview, 0, 435, 346},
    {kStep, 0, 84, 243},     {kStep, 1, 306, 243},    {kStep, 0, 84, 387},     {kStep, 1, 306, 387},
    {kStep, 0, 84, 439},     {kStep, 1, 306, 439},    {kStep, 0, 84, 493},     {kStep, 1, 306, 493},
    {kStep, 0, 366, 267},    {kStep, 1, 588, 267},    {kStep, 0, 366, 320},    {kStep, 1, 588, 320},
    {kStep, 0, 366, 370},    {kStep, 1, 588, 370},
};
// Kept in kSettingPlaces so that the later indexes stay in step, but never created, placed or
// added to the group.
constexpr int kUnmadeButton = 30;
constexpr int kFirstVoiceType = 19, kLastVoiceType = 32;
constexpr int kFirstStep = 36;

// What a pushed switch sets: the setting and its value.
struct SwitchAction {
  int setting;
  int value;
};
// Indexed by the buttons 0 to 18. Buttons 1 and 3 both store display 32: ShowConfig holds 1 down
// for any value but 0 and 3 for 32, so either push shows both down.
constexpr SwitchAction kSwitchActions[19] = {
    {kDisplay, 0},     {kDisplay, 32},    {kDisplay, 16},   {kDisplay, 32},    {kEffects, 1},
    {kEffects, 0},     {kWaits, 1},       {kWaits, 0},      {kTutorial, 1},    {kTutorial, 0},
    {kConfirm, 1},     {kConfirm, 0},     {kSkip, 1},       {kSkip, 0},        {kRightClick, 0},
    {kRightClick, 2},  {kRightClick, 3},  {kRightClick, 4}, {kRightClick, 1},
};
// The minus and plus buttons 36 to 49, in pairs: the setting each pair steps.
constexpr int kStepSettings[7] = {kBrightness, kMessageSpeed, kAutoSpeed, kWaitSpeed, kBgm, kSe, kVoice};

// The voice row has -1 for its overlay and knob, which makes Draw leave out its bar as well. The
// maximum must agree with the limits in PushDownAction: 200 for the wait speed, 100 for the
// others.
const std::array<CConfigScene::Gauge, CConfigScene::kGauges> kGaugeTable = {{
    {kBrightness, 100, 104, 242, 99, 242, 91, 242, 104, 248, 109, 4},
    {kMessageSpeed, 100, 104, 386, 99, 386, 91, 386, 104, 393, 109, 7},
    {kAutoSpeed, 100, 104, 438, 99, 438, 91, 438, 104, 446, 109, 8},
    {kWaitSpeed, 200, 104, 491, 99, 491, 91, 491, 104, 499, 109, 9},
    {kBgm, 100, 387, 267, 382, 267, 374, 267, 382, 272, 387, 12},
    {kSe, 100, 387, 317, 382, 317, 374, 317, 382, 325, 387, 13},
    {kVoice, 100, 387, 369, -1, -1, -1, -1, 382, 377, 387, 14},
}};

// The numbers drawn over the gauges: the setting, and where its hundreds, tens and ones go.
struct NumberPlace {
  int setting;
  int xs[3];
  int y;
};
constexpr NumberPlace kNumbers[5] = {
    {kBrightness, {252, 268, 284}, 226}, {kMessageSpeed, {250, 268, 286}, 365}, {kAutoSpeed, {250, 268, 286}, 418},
    {kBgm, {526, 544, 562}, 244},        {kSe, {526, 544, 562}, 297},
};
// Cells 0 to 9 are the digits themselves, so DrawNumber can use a digit as its column; the times
// sign and the decimal point follow.
constexpr int kDigitCells = 12, kTimesCell = 10, kPointCell = 11;

const char* const kBgmPreviewFile = "bgm\\bgm_009.ogg";
const char* const kSePreviewFile = "se\\se_696a.ogg";
const char* const kVoicePreviewFile = "voice\\rip1_0145.ogg";

bool Inside(const RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

}  // namespace

const std::array<CConfigScene::Gauge, CConfigScene::kGauges>& CConfigScene::Gauges() { return kGaugeTable; }

CConfigScene::CConfigScene() = default;

// Takes the screen off the config data's observers before it goes, but only if Initialize got as
// far as adding it and the app still exists.
CConfigScene::~CConfigScene() {
  if (m_bObserving && App()) App()->GetConfigData().RemoveObserver(this);
  m_pCheckWindow.reset();
}

int CConfigScene::Setting(int index) const { return App()->GetConfigData().GetSetting(index); }
void CConfigScene::SetSetting(int index, int value) { App()->GetConfigData().SetSetting(index, value); }

// Without a picture the texture and source rectangle stay unset, but position and timing are still
// filled in, so such a help goes through the same calls as the others.
void CConfigScene::SetHelp(CZoomMotionTexture& help, CTextureMulti* picture, RECT source, int x, int y) {
  if (picture) {
    help.SetTexture(picture);
    help.SetSourceRect(source);
  }
  help.SetPos(x, y);
  help.SetAlpha(255);
  help.SetFrameCount(kHelpFrames);
}

// Builds both groups before ShowConfig, which pushes their buttons, and joins the observers after
// that, because OnUpdateConfig calls ShowConfig too.
void CConfigScene::Initialize() {
  CApp* app = App();
  m_pCheckWindow = std::make_unique<CAdvCheckWindow>(app);
  m_MenuGroup.SetMediator(app);
  m_SettingsGroup.SetMediator(app);
  LoadGamePicture(m_Background, "obj\\c_000_088.bmp", 800, 600);
  MakeMenuGroup();
  MakeSettingsGroup();
  LoadGamePicture(m_LabelPicture, "obj\\c_000_098.bmp", 10 * 16, 16);
  m_Label.Create(&m_LabelPicture, 10, 1);
  LoadGamePicture(m_DigitsPicture, "obj\\c_000_097.bmp", kDigitCells * 16, 18);
  m_Digits.Create(&m_DigitsPicture, kDigitCells, 1);
  LoadGamePicture(m_Overlay, "obj\\c_000_094.bmp", 206, 16);
  LoadGamePicture(m_Bar, "obj\\c_000_095.bmp", 200, 16);
  LoadGamePicture(m_Knob, "obj\\c_000_096.bmp", 26, 16);

  m_SavedSettings = app->GetConfigData().m_Setting;
  ShowConfig();
  app->GetConfigData().AddObserver(this);
  m_bObserving = true;
  // Music can come from the app's BGM player or from the talk manager's first ten slots. The
  // preview button disabled below is not touched by ShowConfig, so later refreshes leave it
  // disabled.
  bool music = app->GetBgm().IsPlay();
  for (int slot = 0; slot < kTalkBgmChannelsWatched && !music; ++slot)
    music = app->GetTalkManager()->IsSoundPlaying(kTalkBgmGroup, slot);
  // With music playing, a second tune over it would only confuse the choice of its volume.
  if (music) m_SettingButtons[kBgmPreview].Disable();
}

void CConfigScene::MakeMenuGroup() {
  LoadGamePicture(m_MenuSheet, "obj\\c_000_004.bmp", kMenuColumns * kMenuCellW, kRows * kMenuCellH);
  LoadGamePicture(m_MenuHelpPicture, "obj\\c_000_006.bmp", 9 * kMenuHelpW, kMenuHelpH);
  LoadGamePicture(m_LowerSheet, "obj\\c_000_089.bmp", kLowerColumns * kMenuCellW, kRows * kMenuCellH);
  LoadGamePicture(m_LowerHelpPicture, "obj\\c_000_090.bmp", 3 * kMenuHelpW, kMenuHelpH);
  for (int i = 0; i < kMenuButtons; ++i) {
    const MenuPlace& place = kMenuPlaces[i];
    // Buttons 9 to 11 count their column anew in the lower sheet: button 10 uses column 1.
    const bool lower = i >= kMenuDefaults;
    const int column = lower ? i - kMenuDefaults : i;
    CButtonEx& button = m_MenuButtons[static_cast<size_t>(i)];
    button.Create(lower ? &m_LowerSheet : &m_MenuSheet, lower ? kLowerColumns : kMenuColumns, kRows, column, 0,
                  column, 1, column, 2, column, 3, column, 4);
    // Only the defaults button comes back up by itself. Quit and title stay down while their
    // question is open and are released by PushUpQuestionButtons.
    button.SetAutoPushUp(i == kMenuDefaults);
    button.SetEnableIntersectUp(true);
    button.SetEnableIntersectDown(false);
    button.SetPos(place.x, place.y);
    auto help = std::make_unique<CZoomMotionTexture>(12, true);
    SetHelp(*help, lower ? &m_LowerHelpPicture : &m_MenuHelpPicture,
            RECT{place.helpLeft, 0, place.helpLeft + kMenuHelpW, kMenuHelpH}, place.helpX, place.helpY);
    // The group gets a plain pointer; m_MenuHelps owns the help, and moving the unique_ptr leaves
    // the object at the same address.
    m_MenuGroup.AddButton(&button, help.get());
    m_MenuHelps.push_back(std::move(help));
  }
  // The pages of the side column that this screen does not lead to are disabled; its own is then held
  // down (a push enables a button again), so it shows pushed and, being pushed, takes no click.
  for (int i = 0; i <= 5; ++i) m_MenuButtons[static_cast<size_t>(i)].Disable();
  m_MenuButtons[5].PushDown();
  m_MenuGroup.m_State = CButtonManager::kShown;
}

// Makes the helps first, since the buttons are joined to them on entering the group. Helps 4, 7,
// 8, 9, 12, 13 and 14 go to no button: they belong to the gauges, and Step and UpdateGauges run
// them.
void CConfigScene::MakeSettingsGroup() {
  LoadGamePicture(m_SwitchSheet, "obj\\c_000_091.bmp", kSwitchColumns * kSwitchCellW, kRows * kSwitchCellH);
  LoadGamePicture(m_SpareSheet, "obj\\c_000_102.bmp", 64, 64);
  LoadGamePicture(m_PreviewSheet, "obj\\c_000_092.bmp", kSwitchCellW, kRows * kSwitchCellH);
  LoadGamePicture(m_StepSheet, "obj\\c_000_093.bmp", 2 * kStepCellW, kRows * kStepCellH);
  LoadGamePicture(m_SettingHelpPicture, "obj\\c_000_099.bmp", 14 * kSettingHelpW, kSettingHelpH);
  for (int k = 0; k < kHelps; ++k) {
    auto help = std::make_unique<CZoomMotionTexture>(10, true);
    // Helps 14 and 15 (the voice volume and the voice types) have no picture.
    SetHelp(*help, k < 14 ? &m_SettingHelpPicture : nullptr,
            RECT{kSettingHelpW * k, 0, kSettingHelpW * k + kSettingHelpW, kSettingHelpH}, kSettingHelpPlaces[k].x,
            kSettingHelpPlaces[k].y);
    m_SettingHelps.push_back(std::move(help));
  }
  for (int i = 0; i < kSettingButtons; ++i) {
    if (i == kUnmadeButton) continue;
    const SettingPlace& place = kSettingPlaces[i];
    CButtonEx& button = m_SettingButtons[static_cast<size_t>(i)];
    switch (place.sheet) {
      case kSwitch: button.Create(&m_SwitchSheet, kSwitchColumns, kRows, place.column, 0, place.column, 1,
                                  place.column, 2, place.column, 3, place.column, 4); break;
      case kPreview: button.Create(&m_PreviewSheet, 1, kRows, 0, 0, 0, 1, 0, 2, 0, 3, 0, 4); break;
      case kStep: button.Create(&m_StepSheet, 2, kRows, place.column, 0, place.column, 1, place.column, 2,
                                place.column, 3, place.column, 4); break;
    }
    const bool step = i >= kFirstStep;
    const bool preview = i >= kBgmPreview && i <= kVoicePreview;
    const bool voiceType = i >= kFirstVoiceType && i <= kLastVoiceType;
    // The step buttons come up again by themselves. The voice types and previews stay down until
    // released, and ReleaseAction then undoes what their push did.
    button.SetAutoPushUp(step);
    button.SetEnableIntersectUp(!voiceType);
    button.SetEnableIntersectDown(voiceType || preview);
    button.SetPos(place.x, place.y);
  }
  // The switches in pairs with their help pictures, then the ones without.
  auto add = [this](int first, int last, int help) {
    for (int i = first; i <= last; ++i)
      if (i != kUnmadeButton)
        m_SettingsGroup.AddButton(&m_SettingButtons[static_cast<size_t>(i)],
                                  help < 0 ? nullptr : m_SettingHelps[static_cast<size_t>(help)].get());
  };
  add(0, 1, 0);
  add(2, 3, 1);
  add(4, 5, 2);
  add(6, 7, 3);
  add(8, 9, 5);
  add(10, 11, 6);
  add(12, 13, 10);
  add(14, 18, 11);
  add(19, 32, 15);
  add(33, 49, -1);
  m_SettingsGroup.m_State = CButtonManager::kShown;
  // Shown but not usable on this screen: the voice preview and the voice volume.
  for (int i : {static_cast<int>(kVoicePreview), 48, 49}) m_SettingButtons[static_cast<size_t>(i)].Disable();
}

// Sets the switches from the config, so the one that lost its place to another comes up without
// code of its own. It changes buttons and no setting, which lets OnUpdateConfig call it.
void CConfigScene::ShowConfig() {
  auto set = [this](int button, bool down) {
    CButtonEx& b = m_SettingButtons[static_cast<size_t>(button)];
    if (down)
      b.PushDown();
    else
      b.PushUp();
  };
  const int display = Setting(kDisplay);
  set(0, display == 0);
  set(1, display != 0);
  set(2, display == 16);
  set(3, display == 32);
  // Each row names the button for on; the next index is off. With kSkip at 0, button 12 goes up
  // and 13 down.
  const int pairs[][2] = {{4, kEffects}, {6, kWaits}, {8, kTutorial}, {10, kConfirm}, {12, kSkip}};
  for (const auto& pair : pairs) {
    const bool on = Setting(pair[1]) != 0;
    set(pair[0], on);
    set(pair[0] + 1, !on);
  }
  const int rightClick = Setting(kRightClick);
  // The inverse of the right-click rows in kSwitchActions; a change to one must be made in the
  // other.
  const int rightClickButtons[5] = {14, 18, 15, 16, 17};  // for the values 0 to 4
  for (int value = 0; value < 5; ++value) set(rightClickButtons[value], rightClick == value);
  for (int i = kFirstVoiceType; i < kUnmadeButton; ++i) set(i, Setting(kVoiceTypeBase + i - kFirstVoiceType) != 0);
  // What these switches show cannot be changed here: the voice types, and the right-click calls of the save
  // and load pages.
  for (int i = kFirstVoiceType; i <= kLastVoiceType; ++i) m_SettingButtons[static_cast<size_t>(i)].Disable();
  m_SettingButtons[16].Disable();
  m_SettingButtons[17].Disable();
}

// Keeps the previews at the configured volume. The sound takes ten times the setting, so 70
// becomes 700.
void CConfigScene::OnUpdateConfig(CConfigData& config) {
  m_Previews[0].SetVolumeLevel(config.GetSetting(kBgm) * 10);
  m_Previews[1].SetVolumeLevel(config.GetSetting(kSe) * 10);
  m_Previews[2].SetVolumeLevel(config.GetSetting(kVoice) * 10);
  ShowConfig();
}

// A file that does not open is only reported and nothing is played. The volume is set before Play,
// so the sound does not start at another level.
void CConfigScene::PlayPreview(int i, const char* file, int setting) {
  VuskGameSDK4th::Base::Sound::CSoundEx& sound = m_Previews[static_cast<size_t>(i)];
  if (!sound.Open(file)) {
    VuskGameSDK4th::Base::Auxiliary::DebugPrint("CConfigScene 試聴の %s を開けません", file);
    return;
  }
  sound.SetVolumeLevel(Setting(setting) * 10);
  sound.Play(true, 0.0);
}
void CConfigScene::PlayBgmPreview() { PlayPreview(0, kBgmPreviewFile, kBgm); }
void CConfigScene::PlaySePreview() { PlayPreview(1, kSePreviewFile, kSe); }
void CConfigScene::PlayVoicePreview() { PlayPreview(2, kVoicePreviewFile, kVoice); }
void CConfigScene::StopBgmPreview() { m_Previews[0].Stop(); m_Previews[0].Close(); }
void CConfigScene::StopSePreview() { m_Previews[1].Stop(); m_Previews[1].Close(); }
void CConfigScene::StopVoicePreview() { m_Previews[2].Stop(); m_Previews[2].Close(); }

void CConfigScene::StopPreviews() {
  StopBgmPreview();
  StopSePreview();
  StopVoicePreview();
}

// Leaves the settings as they stand; a caller that wants the old ones back must restore them
// first, as MenuAction does.
void CConfigScene::Leave() {
  CApp* app = App();
  auto* control = app->GetSceneControl();
  StopPreviews();
  m_bLeaving = true;
  if (!control->GetStack().empty()) {
    app->ReturnScene();
  } else {
    // Entered with nothing below to return to: the title is the way back.
    control->ChangeScene(SceneId::kJumpToTitle);
    control->StartTransition(SceneTrans::kFade, SceneTrans::kMenuFrames);
  }
}

// Quit and title do not come up by themselves, so both ways of dismissing a question, No and the
// right click, call this.
void CConfigScene::PushUpQuestionButtons() {
  for (int i : {kMenuQuit, kMenuHidden, kMenuTitle}) m_MenuButtons[static_cast<size_t>(i)].PushUp();
}

void CConfigScene::ApplyAndShow() {
  App()->ApplyConfig();
  ShowConfig();
}

// The width of bar that shows a setting, scaled to the gauge's maximum: with a bar 200 wide, 50 of
// 100 gives 100, and 150 of 200 gives 150. It multiplies first, as integer division would
// otherwise turn any value below the maximum into 0.
int CConfigScene::GetFill(int i) const {
  const Gauge& g = kGaugeTable[static_cast<size_t>(i)];
  const int width = m_Bar.GetSize().cx;
  return Setting(g.setting) * width / g.max;
}

RECT CConfigScene::GetGaugeRect(int i) const {
  const Gauge& g = kGaugeTable[static_cast<size_t>(i)];
  const SIZE size = m_Overlay.GetSize();
  return RECT{g.hitX, g.hitY, g.hitX + size.cx, g.hitY + size.cy};
}

// Centres the knob on the end of the fill: with a fill of 100 and a knob 26 wide, the left edge is
// knobHitX + 87.
RECT CConfigScene::GetKnobRect(int i) const {
  const Gauge& g = kGaugeTable[static_cast<size_t>(i)];
  const SIZE size = m_Knob.GetSize();
  const int left = GetFill(i) - size.cx / 2 + g.knobHitX;
  return RECT{left, g.hitY, left + size.cx, g.hitY + size.cy};
}

// Takes no input while a scene change is running. The rest is in Step, which sees the mouse and
// keys only through the Input it is given.
void CConfigScene::Update() {
  CApp* app = App();
  if (app->GetSceneControl()->IsBusy()) return;
  auto& keys = app->GetVirtualKey();
  Input input;
  app->GetMouse().GetPos(input.x, input.y);
  input.click = keys.IsPressed(CApp::kKeyDecide);
  input.down = keys.IsDown(CApp::kKeyDecide);
  input.cancel = keys.IsPressed(CApp::kKeyCancel);
  Step(input);
}

// Handles one frame. The window is updated first, because its state decides whether the groups see
// the real cursor and whether a cancel leaves the screen or dismisses the question.
void CConfigScene::Step(const Input& in) {
  CApp* app = App();
  if (m_bLeaving) return;
  CAdvCheckWindow& window = *m_pCheckWindow;
  window.UpdateInput(in.click, in.x, in.y);
  window.Update();
  const bool closed = window.GetState() == CAdvCheckWindow::kClosed;
  if (closed) {
    m_MenuGroup.UpdateInput(in.click, in.x, in.y);
    m_SettingsGroup.UpdateInput(in.click, in.x, in.y);
  } else {
    // The groups are still updated while the question is up, but with no click and no cursor.
    m_MenuGroup.UpdateInput(false, kNowhere, kNowhere);
    m_SettingsGroup.UpdateInput(false, kNowhere, kNowhere);
  }
  m_MenuGroup.Update();
  m_SettingsGroup.Update();
  // With no question open the right click leaves at once and keeps the changes, as OK does.
  if (in.cancel && closed) {
    app->PlayCancelSound();
    Leave();
    return;
  }
  // The gauge helps are in no group, so they are updated here, ahead of the returns below, to keep
  // moving while a question is shown.
  for (const Gauge& g : kGaugeTable) m_SettingHelps[static_cast<size_t>(g.help)]->Update();

  // A question that is fully shown takes over the frame: every path in this block returns before
  // the menu, the settings and the gauges.
  if (window.GetState() == CAdvCheckWindow::kShown) {
    if (in.cancel) {
      app->PlayCancelSound();
      window.Close();
      PushUpQuestionButtons();
      return;
    }
    switch (window.GetAnswer()) {
      case CAdvCheckWindow::kYes:
        // Yes does not go through Leave, so the previews and the flag are dealt with here.
        StopPreviews();
        m_bLeaving = true;
        LeaveAsConfirmed(app, window);
        return;
      case CAdvCheckWindow::kNo:
        window.Close();
        PushUpQuestionButtons();
        return;
      default:
        return;
    }
  }

  // Stops as soon as an action leaves, so that one frame cannot leave twice.
  for (int i = 0; i < kMenuButtons && !m_bLeaving; ++i) {
    CButtonEx& button = m_MenuButtons[static_cast<size_t>(i)];
    if (button.IsIntersectMouseFirst()) app->PlayHoverSound();
    if (button.IsPushDown()) {
      app->PlayClickSound();
      MenuAction(i);
    }
  }
  if (m_bLeaving) return;

  // Set by a button under the cursor or just pushed; UpdateGauges then ignores the click. The two
  // can overlap: the brightness plus button starts at x 306, while its gauge runs from 104 to 310
  // with an overlay 206 wide.
  bool settingUnderCursor = false;
  for (int i = 0; i < kSettingButtons; ++i) {
    CButtonEx& button = m_SettingButtons[static_cast<size_t>(i)];
    if (!button.IsValid()) continue;
    if (button.IsIntersectMouse()) settingUnderCursor = true;
    if (button.IsIntersectMouseFirst()) app->PlayHoverSound();
    if (button.IsPushDown()) {
      app->PlayClickSound();
      settingUnderCursor = true;
      PushDownAction(i);
      ApplyAndShow();
    } else if (button.IsPushUp()) {
      // The step buttons, 36 and up, come up by themselves, so their release makes no sound.
      if (i < kVoicePreview) app->PlayCancelSound();
      ReleaseAction(i);
      ApplyAndShow();
    }
  }
  // Checked before UpdateGauges, so the frame of the release no longer moves the gauge.
  if (!in.down) m_bDrag = false;
  // While the question opens or closes nothing behind it takes a press.
  UpdateGauges(window.GetState() == CAdvCheckWindow::kClosed ? in : Input{in.x, in.y, false, in.down, false},
               settingUnderCursor);
}

void CConfigScene::MenuAction(int button) {
  CApp* app = App();
  switch (button) {
    case kMenuQuit:
      m_pCheckWindow->Open(CAdvCheckWindow::kQuitGame);
      break;
    case kMenuTitle:
      m_pCheckWindow->Open(CAdvCheckWindow::kBackToTitle);
      break;
    case kMenuDefaults:
      app->GetConfigData().SetDefaults();
      ApplyAndShow();
      break;
    case kMenuHidden:
    case kMenuCancel:
      // Writes the settings directly and not through SetSetting, so the buttons and the app are
      // brought into line by the two calls below.
      app->GetConfigData().m_Setting = m_SavedSettings;
      ShowConfig();
      app->ApplyConfig();
      Leave();
      break;
    case kMenuOk:
      Leave();
      break;
    default:
      break;
  }
}

// Changes the config or starts a preview for a button just pushed; Step applies and shows the
// result afterwards.
void CConfigScene::PushDownAction(int button) {
  if (button < kFirstVoiceType) {
    SetSetting(kSwitchActions[button].setting, kSwitchActions[button].value);
  } else if (button <= kLastVoiceType) {
    SetSetting(kVoiceTypeBase + button - kFirstVoiceType, 100);
  } else if (button == kBgmPreview) {
    PlayBgmPreview();
  } else if (button == kSePreview) {
    PlaySePreview();
  } else if (button == kVoicePreview) {
    PlayVoicePreview();
  } else {
    // Button 41 is 5 past the first step: 5 / 2 = 2 picks the auto speed, and the odd remainder
    // makes it plus.
    const int pair = (button - kFirstStep) / 2;
    const int setting = kStepSettings[pair];
    const int max = setting == kWaitSpeed ? 200 : 100;
    const bool plus = (button - kFirstStep) % 2 == 1;
    SetSetting(setting, std::clamp(Setting(setting) + (plus ? 1 : -1), 0, max));
  }
}

// Switches below 19 do nothing on release, because the push of their partner stores the new value.
void CConfigScene::ReleaseAction(int button) {
  if (button >= kFirstVoiceType && button <= kLastVoiceType)
    SetSetting(kVoiceTypeBase + button - kFirstVoiceType, 0);
  else if (button == kBgmPreview)
    StopBgmPreview();
  else if (button == kSePreview)
    StopSePreview();
  else if (button == kVoicePreview)
    StopVoicePreview();
}

// A press on the knob starts a drag, one beside it moves the value by 10, and a running drag
// follows the cursor even outside the gauge.
void CConfigScene::UpdateGauges(const Input& in, bool settingUnderCursor) {
  CApp* app = App();
  const int barWidth = m_Bar.GetSize().cx;
  for (int i = 0; i < kGauges; ++i) {
    const Gauge& g = kGaugeTable[static_cast<size_t>(i)];
    const RECT area = GetGaugeRect(i);
    CZoomMotionTexture& help = *m_SettingHelps[static_cast<size_t>(g.help)];
    // The help starts in only when hidden and out only when not already going out, so a resting
    // cursor does not restart the motion each frame.
    if (Inside(area, in.x, in.y)) {
      if (!help.IsVisible()) help.StartIn();
    } else if (help.IsVisible() && !help.IsOut()) {
      help.StartOut();
    }
    // Without its bar a gauge has no scale to press or drag on.
    if (barWidth <= 0 || !in.click || settingUnderCursor || m_bDrag) continue;
    const RECT knob = GetKnobRect(i);
    if (Inside(knob, in.x, in.y)) {
      m_bDrag = true;
      m_DragGauge = i;
    } else if (Inside(area, in.x, in.y)) {
      // The knob has been ruled out, so its left edge is enough to tell the sides. A press to the
      // right at 95 gives 105, clamped to 100.
      SetSetting(g.setting, std::clamp(Setting(g.setting) + (in.x > knob.left ? 10 : -10), 0, g.max));
      ApplyAndShow();
    }
  }
  // Turns the distance from barX into a value: 60 pixels along a bar 200 wide is 30 of 100, or 60
  // of 200. Past either end the clamp holds it at 0 or the maximum.
  if (m_bDrag && barWidth > 0) {
    const Gauge& g = kGaugeTable[static_cast<size_t>(m_DragGauge)];
    SetSetting(g.setting, std::clamp((in.x - g.barX) * g.max / barWidth, 0, g.max));
    app->ApplyConfig();
  }
}

// Leaves out leading zeros: 7 draws only the ones, 45 the tens and ones, 100 all three. Each digit
// keeps its place, so numbers line up on the right.
void CConfigScene::DrawNumber(int value, const int (&xs)[3], int y) {
  const float fy = static_cast<float>(y);
  if (value > 99) m_Digits.Draw(value / 100 % 10, 0, static_cast<float>(xs[0]), fy, kWhite);
  if (value > 9) m_Digits.Draw(value / 10 % 10, 0, static_cast<float>(xs[1]), fy, kWhite);
  m_Digits.Draw(value % 10, 0, static_cast<float>(xs[2]), fy, kWhite);
}

// Draws in layers: fills under overlays, knobs on those, then numbers, buttons and helps, with the
// question window last, over everything.
void CConfigScene::Draw() {
  m_Background.Draw(0.0f, 0.0f, kWhite);
  m_Label.Draw(0, 0, 148.0f, 544.0f, kWhite);
  m_Label.Draw(5, 0, 184.0f, 544.0f, kWhite);
  m_Label.Draw(2, 0, 200.0f, 544.0f, kWhite);
  const SIZE bar = m_Bar.GetSize();
  for (int i = 0; i < kGauges; ++i) {
    const Gauge& g = kGaugeTable[static_cast<size_t>(i)];
    if (g.overlayX < 0) continue;
    const int fill = GetFill(i);
    if (fill > 0)
      m_Bar.Draw(static_cast<float>(g.barX), static_cast<float>(g.barY),
                 FRect{0.0f, 0.0f, static_cast<float>(fill), static_cast<float>(bar.cy)}, kWhite);
  }
  for (const Gauge& g : kGaugeTable)
    if (g.overlayX >= 0) m_Overlay.Draw(static_cast<float>(g.overlayX), static_cast<float>(g.overlayY), kWhite);
  for (int i = 0; i < kGauges; ++i) {
    const Gauge& g = kGaugeTable[static_cast<size_t>(i)];
    if (g.knobX >= 0) m_Knob.Draw(static_cast<float>(g.knobX + GetFill(i)), static_cast<float>(g.knobY), kWhite);
  }
  for (const NumberPlace& n : kNumbers) DrawNumber(Setting(n.setting), n.xs, n.y);
  // The wait speed shows as the time a wait takes: x2.00 at 0 down to x0.00 at 200.
  const int w = 200 - Setting(kWaitSpeed);
  // At setting 50, w is 150 and the cells read x1.50; unlike in DrawNumber, zeros are always
  // drawn.
  m_Digits.Draw(kTimesCell, 0, 232.0f, 471.0f, kWhite);
  m_Digits.Draw(w / 100 % 10, 0, 250.0f, 471.0f, kWhite);
  m_Digits.Draw(kPointCell, 0, 268.0f, 471.0f, kWhite);
  m_Digits.Draw(w / 10 % 10, 0, 286.0f, 471.0f, kWhite);
  m_Digits.Draw(w % 10, 0, 304.0f, 471.0f, kWhite);
  m_SettingsGroup.Draw();
  m_MenuGroup.Draw();
  // The tutorial switch hides the gauge helps only here; their motion goes on in Step.
  if (Setting(kTutorial) != 0)
    for (const Gauge& g : kGaugeTable) m_SettingHelps[static_cast<size_t>(g.help)]->Draw();
  m_pCheckWindow->Draw();
}

// The gauge helps are restored one by one because no group holds them. The window is checked since
// it does not exist before Initialize.
void CConfigScene::Restore() {
  if (m_pCheckWindow) m_pCheckWindow->Restore();
  m_MenuGroup.Restore();
  m_SettingsGroup.Restore();
  for (const Gauge& g : kGaugeTable) m_SettingHelps[static_cast<size_t>(g.help)]->Restore();
}

void CConfigScene::Suspend() {
  if (m_pCheckWindow) m_pCheckWindow->Suspend();
  m_MenuGroup.Suspend();
  m_SettingsGroup.Suspend();
}

void CConfigScene::Resume() {
  if (m_pCheckWindow) m_pCheckWindow->Resume();
  m_MenuGroup.Resume();
  m_SettingsGroup.Resume();
}

/*
 * Runs the on-screen message by coordinating four owned tasks: text, backlog, window with buttons,
 * and wait mark. Construction sets them up from configuration keys and a button file. Show and
 * hide calls only record one request for the window and one for the text; Update carries them out
 * in an order that puts text on a standing window and takes it away before the window goes.
 * Meanwhile m_Data mirrors what is shown, logged and configured, and the Restore that takes such a
 * record replays it through the same calls.
 */
#include "adventure/talk_message_manager.h"

#include <algorithm>
#include <cstring>

#include "adventure/saved_path.h"
#include "base/appframe/app_initializer.h"
#include "base/auxiliary/debug_print.h"
#include "base/auxiliary/string_functions.h"

namespace VuskGameSDK4th::GameLibrary {

namespace {

struct ButtonName {
  int id;
  char name[60];
};

// Names are matched exactly, case included. Keep the list as long as kButtons: a left-over element
// would be zero-filled, and a section with an empty name would then match it as id 0.
constexpr ButtonName kButtonNames[CTalkMessageManager::kButtons] = {
    {0, "Save"},     {1, "Load"},   {2, "QuickSave"}, {3, "QuickLoad"}, {4, "BackSelection"},
    {5, "Skip"},     {6, "Auto"},   {7, "HideWin"},   {8, "Config"},    {9, "Title"},
    {10, "Exit"},    {11, "BackText"}, {12, "NextText"}, {13, "Voice"}};

constexpr char kEndOfSection[] = "##";
constexpr int kFirstPlateIndex = 0;
// Plates and window buttons share one index space in m_Window, so the number of plates has to stay
// within the gap before this index.
constexpr int kFirstWindowIndex = CTalkMsgWinTask::kFirstWindowButton;

int ToInt(const std::string& token) { return Base::Auxiliary::StringToInt(token); }

// Packs the channels below a full alpha. Clamping keeps an out-of-range value from spilling into
// its neighbour: (300, 128, -5) becomes 0xFFFF8000.
uint32_t Colour(int r, int g, int b) {
  auto channel = [](int v) { return static_cast<uint32_t>(std::clamp(v, 0, 255)); };
  return 0xFF000000u | channel(r) << 16 | channel(g) << 8 | channel(b);
}

// A saved voice is played again on request: one outside the game's data is dropped.
MSG_INFO SafeVoice(MSG_INFO message) {
  // Only the voice name is cleared, so the message itself is still shown and logged.
  if (!IsGameDataPath(message.m_Voice)) message.m_Voice.clear();
  return message;
}

}  // namespace

// An unknown name gives -1. Its button is still created, but no id leads to it.
int MessageButtonId(const std::string& name) {
  for (const ButtonName& entry : kButtonNames)
    if (name == entry.name) return entry.id;
  return -1;
}

// Reads sections made of a header, nine body lines, up to five hover lines and "##". The end mark
// is looked for only after the body, so a section needs all nine lines before it. For example,
// "#inner" with "Save" starts a window button with id 0.
std::vector<MsgButtonSection> ParseMessageButtons(Base::File::CScriptReader& reader) {
  std::vector<MsgButtonSection> sections;
  std::string t[2];
  while (reader.ReadLine(2, t)) {
    const bool under = t[0] == "#under";
    // Lines outside a section that are not a header are passed over.
    if (!under && t[0] != "#inner") continue;
    MsgButtonSection s;
    s.inner = !under;
    // Taken now, because t is reused for the body lines.
    s.name = t[1];
    s.id = MessageButtonId(t[1]);
    // The nine body lines; a file that ends among them ends the section with what was read.
    bool ended = false;
    for (int line = 0; line < 9 && !ended; ++line) {
      if (!reader.ReadLine(2, t)) {
        ended = true;
        break;
      }
      switch (line) {
        case 0: s.file = t[0]; break;
        case 1: s.behaviour = ToInt(t[0]); break;
        case 2: s.x = ToInt(t[0]), s.y = ToInt(t[1]); break;
        case 3: s.columns = ToInt(t[0]), s.rows = ToInt(t[1]); break;
        default: {
          auto& cell = s.cells[static_cast<size_t>(line - 4)];
          cell = {ToInt(t[0]), ToInt(t[1])};
        }
      }
    }
    // The hover part: each line may be "##", which ends the section with the rest left at its defaults.
    for (int line = 0; line < 5 && !ended; ++line) {
      if (!reader.ReadLine(2, t) || t[0] == kEndOfSection) {
        // Also keeps the skipping loop below from running: with "##" already consumed, it would
        // swallow the next section.
        ended = true;
        break;
      }
      switch (line) {
        case 0: s.hoverFile = t[0]; break;
        case 1: s.hoverX = ToInt(t[0]), s.hoverY = ToInt(t[1]); break;
        case 4: s.hoverKind = ToInt(t[0]); break;
        default: break;  // two lines read and not used
      }
    }
    // Anything further, up to and including "##", is skipped.
    while (!ended && reader.ReadLine(2, t) && t[0] != kEndOfSection) {
    }
    sections.push_back(std::move(s));
  }
  return sections;
}

CTalkMessageManager::CTalkMessageManager(CConfigData* config, bool playView, SoundFactory factory)
    : CTalkMessageManager(config, playView, Base::AppFrame::CAppInitializer::GetInitializerScript(),
                          playView ? kPlayViewButtonFile : kButtonFile, std::move(factory)) {}

// The factory is called twice, giving the message and the backlog a sound object each. The tasks
// must exist before the keys and buttons are read into them. The config pointer is not owned and
// is used later by GetVoiceType, so it has to outlive the manager.
CTalkMessageManager::CTalkMessageManager(CConfigData* config, bool playView,
                                         const Base::AppFrame::CInitializerScript& init, const std::string& buttonFile,
                                         SoundFactory factory)
    : m_pConfig(config), m_bPlayView(playView) {
  // -1 marks an id that has no button.
  m_ButtonTable.fill(-1);
  m_Text = std::make_unique<CTalkMsgTask>(config, factory());
  m_Log = std::make_unique<CTalkMsgLogTask>(config, factory());
  m_Window = std::make_unique<CTalkMsgWinTask>(config);
  m_WaitMark = std::make_unique<CTalkMsgWaitMarkTask>();
  m_Text->SetMediator(this);
  m_Log->SetMediator(this);
  m_Window->SetMediator(this);
  _ReadKeys(init);
  _ReadButtons(buttonFile);
  SetLogCapacity(kLogCapacity);
}

// The tasks go in the reverse of the order they were made, whatever order the members are declared
// in.
CTalkMessageManager::~CTalkMessageManager() {
  m_WaitMark.reset();
  m_Window.reset();
  m_Log.reset();
  m_Text.reset();
}

void CTalkMessageManager::_ReadKeys(const Base::AppFrame::CInitializerScript& init) {
  // No key has a substitute: a missing one gives an empty name, 0 or 0.0.
  m_WaitMark->Load(init.GetString("MsgWaitMarkFilename"), init.GetInt("MsgWaitMarkPattern"),
                   init.GetFloat("MsgWaitMarkSpeed"));
  m_WaitMark->SetPos(init.GetInt("MsgWaitMarkPosX"), init.GetInt("MsgWaitMarkPosY"));

  m_Window->SetWindow(init.GetString("MsgWinFilename"), init.GetInt("MsgWinPosX"), init.GetInt("MsgWinPosY"));
  // Both views share this pair; only the plate image and its other position depend on the view.
  const int restX = init.GetInt("MsgWinButtonPlateBottomPosX");
  const int restY = init.GetInt("MsgWinButtonPlateBottomPosY");
  if (m_bPlayView) {
    m_Window->SetPlate(init.GetString("MsgWinButtonPlatePlayViewFilename"),
                       init.GetInt("MsgWinButtonPlatePlayViewPosX"), init.GetInt("MsgWinButtonPlatePlayViewPosY"), restX,
                       restY);
  } else {
    m_Window->SetPlate(init.GetString("MsgWinButtonPlateFilename"), init.GetInt("MsgWinButtonPlatePosX"),
                       init.GetInt("MsgWinButtonPlatePosY"), restX, restY);
  }
  m_Window->SetShowType(init.GetInt("MsgWinShowType"));
  m_Window->SetButtonShowType(init.GetInt("MsgWinButtonShowType"));

  MsgTextStyle style;
  style.quality = init.GetInt("MsgFontQuality");
  style.type = init.GetInt("MsgFontType");
  style.fontSize = init.GetInt("MsgFontSize");
  style.charSpacing = init.GetInt("MsgCharInterval");
  style.lineSpacing = init.GetInt("MsgLineInterval");
  style.maxChars = init.GetInt("MsgMaxCharNum");
  style.maxLines = init.GetInt("MsgMaxLineNum");
  // The name and the text start from the same font settings and limits, and differ only in colour
  // and position.
  MsgTextStyle name = style, text = style;
  name.color = Colour(init.GetInt("MsgNameColorR"), init.GetInt("MsgNameColorG"), init.GetInt("MsgNameColorB"));
  name.x = init.GetInt("MsgNamePosX");
  name.y = init.GetInt("MsgNamePosY");
  text.color = Colour(init.GetInt("MsgColorR"), init.GetInt("MsgColorG"), init.GetInt("MsgColorB"));
  text.x = init.GetInt("MsgStringPosX");
  text.y = init.GetInt("MsgStringPosY");
  m_Text->SetNameStyle(name);
  m_Text->SetTextStyle(text);
  const uint32_t logColour =
      Colour(init.GetInt("MsgLogColorR"), init.GetInt("MsgLogColorG"), init.GetInt("MsgLogColorB"));
  // Recoloured only after the message text has received its styles. The backlog thus uses the same
  // fonts and positions as the message, with one colour for name and text.
  name.color = text.color = logColour;
  m_Log->SetNameStyle(name);
  m_Log->SetTextStyle(text);
}

void CTalkMessageManager::_ReadButtons(const std::string& file) {
  // Without the file the window simply has no buttons.
  Base::File::CScriptReader reader;
  if (!reader.Open(file.c_str())) return;
  int plates = 0, windows = 0;
  for (const MsgButtonSection& s : ParseMessageButtons(reader)) {
    // A reference, so that the increment below advances the counter of the right kind.
    int& count = s.inner ? windows : plates;
    // Sections over the limit are dropped before they can claim an id, so an earlier button of the
    // same name keeps it.
    if (count >= kMaxSectionsPerKind) continue;
    // The second inner section, for example, gets kFirstWindowIndex + 1.
    const int index = (s.inner ? kFirstWindowIndex : kFirstPlateIndex) + count++;
    m_Window->AddButton(index, s.file, s.x, s.y, s.columns, s.rows, s.cells, s.hoverFile, s.hoverX, s.hoverY,
                        s.hoverKind);
    GameBase::CButtonEx& button = *m_Window->GetButton(index);
    // Behaviour 1 turns on automatic push-up, 2 turns on the intersect-down setting, and 0 turns
    // both off. Any other value leaves the button as AddButton made it.
    if (s.behaviour >= 0 && s.behaviour <= 2) {
      button.SetAutoPushUp(s.behaviour == 1);
      button.SetEnableIntersectUp(true);
      button.SetEnableIntersectDown(s.behaviour == 2);
    }
    // A later section with the same name takes the id over.
    if (s.id >= 0) m_ButtonTable[static_cast<size_t>(s.id)] = index;
  }
}

void CTalkMessageManager::SetTextPool(Base::Graphics::Graphics3D::CTextureTextPool* pool) {
  for (GameBase::CStringTexture* text :
       {&m_Text->GetNameText(), &m_Text->GetText(), &m_Log->GetNameText(), &m_Log->GetText()})
    text->SetTextPool(pool);
}

// ---- the frame -----------------------------------------------------------------------------------------

void CTalkMessageManager::Update() {
  // A whole message waits for its click: the mark comes up once the text has finished appearing.
  if (m_Text->IsActive() && !m_Text->IsAppearing() && !m_WaitMark->IsVisible()) m_WaitMark->Show();

  // The order of the steps lets one call carry linked requests through. After HideWindowNow the
  // text is hidden first, and if that leaves it inactive the window follows in the same frame.
  if (m_WindowRequest == kShowEffect || m_WindowRequest == kShowNow) {
    if (m_WindowRequest == kShowEffect) {
      m_Window->StartShow();
    } else {
      m_Window->ShowNow();
    }
    m_Data.m_bWindowShown = true;
    m_WindowRequest = kNone;
  }
  if (m_TextRequest == kHideEffect || m_TextRequest == kHideNow) {
    m_WaitMark->Hide();
    if (m_TextRequest == kHideEffect) {
      m_Text->StartHide();
    } else {
      m_Text->HideNow();
    }
    // Cleared when the hiding starts, not when it ends, so a record taken during the effect
    // already counts the text as hidden.
    m_Data.m_bTextShown = false;
    m_TextRequest = kNone;
    m_Text->StopVoice();
  }
  // The window hides only once the text has gone.
  if ((m_WindowRequest == kHideEffect || m_WindowRequest == kHideNow) && !m_Text->IsActive()) {
    // HideWindow asks nothing of the text, so its request can wait here over many frames until the
    // text has been hidden separately.
    if (m_WindowRequest == kHideEffect) {
      m_Window->StartHide();
    } else {
      m_Window->HideNow();
    }
    m_Data.m_bWindowShown = false;
    m_WindowRequest = kNone;
  }
  // The text starts on a window that stands: not appearing, and not about to hide.
  if ((m_TextRequest == kShowEffect || m_TextRequest == kShowNow) && m_Window->IsActive() &&
      !m_Window->IsAppearing() && m_WindowRequest != kHideEffect && m_WindowRequest != kHideNow) {
    // After ShowWindowAndText on a hidden window, the text request stays pending while the window
    // appears and is taken up in the first frame after that.
    if (m_TextRequest == kShowEffect) {
      m_Text->StartShow();
    } else {
      m_Text->ShowNow();
    }
    m_Data.m_bTextShown = true;
    m_TextRequest = kNone;
    // The voice plays once per message: hiding and showing the same text again stays silent until
    // SetMessage clears the flag.
    if (!m_bVoiceDone) {
      m_Text->PlayVoice(_Skipping());
      m_bVoiceDone = true;
    }
  }

  m_Window->Update();
  // While the backlog is open the message stands still, and a half-appeared text goes on from
  // there after closing. Requests above are still carried out.
  if (!m_Log->IsOpen()) {
    m_WaitMark->Update();
    m_Text->Update();
  }
  m_Log->Update();
}

// Draws from back to front. The button plate comes last, so it lies over both the message and the
// backlog.
void CTalkMessageManager::Draw() {
  m_Window->Draw();
  // The backlog is a view in place of the message, not a list beside it.
  if (!m_Log->IsOpen()) {
    m_WaitMark->Draw();
    m_Text->Draw();
  }
  m_Log->Draw();
  m_Window->DrawPlate();
}

void CTalkMessageManager::Initialize() {
  m_Window->Initialize();
  m_WaitMark->Initialize();
  m_Text->Initialize();
  m_Log->Initialize();
}

// Unlike the overload that takes a record, this only forwards to the tasks and leaves m_Data and
// the pending requests alone.
void CTalkMessageManager::Restore() {
  m_Window->Restore();
  m_WaitMark->Restore();
  m_Text->Restore();
  m_Log->Restore();
}

void CTalkMessageManager::Suspend() {
  m_Window->Suspend();
  m_WaitMark->Suspend();
  m_Text->Suspend();
  m_Log->Suspend();
}

void CTalkMessageManager::Resume() {
  m_Window->Resume();
  m_WaitMark->Resume();
  m_Text->Resume();
  m_Log->Resume();
}

void CTalkMessageManager::Finalize() {
  m_Window->Finalize();
  m_WaitMark->Finalize();
  m_Text->Finalize();
  m_Log->Finalize();
}

// Advances the text alone, even with the backlog open, and handles no requests. A call in the same
// frame as Update is therefore an extra step.
void CTalkMessageManager::StepText() { m_Text->Update(); }

// ---- requests ------------------------------------------------------------------------------------------

void CTalkMessageManager::ShowWindow() {
  // A window in the middle of hiding can be turned round, but a pending immediate show is not
  // weakened to one with an effect.
  if (m_WindowRequest != kShowNow && (!m_Window->IsActive() || m_Window->IsHiding())) m_WindowRequest = kShowEffect;
}

void CTalkMessageManager::ShowWindowNow() {
  // Also accepted while the window is appearing, to cut the effect short.
  if (!m_Window->IsActive() || m_Window->IsAppearing()) m_WindowRequest = kShowNow;
}

void CTalkMessageManager::HideWindow() {
  if (m_Window->IsActive() && !m_Window->IsHiding() && m_WindowRequest != kHideNow) m_WindowRequest = kHideEffect;
}

void CTalkMessageManager::HideWindowNow() {
  // The text has to go too, since Update keeps the window for as long as the text is active.
  if (m_Text->IsActive()) m_TextRequest = kHideNow;
  if (m_Window->IsActive()) m_WindowRequest = kHideNow;
}

void CTalkMessageManager::ShowWindowAndText() {
  ShowWindow();
  if (m_TextRequest != kShowNow && (!m_Text->IsActive() || m_Text->IsHiding())) m_TextRequest = kShowEffect;
}

void CTalkMessageManager::ShowWindowAndTextNow() {
  // Only the text is immediate here. A ShowWindowNow requested beforehand survives this call,
  // which Restore relies on to bring both back without effects.
  ShowWindow();
  if (!m_Text->IsActive() || m_Text->IsAppearing()) m_TextRequest = kShowNow;
}

void CTalkMessageManager::HideText() {
  if (m_TextRequest != kHideNow && m_Text->IsActive() && !m_Text->IsHiding()) m_TextRequest = kHideEffect;
}

void CTalkMessageManager::HideTextNow() {
  if (m_Text->IsActive()) m_TextRequest = kHideNow;
}

bool CTalkMessageManager::IsWindowVisible() const {
  // Compares requests as ordered numbers, so reordering the enum's values would change the answer
  // here and in IsTextVisible.
  return m_Window->IsActive() || (m_WindowRequest >= kShowEffect && m_WindowRequest <= kHideEffect);
}
bool CTalkMessageManager::IsWindowMoving() const {
  // A pending effect already counts as movement, so a caller that polls right after ShowWindow,
  // before the next Update, does not take the window for settled.
  return m_Window->IsMoving() || m_WindowRequest == kShowEffect || m_WindowRequest == kHideEffect;
}
bool CTalkMessageManager::IsWindowAppearing() const {
  return m_Window->IsAppearing() || m_WindowRequest == kShowEffect;
}
bool CTalkMessageManager::IsWindowHiding() const { return m_Window->IsHiding() || m_WindowRequest == kHideEffect; }
bool CTalkMessageManager::IsTextVisible() const {
  return m_Text->IsActive() || (m_TextRequest >= kShowEffect && m_TextRequest <= kHideEffect);
}
bool CTalkMessageManager::IsTextAppearing() const { return m_Text->IsAppearing() || m_TextRequest == kShowEffect; }
bool CTalkMessageManager::IsTextHiding() const { return m_Text->IsHiding() || m_TextRequest == kHideEffect; }

// ---- messages and voice --------------------------------------------------------------------------------

void CTalkMessageManager::SetMessage(const MSG_INFO& message) {
  m_Text->SetMessage(message);
  m_Data.m_Message = message;
  // Nothing is played here: the voice starts when Update next carries out a request to show the
  // text.
  m_bVoiceDone = false;
}

void CTalkMessageManager::AddMessage(const MSG_INFO& message) {
  SetMessage(message);
  AddLog(message);
}

void CTalkMessageManager::AddLog(const MSG_INFO& message) {
  m_Log->Add(message);
  // The record is kept newest first, so trimming the end drops the oldest. With a capacity of 3,
  // adding D to C, B, A leaves D, C, B.
  m_Data.m_Log.insert(m_Data.m_Log.begin(), message);
  if (m_Data.m_Log.size() > static_cast<size_t>(m_Log->GetCapacity()))
    m_Data.m_Log.resize(static_cast<size_t>(m_Log->GetCapacity()));
}

void CTalkMessageManager::StopVoice() {
  m_Text->StopVoice();
  // Marks the voice as done, so that a show request still pending does not start it after all.
  m_bVoiceDone = true;
}

bool CTalkMessageManager::IsVoicePending() {
  // True also for a voice that has yet to start, so waiting on this does not end before the text
  // is shown.
  return m_Text->IsVoicePlaying() || (!m_bVoiceDone && m_Text->HasPlayableVoice());
}

int CTalkMessageManager::GetVoiceType() const { return m_pConfig->GetVoiceType(m_Data.m_Message.m_Voice); }

// Leaves m_bVoiceDone alone, so a replay neither uses up nor renews the automatic playing.
void CTalkMessageManager::ReplayVoice() { m_Text->PlayVoice(_Skipping()); }

// ---- backlog -------------------------------------------------------------------------------------------

void CTalkMessageManager::OpenLog() { OpenLogAt(0); }

void CTalkMessageManager::OpenLogAt(int index) {
  m_Log->Open(index);
  // Silences the message voice and also keeps one that has not started from sounding over the
  // backlog.
  StopVoice();
}

void CTalkMessageManager::LogOlder() {
  m_Log->Older();
  m_Log->StopVoice();
}

void CTalkMessageManager::LogNewer() {
  m_Log->Newer();
  m_Log->StopVoice();
}

void CTalkMessageManager::CloseLog() {
  m_Log->Close();
  m_Log->StopVoice();
}

void CTalkMessageManager::ClearLog() {
  // The saved list follows the shown one, and an open entry cannot outlive its list.
  m_Log->ClearEntries();
  m_Data.m_Log.clear();
  m_Log->Close();
  m_Log->StopVoice();
}

void CTalkMessageManager::SetLogCapacity(int capacity) {
  m_Log->SetCapacity(capacity);
  // Read back from the backlog, which may settle on another value than the one asked for. Restore
  // compares the two to report a difference.
  m_Data.m_LogMax = m_Log->GetCapacity();
  if (m_Data.m_Log.size() > static_cast<size_t>(m_Data.m_LogMax)) m_Data.m_Log.resize(static_cast<size_t>(m_Data.m_LogMax));
}

// ---- text speed ----------------------------------------------------------------------------------------

void CTalkMessageManager::SetCharInterval(int frames) {
  // This and the following setters change the task and the record together; Reset depends on that
  // when it carries the recorded values over.
  m_Text->SetCharInterval(frames);
  m_Data.m_CharInterval = frames;
}

void CTalkMessageManager::SetCharValue(int value) {
  m_Text->SetCharValue(value);
  m_Data.m_CharValue2 = value;
}

void CTalkMessageManager::SetAppearMotion(int motion, int frames) {
  m_Text->SetAppearMotion(motion, frames);
  m_Data.m_AppearMotion = motion;
  m_Data.m_AppearFrames = frames;
}

void CTalkMessageManager::SetDisappearMotion(int motion, int frames) {
  m_Text->SetDisappearMotion(motion, frames);
  m_Data.m_DisappearMotion = motion;
  m_Data.m_DisappearFrames = frames;
}

// ---- buttons -------------------------------------------------------------------------------------------

int CTalkMessageManager::GetButtonIndex(int id) const {
  // Checked before the cast to an unsigned index. An id of -1 from an unknown name gives -1, just
  // like an id without a button.
  if (id < 0 || id >= kButtonTable) return -1;
  return m_ButtonTable[static_cast<size_t>(id)];
}

bool CTalkMessageManager::InputToWindow(int x, int y, bool click) { return m_Window->UpdateInput(x, y, click); }
// Callers use button ids while m_Window has its own indices, so each of these calls translates
// first.
bool CTalkMessageManager::IsButtonEnter(int id) const { return m_Window->IsEnter(_Index(id)); }
bool CTalkMessageManager::IsButtonPushed(int id) const { return m_Window->IsPushed(_Index(id)); }
bool CTalkMessageManager::IsButtonPushDown(int id) const { return m_Window->IsPushDown(_Index(id)); }
bool CTalkMessageManager::IsButtonPushUp(int id) const { return m_Window->IsPushUp(_Index(id)); }
bool CTalkMessageManager::IsButtonDisabled(int id) const { return m_Window->IsDisabled(_Index(id)); }
void CTalkMessageManager::PushButtonDown(int id) { m_Window->PushDown(_Index(id)); }
void CTalkMessageManager::PushButtonUp(int id) { m_Window->PushUp(_Index(id)); }
void CTalkMessageManager::ResetButton(int id) { m_Window->PushUp(_Index(id)); }
void CTalkMessageManager::DisableButton(int id) { m_Window->Disable(_Index(id)); }

void CTalkMessageManager::SetPhaseWindow(const std::string& name, int x, int y) {
  m_Window->SetPhaseWindow(name, x, y);
}

// ---- state ---------------------------------------------------------------------------------------------

void CTalkMessageManager::Reset() {
  m_Log->ClearEntries();
  m_Log->StopVoice();
  // Hidden directly instead of by request, so nothing waits for the next Update.
  m_Text->HideNow();
  m_Window->HideNow();
  m_Log->Close();
  m_WaitMark->Hide();
  // The record starts over, but the text speed and the log capacity stay in force in the tasks, so the
  // record keeps saying what they are.
  TalkMessageManagerData fresh;
  fresh.m_CharInterval = m_Data.m_CharInterval;
  fresh.m_CharValue2 = m_Data.m_CharValue2;
  fresh.m_AppearMotion = m_Data.m_AppearMotion;
  fresh.m_AppearFrames = m_Data.m_AppearFrames;
  fresh.m_DisappearMotion = m_Data.m_DisappearMotion;
  fresh.m_DisappearFrames = m_Data.m_DisappearFrames;
  fresh.m_LogMax = m_Data.m_LogMax;
  m_Data = fresh;
  m_Text->StopVoice();
  m_Log->StopVoice();
  m_bVoiceDone = false;
  // Drops older requests, which would otherwise bring the window or text back at the next Update.
  m_WindowRequest = m_TextRequest = kNone;
}

void CTalkMessageManager::Restore(const TalkMessageManagerData& data) {
  // Has to come first, as it clears the requests and the record filled in below. For the same
  // reason data must not refer to this manager's own m_Data.
  Reset();
  // Only a request: the window appears at the next Update.
  if (data.m_bWindowShown) ShowWindowNow();
  SetCharInterval(data.m_CharInterval);
  SetCharValue(data.m_CharValue2);
  SetAppearMotion(data.m_AppearMotion, data.m_AppearFrames);
  SetDisappearMotion(data.m_DisappearMotion, data.m_DisappearFrames);
  // Set before the backlog is refilled, because AddLog trims to the capacity in force.
  SetLogCapacity(data.m_LogMax);
  if (m_Data.m_LogMax != data.m_LogMax)
    Base::Auxiliary::DebugPrint("saved backlog capacity %d out of range; %d kept", data.m_LogMax, m_Data.m_LogMax);
  // Clears m_bVoiceDone, so the flag can only be set after this call.
  SetMessage(SafeVoice(data.m_Message));
  if (data.m_bTextShown) ShowWindowAndTextNow();
  m_bVoiceDone = true;  // a restored message does not speak again
  // Walks from oldest to newest because AddLog inserts at the front: a saved C, B, A is added as
  // A, B, C and ends up as C, B, A again. If the list exceeds the capacity, the oldest entries
  // fall away.
  for (auto it = data.m_Log.rbegin(); it != data.m_Log.rend(); ++it) AddLog(SafeVoice(*it));
}

}  // namespace VuskGameSDK4th::GameLibrary

#include "game/app.h"

#include <mutex>

#include "base/appframe/app_initializer.h"
#include "base/appframe/app_manager.h"
#include "base/auxiliary/debug_print.h"
#include "base/file/file.h"
#include "game/scene_factory.h"
#include "game/scene_ids.h"
#include "graphics/transition/trans3d_factory.h"
#include "graphics/transition/transiter3d.h"
#include "platform/close_signal.h"
#include "platform/win_input.h"
#include "adventure/script_tool_helper.h"

using namespace VuskGameSDK4th;
using namespace VuskGameSDK4th::Base;

namespace {

const char* const kSystemSoundFiles[3] = {"sys\\001.ogg", "sys\\002.ogg", "sys\\004.ogg"};

// Screen-sized scene textures that can be in use at once: a scene change's and the story layers' own.
constexpr int kSceneTexturesAtOnce = 2;

std::mutex& HookMutex() {
  static std::mutex mutex;
  return mutex;
}
std::function<void(CApp&)>& FrameHook() {
  static std::function<void(CApp&)> hook;
  return hook;
}

const AppFrame::CInitializerScript& Script() { return AppFrame::CAppInitializer::GetInitializerScript(); }

AppFrame::IWindow* WindowOf(AppFrame::IAppFrame& frame) {
  AppFrame::IAppBase* app = frame.GetAppBase();
  return app ? app->GetWindow() : nullptr;
}

// The settings record reads its tables quietly: a table that is missing, or that gives nothing (a damaged
// file), is said in the log, so an empty gallery or music room has its reason there. The replay table may be
// left out.
void ReportTables(const GameLibrary::CConfigData& config) {
  const struct {
    const char* file;
    size_t entries;
    bool optional;
  } tables[] = {
      {"cfg\\cg_view.ini", config.GetCgTable().size(), false},
      {"cfg\\sound_view.ini", config.GetSoundTable().size(), false},
      {"cfg\\voice_type.ini", config.GetVoiceTypeTable().size(), false},
      {"cfg\\play_view.ini", config.GetPlayViewTable().size(), true},
  };
  for (const auto& table : tables) {
    File::CFile file;
    if (file.Load(table.file) != 1) {
      if (!table.optional) Auxiliary::DebugPrint("CApp::CApp() %sを読み込めません", table.file);
    } else if (table.entries == 0) {
      Auxiliary::DebugPrint("CApp::CApp() %sに読める項目がありません", table.file);
    }
  }
}

}  // namespace

SIZE GetInitWindowSize() { return {Script().GetInt("WindowWidth"), Script().GetInt("WindowHeight")}; }

void CApp::SetFrameHookForTesting(std::function<void(CApp&)> hook) {
  std::lock_guard<std::mutex> lock(HookMutex());
  FrameHook() = std::move(hook);
}

CApp::CApp() {
  // Without the key the timer keeps its 60 frames a second; a value that is given is checked by the timer
  // (and a bad one logged).
  if (!Script().GetString("FPS").empty() && Script().GetInt("FPS") != 0) m_FPSTimer.SetFPS(Script().GetInt("FPS"));
  m_VirtualKey.Bind(kKeyDecide, &m_Mouse, Input::IMouse::kLeft);
  m_VirtualKey.Bind(kKeyDecide, &m_Keyboard, VK_SPACE);
  m_VirtualKey.Bind(kKeyCancel, &m_Mouse, Input::IMouse::kRight);
  m_VirtualKey.Bind(kKeyCancel, &m_Keyboard, VK_RETURN);
  m_VirtualKey.Bind(kKeyCancel, &m_Keyboard, VK_ESCAPE);
  m_VirtualKey.Bind(kKeySkip, &m_Keyboard, VK_CONTROL);
  m_VirtualKey.Bind(kKeyLogUp, &m_Keyboard, VK_PRIOR);
  m_VirtualKey.Bind(kKeyLogDown, &m_Keyboard, VK_NEXT);
  m_ConfigData.Load();
  ReportTables(m_ConfigData);
  m_pTalkManager = new GameLibrary::CTalkManager(&m_ConfigData, &m_TexturePool, &m_VirtualKey, &m_Mouse, false);
  AppFrame::CAppManager::GetInstance().AddWinMsgHook(this);
}

CApp::~CApp() {
  AppFrame::CAppManager::GetInstance().RemoveWinMsgHook(this);
  delete m_pTalkManager;
  m_pTalkManager = nullptr;
  if (!m_bSettingsSavedByScriptFrame) m_ConfigData.SaveAtExit();
  // The exit save is written: a termination signal from here on ends the process at once, as it would any
  // program whose last steps hang.
  platform::ReleaseCloseSignals();
  // Device memory goes before the device does: the draw frame below takes the window's Direct3D object.
  m_TexturePool.UnloadAll();
}

void CApp::PlaySystemSound(int index) {
  Sound::CSoundEx& sound = m_SystemSounds[index];
  sound.SetVolumeLevel(GetSystemSoundLevel());
  sound.Play(false, 0.0);
}

int CApp::GetSystemSoundLevel() const { return m_ConfigData.GetSetting(kSettingSe) * 500 / 100; }

void CApp::CallScene(int id) {
  m_pSceneControl->CallScene(id);
  m_pSceneControl->StartTransition(SceneTrans::kFade, SceneTrans::kMenuFrames);
}

void CApp::ReturnScene() {
  m_pSceneControl->ReturnScene();
  m_pSceneControl->StartTransition(SceneTrans::kFade, SceneTrans::kMenuFrames);
}

LRESULT CApp::OnWinMessage(HWND hwnd, UINT message, WPARAM, LPARAM) {
  if (message != WM_PAINT) return 0;
  PAINTSTRUCT paint{};
  BeginPaint(hwnd, &paint);
  EndPaint(hwnd, &paint);
  if (!m_DrawFrame.IsDeviceLost()) m_DrawFrame.PresentRect(paint.rcPaint);
  return 1;
}

void CApp::ApplyConfig() {
  const int display = m_ConfigData.GetSetting(kSettingDisplay);
  if (display != GetFullScreenBpp()) SetFullScreen(display);
  m_Bgm.SetVolumeLevel(m_BgmBaseLevel * m_ConfigData.GetSetting(kSettingBgm) / 100);
  m_ConfigData.NotifyUpdate();
}

void CApp::RestoreIfLost() {
  bool restored = false;
  if (m_DrawFrame.IsDeviceLost()) {
    if (!m_DrawFrame.RestoreDevice()) return;
    restored = true;
  }
  // A loss that the last frame's BeginScene or Present met was restored right there, out of the loop's
  // sight: the textures without a file of their own came back empty, and only their owners can fill them.
  // They do so now, once for each restore, before the next update.
  const unsigned recoveries = m_DrawFrame.GetRecoveryCount();
  if (!restored && recoveries == m_RecoveriesSeen) return;
  m_RecoveriesSeen = recoveries;
  RestoreScenesAndTalk();
}

void CApp::RestoreScenesAndTalk() {
  m_bRestoringScenes = true;
  m_bTalkRestored = false;
  m_pSceneControl->Restore();
  RestoreTalkManager();
  m_bRestoringScenes = false;
}

void CApp::RestoreTalkManager() {
  if (m_bRestoringScenes && m_bTalkRestored) return;
  m_bTalkRestored = true;
  m_pTalkManager->Restore();
}

void CApp::KeepClientSize() {
  AppFrame::IWindow* window = WindowOf(*this);
  HWND hwnd = GetHWnd();
  if (!window || !hwnd || window->IsIconic()) return;
  const SIZE size = GetInitWindowSize();
  RECT client{};
  GetClientRect(hwnd, &client);
  if (client.right - client.left == size.cx && client.bottom - client.top == size.cy) return;
  window->Move(0, 0);
  window->SetClientSize(size.cx, size.cy);
  if (m_DrawFrame.RestoreDevice()) RestoreScenesAndTalk();
}

void CApp::MainLoop() {
  const bool debugMode = Script().GetInt("DebugMode") != 0;
  for (int i = 0; i < 3; ++i)
    if (!m_SystemSounds[i].Open(kSystemSoundFiles[i]))
      Auxiliary::DebugPrint("CApp::MainLoop() %sを開けません (無音になります)", kSystemSoundFiles[i]);
  ApplyConfig();
  if (debugMode) m_pOverlay = new Graphics::Graphics3D::CDebugStringLayer3D();

  CSceneFactory sceneFactory(this);
  Graphics::Graphics3D::CTrans3DFactory transFactory;
  m_pSceneControl = new GameBase::CSceneTaskControl();
  m_pSceneControl->SetTaskFactory(&sceneFactory);
  m_pSceneControl->SetTransFactory(&transFactory);
  m_pSceneControl->ChangeScene(GameLibrary::CScriptToolHelper::GetInstance().IsAttached() ? SceneId::kBeginScript
                                                                                          : SceneId::kLogo);
  m_pSceneControl->StartTransition(SceneTrans::kCut, 0);

  while (ProcessMessages()) {
    AppFrame::IWindow* window = WindowOf(*this);
    const int bpp = GetFullScreenBpp();
    if (bpp != m_ConfigData.GetSetting(kSettingDisplay)) {
      m_ConfigData.SetSetting(kSettingDisplay, bpp);
      ApplyConfig();
    }
    KeepClientSize();
    if (window && window->IsActive() && !window->IsIconic()) {
      m_Keyboard.Update();
      m_Mouse.Update();
      RestoreIfLost();
      if (m_pOverlay) m_pOverlay->UpdateTimer();
      m_FPSTimer.BeginFrame();
      // Once the first frame is out: the scene textures of a scene change and of the story layers' own
      // transition, which run at once when a chapter starts, are made now, while the first scene has
      // little to do, and not on the first frames of those transitions.
      if (m_FrameCount == 1) Graphics::Graphics3D::CTransiter3D().PrepareSceneTextures(kSceneTexturesAtOnce);
      m_pSceneControl->Update();
      ++m_FrameCount;
      m_FPSTimer.CheckOverrun();
      DrawFrame();
      std::function<void(CApp&)> hook;
      {
        std::lock_guard<std::mutex> lock(HookMutex());
        hook = FrameHook();
      }
      if (hook) hook(*this);
      // The device may report presenting on the vertical blank, but Present returns at once here: the frame
      // timer paces every frame, or the loop would spin.
      m_FPSTimer.WaitFrame();
    } else {
      // While another program has the focus nothing runs: the first two frames after it comes back must
      // not see the click that activated the window. The picture stays on the window.
      m_Keyboard.DisableForFrames(2);
      m_Mouse.DisableForFrames(2);
      RestoreIfLost();
      DrawFrame();
      m_FPSTimer.WaitFrame();
    }
  }

  delete m_pSceneControl;
  m_pSceneControl = nullptr;
  delete m_pOverlay;
  m_pOverlay = nullptr;
}

void CApp::DrawFrame() {
  if (m_FPSTimer.IsLate() || m_DrawFrame.IsDeviceLost() || !m_DrawFrame.BeginScene()) return;
  m_DrawFrame.Clear(0xFF000000);
  m_pSceneControl->Draw();
  if (m_pOverlay) m_pOverlay->Draw();
  m_DrawFrame.EndScene();
  m_DrawFrame.Present();
  if (m_pOverlay) m_pOverlay->SampleFrameTime();
}

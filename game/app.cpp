#include "game/app.h"

#include "base/appframe/app_initializer.h"
#include "base/appframe/app_manager.h"
#include "base/auxiliary/debug_print.h"
#include "base/file/file.h"
#include "platform/win_input.h"

using namespace VuskGameSDK4th::Base;
using namespace VuskGameSDK4th::Base::Graphics::Graphics3D;

namespace {

const char* const kPlaceholderPicture = "placeholder\\picture.bmp";
const char* const kPlaceholderLine = "placeholder\\line.txt";
constexpr float kLineX = 16.0f;
constexpr float kLineY = 16.0f;

// The first line of a text file of the game folder; empty when it cannot be read.
std::string ReadLine(const char* path) {
  File::CFile file;
  if (file.Load(path) != 1) return "";
  std::string text(file.GetSize(), '\0');
  text.resize(file.Read(text.data(), 1, static_cast<uint32_t>(text.size())));
  const size_t end = text.find_first_of("\r\n");
  return end == std::string::npos ? text : text.substr(0, end);
}

}  // namespace

CApp::CApp() {
  const AppFrame::CInitializerScript& script = AppFrame::CAppInitializer::GetInitializerScript();
  // Without the key the timer keeps its default of 60; only a value that is given is checked (and a bad
  // one logged).
  if (!script.GetString("FPS").empty()) m_FPSTimer.SetFPS(script.GetInt("FPS"));
  m_Width = script.GetInt("WindowWidth");
  m_Height = script.GetInt("WindowHeight");
  m_pKeyboard = std::make_unique<Input::CKeyboard>();
  m_pMouse = std::make_unique<Input::CMouse>();
  m_VirtualKey.Bind(0, m_pMouse.get(), Input::IMouse::kLeft);
  m_VirtualKey.Bind(0, m_pKeyboard.get(), VK_SPACE);
  m_VirtualKey.Bind(1, m_pMouse.get(), Input::IMouse::kRight);
  m_VirtualKey.Bind(1, m_pKeyboard.get(), VK_RETURN);
  m_VirtualKey.Bind(1, m_pKeyboard.get(), VK_ESCAPE);
  m_VirtualKey.Bind(2, m_pKeyboard.get(), VK_PRIOR);
  m_VirtualKey.Bind(3, m_pKeyboard.get(), VK_NEXT);
  m_VirtualKey.Bind(4, m_pKeyboard.get(), VK_CONTROL);
  AppFrame::CAppManager::GetInstance().AddWinMsgHook(this);
  m_pDrawFrame = std::make_unique<CDirect3DDrawFrame>();
  LoadPlaceholder();
}

CApp::~CApp() {
  // Device resources go before the device: the draw frame deletes the window's Direct3D object.
  m_Line.Release();
  m_Picture.Release();
  m_pDrawFrame.reset();
  AppFrame::CAppManager::GetInstance().RemoveWinMsgHook(this);
}

void CApp::LoadPlaceholder() {
  if (!m_Picture.Load(kPlaceholderPicture, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false))
    Auxiliary::DebugPrint("CApp::LoadPlaceholder() %sを読み込めません", kPlaceholderPicture);
  m_Line.GetFont().SetSize(24, 0);
  const std::string line = ReadLine(kPlaceholderLine);
  if (!m_Line.Create(line, 2, 2, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED))
    Auxiliary::DebugPrint("CApp::LoadPlaceholder() %sを表示できません", kPlaceholderLine);
}

void CApp::Draw() {
  m_pDrawFrame->Clear(0xFF000000);
  if (!m_pDrawFrame->BeginScene()) return;
  m_Picture.Draw(0.0f, 0.0f, 0xFFFFFFFF);
  m_Line.Draw(kLineX, kLineY, 0xFFFFFFFF);
  if (m_pDebugLayer) m_pDebugLayer->Draw();
  m_pDrawFrame->EndScene();
  m_pDrawFrame->Present();
  if (m_pDebugLayer) m_pDebugLayer->SampleFrameTime();
}

LRESULT CApp::OnWinMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_PAINT) return 0;
  ValidateRect(hwnd, nullptr);
  return 1;
}

void CApp::KeepClientSize() {
  HWND hwnd = GetHWnd();
  AppFrame::IAppBase* app = GetAppBase();
  AppFrame::IWindow* window = app ? app->GetWindow() : nullptr;
  if (!hwnd || !window || IsIconic(hwnd)) return;
  RECT client{};
  GetClientRect(hwnd, &client);
  if (client.right != m_Width || client.bottom != m_Height) window->SetClientSize(m_Width, m_Height);
}

void CApp::Frame(bool active) {
  if (!active) {
    // While another program has the focus the game neither reads input nor runs: the first two frames
    // after it comes back must not see the click that activated it. The picture stays on the window.
    m_pKeyboard->DisableForFrames(2);
    m_pMouse->DisableForFrames(2);
    Draw();
    m_FPSTimer.WaitFrame();
    return;
  }
  m_pKeyboard->Update();
  m_pMouse->Update();
  m_FPSTimer.BeginFrame();
  if (m_pDebugLayer) m_pDebugLayer->UpdateTimer();
  Draw();
  for (int key = 0; key <= 4; ++key)
    if (m_VirtualKey.IsPressed(key)) Auxiliary::DebugModePrint("CApp::Main() 仮想キー%dが押された", key);
  m_FPSTimer.CheckOverrun();
  m_FPSTimer.WaitFrame();
}

void CApp::Main() {
  if (AppFrame::CAppInitializer::GetInitializerScript().GetInt("DebugMode") != 0)
    m_pDebugLayer = std::make_unique<CDebugStringLayer3D>();
  while (ProcessMessages()) {
    KeepClientSize();
    AppFrame::IAppBase* app = GetAppBase();
    AppFrame::IWindow* window = app ? app->GetWindow() : nullptr;
    Frame(window && window->IsActive() && !window->IsIconic());
  }
  m_pDebugLayer.reset();
}

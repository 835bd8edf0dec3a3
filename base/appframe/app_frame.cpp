#include "base/appframe/app_frame.h"

#include <atomic>

#include "base/appframe/app_manager.h"
#include "platform/win_time.h"

namespace VuskGameSDK4th::Base::AppFrame {
namespace {

std::atomic<SoundFrameBuilder> g_SoundFrameBuilder{nullptr};

std::unique_ptr<IFrameSound> BuildSoundFrame() {
  SoundFrameBuilder builder = g_SoundFrameBuilder.load();
  return builder ? builder() : nullptr;
}

}  // namespace

void SetSoundFrameBuilder(SoundFrameBuilder builder) { g_SoundFrameBuilder.store(builder); }

CAppFrame::CAppFrame() : m_pSoundFrame(BuildSoundFrame()) {
  auto& manager = CAppManager::GetInstance();
  manager.RegisterAppFrame(this);
  m_pAppBase = manager.GetAppBase();
  m_hWnd = manager.GetHWnd();
  if (IWindow* window = Window()) {
    m_bSupported16 = window->IsFullScreenSupported(16);
    m_bSupported24 = window->IsFullScreenSupported(24);
    m_bSupported32 = window->IsFullScreenSupported(32);
  }
}

CAppFrame::~CAppFrame() {
  CAppManager::GetInstance().UnregisterAppFrame(this);
  m_pSoundFrame.reset();
}

IWindow* CAppFrame::Window() { return m_pAppBase ? m_pAppBase->GetWindow() : nullptr; }

void CAppFrame::Main() {
  while (ProcessMessages()) Sleep(20);
}

void CAppFrame::Run() {
  auto& manager = CAppManager::GetInstance();
  m_pAppBase = manager.GetAppBase();
  m_hWnd = manager.GetHWnd();
  Main();
}

void CAppFrame::Close() {
  if (m_pAppBase) m_pAppBase->Close();
}

void CAppFrame::Quit() {
  if (m_pAppBase) m_pAppBase->Quit();
}

bool CAppFrame::ProcessMessages() { return m_pAppBase && m_pAppBase->ProcessMessages(); }

void CAppFrame::Stop() {
  if (m_pAppBase) m_pAppBase->Stop();
}

bool CAppFrame::SetFullScreen(int bits) {
  IWindow* window = Window();
  return window && window->SetFullScreen(bits);
}

bool CAppFrame::IsModeSupported(int bits) {
  switch (bits) {
    case 0: return true;
    case 16: return m_bSupported16;
    case 24: return m_bSupported24;
    case 32: return m_bSupported32;
    default: return false;
  }
}

bool CAppFrame::IsFullScreen() {
  IWindow* window = Window();
  return window && window->IsFullScreen();
}

int CAppFrame::GetFullScreenBpp() {
  IWindow* window = Window();
  return window ? window->GetFullScreenBpp() : 0;
}

}  // namespace VuskGameSDK4th::Base::AppFrame

#include "game/my_app_base.h"

#include "base/appframe/app_initializer.h"
#include "game/app.h"

using namespace VuskGameSDK4th::Base::AppFrame;

CMyAppBase::~CMyAppBase() {
  Stop();
  Join();
}

void CMyAppBase::Main() {
  CApp app;
  app.Run();
}

void CMyAppBase::SetWindowInfo(CWindowInfo& info) {
  const CInitializerScript& script = CAppInitializer::GetInitializerScript();
  info.m_Title = script.GetString("WindowTitle");
  info.m_Width = script.GetInt("WindowWidth");
  info.m_Height = script.GetInt("WindowHeight");
  info.m_Style |= WS_MAXIMIZEBOX;
  HINSTANCE instance = CAppInitializer::GetInstanceHandle();
  info.m_WndClass.hIcon = LoadIconA(instance, "ICO_00");
  info.m_WndClass.hIconSm = LoadIconA(instance, "ICO_00");
}

bool CMyAppBase::OnCloseQuery() {
  return MessageBoxA(GetHWnd(), "ゲームを終了します。\nよろしいですか？", "終了確認", MB_YESNO | MB_ICONINFORMATION) ==
         IDYES;
}

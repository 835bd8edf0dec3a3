#include "game/begin_script.h"

#include "game/app.h"

void CBeginScript::Initialize() {
  CApp* app = App();
  m_Frame.Initialize();
  m_Frame.SetAppBase(app->GetAppBase());
  m_Frame.SetDrawFrame(&app->GetDrawFrame());
  m_Frame.SetKeyboard(&app->GetKeyboard());
  m_Frame.SetMouse(&app->GetMouse());
  m_Frame.SetVirtualKey(&app->GetVirtualKey());
  m_Frame.LoadHoverSound("sys\\004.ogg");
  m_Frame.LoadClickSound("sys\\001.ogg");
  m_Frame.LoadCancelSound("sys\\002.ogg");
  m_Frame.SetStartScript(kStartScript, kStartFunction);
  // The frame keeps the settings, unlocks and read marks of this run in a record of its own and writes it
  // when it goes; the application's copy, loaded at start and never changed since, must not be written over
  // it at exit.
  app->LeaveSettingsToScriptFrame();
  m_Frame.Start();
}

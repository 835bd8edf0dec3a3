#include "game/begin_script.h"

#include "adventure/game_data.h"
#include "game/adv_main_scene.h"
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
  // The chapter game's saves share the slots and keep their chapter in its counter, not in the phase: the
  // pages name the chapter such a save was made in with the phase the script-driven story gives that
  // chapter (pg\story.txt plays "scr\00n.txt" as phase n), and a save of neither names none.
  m_Frame.SetOtherSavePhase([](const VuskGameSDK4th::GameLibrary::CGameData& record) {
    const int chapter = CAdvMainScene::SavedChapter(record);
    return chapter > 0 ? chapter : -1;
  });
  // The frame keeps the settings, unlocks and read marks of this run in a record of its own and writes it
  // when it goes; the application's copy, loaded at start and never changed since, must not be written over
  // it at exit.
  app->LeaveSettingsToScriptFrame();
  m_Frame.Start();
}

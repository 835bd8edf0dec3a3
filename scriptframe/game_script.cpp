/*
 * Exposes sprites, buttons, particle emitters, sounds, input and counters to Squirrel game
 * scripts. Initialize opens the machine and binds the rows of kFunctions to this object; each
 * bound function reads its arguments by index, works on what it finds by the script's id, and
 * returns how many results it pushed. A loader puts its finished task under that id in the pool of
 * its kind, and later calls look it up there. Update drives one frame: mouse to the buttons, the
 * suspended script, the tasks, then the pool sweep. Releasing a task only flags its pool entry,
 * which stays listed until that sweep.
 */
#include "scriptframe/game_script.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "base/appframe/app_manager.h"
#include "base/auxiliary/debug_print.h"
#include "base/auxiliary/path_functions.h"
#include "base/math/linear_counter.h"
#include "base/math/log_counter.h"
#include "base/math/quadratic_counter.h"
#include "base/math/random.h"
#include "base/math/sin_counter.h"
#include "base/math/sin_table.h"
#include "platform/win_user.h"

namespace VuskGameSDK4th::GameFrameWithScript {

namespace {

using G = CGameScript;

// The script API in binding order. The generated reference for game authors reads this table, so the
// argument and result texts are written for them.
const std::vector<ScriptFunctionInfo> kFunctions = {
    {"Suspend", "", "yields", &G::SqSuspend},
    {"MessageBox", "text string, caption string, buttons int (0 OK, 1 Yes/No), icon int (1 information, 2 error)",
     "bool", &G::SqMessageBox},
    {"LoadSprite", "id int, file string, load flag bool", "bool", &G::SqLoadSprite},
    {"ReleaseSprite", "id int", "none", &G::SqReleaseSprite},
    {"IsEnableSprite", "id int", "bool", &G::SqIsEnableSprite},
    {"SetSpriteLinear", "id int, linear bool", "none", &G::SqSetSpriteLinear},
    {"SetSpritePos", "id int, x int, y int", "none", &G::SqSetSpritePos},
    {"SetSpriteBright", "id int, bright int (0 to 255)", "none", &G::SqSetSpriteBright},
    {"SetSpriteScale", "id int, scale x float, scale y float, centre x int, centre y int", "none",
     &G::SqSetSpriteScale},
    {"SetSpriteRotate", "id int, angle x int, angle y int, angle z int (1024 a turn), centre x int, centre y int",
     "none", &G::SqSetSpriteRotate},
    {"IsSpriteLinear", "id int", "bool", &G::SqIsSpriteLinear},
    {"GetSpriteWidth", "id int", "int", &G::SqGetSpriteWidth},
    {"GetSpriteHeight", "id int", "int", &G::SqGetSpriteHeight},
    {"GetSpritePosX", "id int", "int", &G::SqGetSpritePosX},
    {"GetSpritePosY", "id int", "int", &G::SqGetSpritePosY},
    {"GetSpriteBright", "id int", "int", &G::SqGetSpriteBright},
    {"GetSpriteScaleX", "id int", "float", &G::SqGetSpriteScaleX},
    {"GetSpriteScaleY", "id int", "float", &G::SqGetSpriteScaleY},
    {"GetSpriteScaleCenterX", "id int", "int", &G::SqGetSpriteScaleCenterX},
    {"GetSpriteScaleCenterY", "id int", "int", &G::SqGetSpriteScaleCenterY},
    {"GetSpriteRotateX", "id int", "int", &G::SqGetSpriteRotateX},
    {"GetSpriteRotateY", "id int", "int", &G::SqGetSpriteRotateY},
    {"GetSpriteRotateZ", "id int", "int", &G::SqGetSpriteRotateZ},
    {"GetSpriteRotateCenterX", "id int", "int", &G::SqGetSpriteRotateCenterX},
    {"GetSpriteRotateCenterY", "id int", "int", &G::SqGetSpriteRotateCenterY},
    {"LoadDivideSprite", "id int, file string, load flag bool, columns int, rows int", "bool",
     &G::SqLoadDivideSprite},
    {"ReleaseDivideSprite", "id int", "none", &G::SqReleaseSprite},
    {"IsEnableDivideSprite", "id int", "bool", &G::SqIsEnableDivideSprite},
    {"SetDivideSpriteNum", "id int, cell column int, cell row int", "none", &G::SqSetDivideSpriteNum},
    {"SetDivideSpriteLinear", "id int, linear bool", "none", &G::SqSetDivideSpriteLinear},
    {"SetDivideSpritePos", "id int, x int, y int", "none", &G::SqSetDivideSpritePos},
    {"SetDivideSpriteBright", "id int, bright int (0 to 255)", "none", &G::SqSetDivideSpriteBright},
    {"SetDivideSpriteScale", "id int, scale x float, scale y float, centre x int, centre y int", "none",
     &G::SqSetDivideSpriteScale},
    {"SetDivideSpriteRotate",
     "id int, angle x int, angle y int, angle z int (1024 a turn), centre x int, centre y int", "none",
     &G::SqSetDivideSpriteRotate},
    {"GetDivideSpriteNumX", "id int", "int", &G::SqGetDivideSpriteNumX},
    {"GetDivideSpriteNumY", "id int", "int", &G::SqGetDivideSpriteNumY},
    {"IsDivideSpriteLinear", "id int", "bool", &G::SqIsDivideSpriteLinear},
    {"GetDivideSpriteWidth", "id int", "int", &G::SqGetDivideSpriteWidth},
    {"GetDivideSpriteHeight", "id int", "int", &G::SqGetDivideSpriteHeight},
    {"GetDivideSpritePosX", "id int", "int", &G::SqGetDivideSpritePosX},
    {"GetDivideSpritePosY", "id int", "int", &G::SqGetDivideSpritePosY},
    {"GetDivideSpriteBright", "id int", "int", &G::SqGetDivideSpriteBright},
    {"GetDivideSpriteScaleX", "id int", "float", &G::SqGetDivideSpriteScaleX},
    {"GetDivideSpriteScaleY", "id int", "float", &G::SqGetDivideSpriteScaleY},
    {"GetDivideSpriteScaleCenterX", "id int", "int", &G::SqGetDivideSpriteScaleCenterX},
    {"GetDivideSpriteScaleCenterY", "id int", "int", &G::SqGetDivideSpriteScaleCenterY},
    {"GetDivideSpriteRotateX", "id int", "int", &G::SqGetDivideSpriteRotateX},
    {"GetDivideSpriteRotateY", "id int", "int", &G::SqGetDivideSpriteRotateY},
    {"GetDivideSpriteRotateZ", "id int", "int", &G::SqGetDivideSpriteRotateZ},
    {"GetDivideSpriteRotateCenterX", "id int", "int", &G::SqGetDivideSpriteRotateCenterX},
    {"GetDivideSpriteRotateCenterY", "id int", "int", &G::SqGetDivideSpriteRotateCenterY},
    {"LoadButtonSprite",
     "id int, kind int (0 stays down, 1 pops up, 2 hit again while down; 3 to 5 the same with a hover pulse), "
     "file string, load flag bool, columns int, rows int, then ten int: column and row of the normal, over, "
     "pushed, pushed-and-over and disabled cells",
     "bool", &G::SqLoadButtonSprite},
    {"ReleaseButtonSprite", "id int", "none", &G::SqReleaseSprite},
    {"IsEnableButtonSprite", "id int", "bool", &G::SqIsEnableButtonSprite},
    {"SetButtonSpriteEnableIntersect", "id int, enable bool", "none", &G::SqSetButtonSpriteEnableIntersect},
    {"GetButtonSpriteEnableIntersect", "id int", "bool", &G::SqGetButtonSpriteEnableIntersect},
    {"SetButtonSpriteEnableIntersectModeAlpha", "id int, enable bool (the same switch as SetButtonSpriteEnableIntersect)",
     "none", &G::SqSetButtonSpriteEnableIntersect},
    {"PushDownButtonSprite", "id int", "none", &G::SqPushDownButtonSprite},
    {"PushUpButtonSprite", "id int", "none", &G::SqPushUpButtonSprite},
    {"DisableButtonSprite", "id int", "none", &G::SqDisableButtonSprite},
    {"IsIntersectButtonSprite", "id int, x int, y int", "bool", &G::SqIsIntersectButtonSprite},
    {"IsIntersectMouseButtonSprite", "id int", "bool", &G::SqIsIntersectMouseButtonSprite},
    {"IsIntersectMouseButtonSpriteFirst", "id int", "bool", &G::SqIsIntersectMouseButtonSpriteFirst},
    {"IsPushButtonSprite", "id int", "bool", &G::SqIsPushButtonSprite},
    {"IsPushDownButtonSprite", "id int", "bool", &G::SqIsPushDownButtonSprite},
    {"IsPushUpButtonSprite", "id int", "bool", &G::SqIsPushUpButtonSprite},
    {"IsDisableButtonSprite", "id int", "bool", &G::SqIsDisableButtonSprite},
    {"SetButtonSpritePos", "id int, x int, y int", "none", &G::SqSetButtonSpritePos},
    {"SetButtonSpriteBright", "id int, bright int (0 to 255)", "none", &G::SqSetButtonSpriteBright},
    {"SetButtonSpriteScale", "id int, scale x float, scale y float, centre x int, centre y int", "none",
     &G::SqSetButtonSpriteScale},
    {"SetButtonSpriteRotate",
     "id int, angle x int, angle y int, angle z int (1024 a turn), centre x int, centre y int", "none",
     &G::SqSetButtonSpriteRotate},
    {"GetButtonSpriteWidth", "id int", "int", &G::SqGetButtonSpriteWidth},
    {"GetButtonSpriteHeight", "id int", "int", &G::SqGetButtonSpriteHeight},
    {"GetButtonSpritePosX", "id int", "int", &G::SqGetButtonSpritePosX},
    {"GetButtonSpritePosY", "id int", "int", &G::SqGetButtonSpritePosY},
    {"GetButtonSpriteBright", "id int", "int", &G::SqGetButtonSpriteBright},
    {"GetButtonSpriteScaleX", "id int", "float", &G::SqGetButtonSpriteScaleX},
    {"GetButtonSpriteScaleY", "id int", "float", &G::SqGetButtonSpriteScaleY},
    {"GetButtonSpriteScaleCenterX", "id int", "int", &G::SqGetButtonSpriteScaleCenterX},
    {"GetButtonSpriteScaleCenterY", "id int", "int", &G::SqGetButtonSpriteScaleCenterY},
    {"GetButtonSpriteRotateX", "id int", "int", &G::SqGetButtonSpriteRotateX},
    {"GetButtonSpriteRotateY", "id int", "int", &G::SqGetButtonSpriteRotateY},
    {"GetButtonSpriteRotateZ", "id int", "int", &G::SqGetButtonSpriteRotateZ},
    {"GetButtonSpriteRotateCenterX", "id int", "int", &G::SqGetButtonSpriteRotateCenterX},
    {"GetButtonSpriteRotateCenterY", "id int", "int", &G::SqGetButtonSpriteRotateCenterY},
    {"LoadParticleSprite",
     "id int, five picture files string (missing ones are skipped), direction int (degrees, 0 right, 90 up), "
     "speed int (pixels a frame), count int (emission tries a frame)",
     "bool", &G::SqLoadParticleSprite},
    {"ReleaseParticleSprite", "id int", "none", &G::SqReleaseSprite},
    {"IsEnableParticleSprite", "id int", "bool", &G::SqIsEnableParticleSprite},
    {"SetParticleSpriteBright", "id int, bright int (0 to 255)", "none", &G::SqSetParticleSpriteBright},
    {"LoadSound", "id int, file string, kind int (0 music, 1 effect, 2 voice)", "bool", &G::SqLoadSound},
    {"ReleaseSound", "id int", "none", &G::SqReleaseSound},
    {"PlaySound", "id int, count int (0 or less loops), start seconds float", "bool", &G::SqPlaySound},
    {"StopSound", "id int", "bool", &G::SqStopSound},
    {"PauseSound", "id int", "bool", &G::SqPauseSound},
    {"ReplaySound", "id int", "bool", &G::SqReplaySound},
    {"FadeInSound", "id int, count int (0 or less loops), milliseconds int, start seconds float", "bool",
     &G::SqFadeInSound},
    {"FadeOutSound", "id int, milliseconds int", "bool", &G::SqFadeOutSound},
    {"FadeVolumeSound", "id int, volume int (0 to 100), milliseconds int", "none", &G::SqFadeVolumeSound},
    {"FadePanSound", "id int, pan int (-100 to 100), milliseconds int", "none", &G::SqFadePanSound},
    {"SetCurrentPosSound", "id int, seconds float", "bool", &G::SqSetCurrentPosSound},
    {"GetCurrentPosSound", "id int", "float", &G::SqGetCurrentPosSound},
    {"SetVolumeSound", "id int, volume int (0 to 100)", "bool", &G::SqSetVolumeSound},
    {"GetVolumeSound", "id int", "int", &G::SqGetVolumeSound},
    {"SetPanSound", "id int, pan int (-100 to 100)", "bool", &G::SqSetPanSound},
    {"GetPanSound", "id int", "int", &G::SqGetPanSound},
    {"SetFrequencySound", "id int, frequency int", "bool", &G::SqSetFrequencySound},
    {"GetFrequencySound", "id int", "int", &G::SqGetFrequencySound},
    {"IsPlaySound", "id int", "bool", &G::SqIsPlaySound},
    {"IsPauseSound", "id int", "bool", &G::SqIsPauseSound},
    {"IsLoopSound", "id int", "bool", &G::SqIsLoopSound},
    {"IsPushKey", "key name string (\"VK_SPACE\"), mode int (0 down, 1 went down, 2 went up)", "bool",
     &G::SqIsPushKey},
    {"IsPushLButton", "mode int (0 down, 1 went down, 2 went up)", "bool", &G::SqIsPushLButton},
    {"IsPushRButton", "mode int (0 down, 1 went down, 2 went up)", "bool", &G::SqIsPushRButton},
    {"IsPushMButton", "mode int (0 down, 1 went down, 2 went up)", "bool", &G::SqIsPushMButton},
    {"GetMousePosX", "", "int", &G::SqGetMousePosX},
    {"GetMousePosY", "", "int", &G::SqGetMousePosY},
    {"IsPushGameKey", "game key name string (\"GK_OK\"), mode int (0 down, 1 went down, 2 went up)", "bool",
     &G::SqIsPushGameKey},
    {"SetGuardMouse", "frames int", "none", &G::SqSetGuardMouse},
    {"IsGuardMouse", "", "bool", &G::SqIsGuardMouse},
    {"GetRandom", "n int", "int", &G::SqGetRandom},
    {"GetSin", "angle int (512 a turn)", "float", &G::SqGetSin},
    {"GetCos", "angle int (512 a turn)", "float", &G::SqGetCos},
    {"CreateCounter", "id int, kind int (0 linear, 1 quadratic, 2 logarithmic, 3 sine)", "bool",
     &G::SqCreateCounter},
    {"ReleaseCounter", "id int", "none", &G::SqReleaseCounter},
    {"SetCounter", "id int, start int, end int, frames int", "none", &G::SqSetCounter},
    {"GetCounterValue", "id int, position int", "int", &G::SqGetCounterValue},
};

// One row of a name table. Both the keyboard and the game key table use this shape, so a single
// LookUp serves the two.
struct KeyName {
  // The number handed to the keyboard or virtual key object when a script asks about this name.
  int code;
  // The exact spelling a script must pass. It is compared byte for byte, so "vk_space" does not
  // match "VK_SPACE".
  const char* name;
};

// Windows virtual-key codes by their constants' names.
const KeyName kKeyNames[] = {
    {0x01, "VK_LBUTTON"}, {0x02, "VK_RBUTTON"}, {0x03, "VK_CANCEL"}, {0x04, "VK_MBUTTON"}, {0x08, "VK_BACK"},
    {0x09, "VK_TAB"}, {0x0C, "VK_CLEAR"}, {0x0D, "VK_RETURN"}, {0x10, "VK_SHIFT"}, {0x11, "VK_CONTROL"},
    {0x12, "VK_MENU"}, {0x13, "VK_PAUSE"}, {0x14, "VK_CAPITAL"}, {0x15, "VK_KANA"}, {0x17, "VK_JUNJA"},
    {0x18, "VK_FINAL"}, {0x19, "VK_KANJI"}, {0x1B, "VK_ESCAPE"}, {0x1C, "VK_CONVERT"}, {0x1D, "VK_NONCONVERT"},
    {0x1E, "VK_ACCEPT"}, {0x1F, "VK_MODECHANGE"}, {0x20, "VK_SPACE"}, {0x21, "VK_PRIOR"}, {0x22, "VK_NEXT"},
    {0x23, "VK_END"}, {0x24, "VK_HOME"}, {0x25, "VK_LEFT"}, {0x26, "VK_UP"}, {0x27, "VK_RIGHT"},
    {0x28, "VK_DOWN"}, {0x29, "VK_SELECT"}, {0x2A, "VK_PRINT"}, {0x2B, "VK_EXECUTE"}, {0x2C, "VK_SNAPSHOT"},
    {0x2D, "VK_INSERT"}, {0x2E, "VK_DELETE"}, {0x2F, "VK_HELP"}, {0x30, "VK_0"}, {0x31, "VK_1"},
    {0x32, "VK_2"}, {0x33, "VK_3"}, {0x34, "VK_4"}, {0x35, "VK_5"}, {0x36, "VK_6"},
    {0x37, "VK_7"}, {0x38, "VK_8"}, {0x39, "VK_9"}, {0x41, "VK_A"}, {0x42, "VK_B"},
    {0x43, "VK_C"}, {0x44, "VK_D"}, {0x45, "VK_E"}, {0x46, "VK_F"}, {0x47, "VK_G"},
    {0x48, "VK_H"}, {0x49, "VK_I"}, {0x4A, "VK_J"}, {0x4B, "VK_K"}, {0x4C, "VK_L"},
    {0x4D, "VK_M"}, {0x4E, "VK_N"}, {0x4F, "VK_O"}, {0x50, "VK_P"}, {0x51, "VK_Q"},
    {0x52, "VK_R"}, {0x53, "VK_S"}, {0x54, "VK_T"}, {0x55, "VK_U"}, {0x56, "VK_V"},
    {0x57, "VK_W"}, {0x58, "VK_X"}, {0x59, "VK_Y"}, {0x5A, "VK_Z"}, {0x5B, "VK_LWIN"},
    {0x5C, "VK_RWIN"}, {0x5D, "VK_APPS"}, {0x5F, "VK_SLEEP"}, {0x60, "VK_NUMPAD0"}, {0x61, "VK_NUMPAD1"},
    {0x62, "VK_NUMPAD2"}, {0x63, "VK_NUMPAD3"}, {0x64, "VK_NUMPAD4"}, {0x65, "VK_NUMPAD5"}, {0x66, "VK_NUMPAD6"},
    {0x67, "VK_NUMPAD7"}, {0x68, "VK_NUMPAD8"}, {0x69, "VK_NUMPAD9"}, {0x6A, "VK_MULTIPLY"}, {0x6B, "VK_ADD"},
    {0x6C, "VK_SEPARATOR"}, {0x6D, "VK_SUBTRACT"}, {0x6E, "VK_DECIMAL"}, {0x6F, "VK_DIVIDE"}, {0x70, "VK_F1"},
    {0x71, "VK_F2"}, {0x72, "VK_F3"}, {0x73, "VK_F4"}, {0x74, "VK_F5"}, {0x75, "VK_F6"},
    {0x76, "VK_F7"}, {0x77, "VK_F8"}, {0x78, "VK_F9"}, {0x79, "VK_F10"}, {0x7A, "VK_F11"},
    {0x7B, "VK_F12"}, {0x7C, "VK_F13"}, {0x7D, "VK_F14"}, {0x7E, "VK_F15"}, {0x7F, "VK_F16"},
    {0x80, "VK_F17"}, {0x81, "VK_F18"}, {0x82, "VK_F19"}, {0x83, "VK_F20"}, {0x84, "VK_F21"},
    {0x85, "VK_F22"}, {0x86, "VK_F23"}, {0x87, "VK_F24"}, {0x90, "VK_NUMLOCK"}, {0x91, "VK_SCROLL"},
    {0xA0, "VK_LSHIFT"}, {0xA1, "VK_RSHIFT"}, {0xA2, "VK_LCONTROL"}, {0xA3, "VK_RCONTROL"}, {0xA4, "VK_LMENU"},
    {0xA5, "VK_RMENU"}, {0xBA, "VK_OEM_1"}, {0xBB, "VK_OEM_PLUS"}, {0xBC, "VK_OEM_COMMA"}, {0xBD, "VK_OEM_MINUS"},
    {0xBE, "VK_OEM_PERIOD"}, {0xBF, "VK_OEM_2"}, {0xC0, "VK_OEM_3"}, {0xDB, "VK_OEM_4"}, {0xDC, "VK_OEM_5"},
    {0xDD, "VK_OEM_6"}, {0xDE, "VK_OEM_7"}, {0xDF, "VK_OEM_8"}, {0xE1, "VK_OEM_AX"}, {0xE2, "VK_OEM_102"},
    {0xE3, "VK_ICO_HELP"}, {0xE4, "VK_ICO_00"}, {0xE5, "VK_PROCESSKEY"}, {0xE6, "VK_ICO_CLEAR"}, {0xE9, "VK_OEM_RESET"},
    {0xEA, "VK_OEM_JUMP"}, {0xEB, "VK_OEM_PA1"}, {0xEC, "VK_OEM_PA2"}, {0xED, "VK_OEM_PA3"}, {0xEE, "VK_OEM_WSCTRL"},
    {0xEF, "VK_OEM_CUSEL"}, {0xF0, "VK_OEM_ATTN"}, {0xF1, "VK_OEM_FINISH"}, {0xF2, "VK_OEM_COPY"}, {0xF3, "VK_OEM_AUTO"},
    {0xF4, "VK_OEM_ENLW"}, {0xF5, "VK_OEM_BACKTAB"}, {0xF6, "VK_ATTN"}, {0xF7, "VK_CRSEL"}, {0xF8, "VK_EXSEL"},
    {0xF9, "VK_EREOF"}, {0xFA, "VK_PLAY"}, {0xFB, "VK_ZOOM"}, {0xFC, "VK_NONAME"}, {0xFD, "VK_PA1"},
    {0xFE, "VK_OEM_CLEAR"},
};

// Rows are found by name, so their order carries no meaning and the codes need not ascend: GK_SKIP
// is 4 although it stands third. Code 0, GK_OK, is also the one _RouteMouse asks for when it
// decides whether a button is being pressed.
const KeyName kGameKeyNames[] = {
    {0, "GK_OK"}, {1, "GK_NO"}, {4, "GK_SKIP"}, {2, "GK_PAGEUP"}, {3, "GK_PAGEDOWN"},
};

// Script percentages to the sound's per mille, saturating instead of overflowing.
int Percent(int value) { return static_cast<int>(std::clamp<int64_t>(static_cast<int64_t>(value) * 10, INT32_MIN, INT32_MAX)); }

// Takes the table as an array reference, so its length N is deduced from the argument and a table
// can grow without a count to maintain. The caller must rule out a null name first, because strcmp
// may not be given one.
template <size_t N>
int LookUp(const KeyName (&table)[N], const char* name) {
  // A plain scan from the front: the first equal name wins, and the cost grows with the table on
  // each query a script makes.
  for (const KeyName& k : table)
    if (std::strcmp(k.name, name) == 0) return k.code;
  // No row matched. For the keyboard table 0 is not the code of any listed key.
  return 0;
}

}  // namespace

// The null test has to come before LookUp, which would pass the pointer on to strcmp. "VK_SPACE"
// gives 0x20; a null or unlisted name gives 0.
int ScriptKeyCode(const char* name) { return name == nullptr ? 0 : LookUp(kKeyNames, name); }
// Same null guard as for the keyboard, but against the game key table, whose codes are small
// indexes and not Windows key codes: "GK_PAGEDOWN" gives 3.
int ScriptGameKey(const char* name) { return name == nullptr ? 0 : LookUp(kGameKeyNames, name); }

// Hands out the very table that RegisterScriptFunctions walks, so a reference generated from it
// lists the same names that get bound. The reference stays valid as long as the program's static
// data does.
const std::vector<ScriptFunctionInfo>& CGameScript::GetFunctionTable() { return kFunctions; }

// The body runs before the members are destroyed, so the order of teardown is fixed here and does
// not depend on how the members are declared.
CGameScript::~CGameScript() {
  // The machine goes first, so no script function can reach a task being deleted.
  m_Squirrel.Close();
  // Takes the tasks out of the task control and flags the pool entries. No sweep follows, so the
  // flagged entries remain in the pools until the pools themselves are destroyed.
  ReleaseAllTasks();
  // Counters are not tasks, so ReleaseAllTasks does not reach them and they need this step of
  // their own.
  DeleteAllCounters();
}

// May be called again to restart scripting: the former machine is closed before a new one is
// opened. Tasks, counters and the stored kind volumes are not touched here, so a caller that wants
// an empty stage must also call ReleaseAllTasks and DeleteAllCounters.
bool CGameScript::Initialize(int stackSize) {
  m_Squirrel.Close();
  // A new machine starts over: a load that fails again is reported afresh.
  m_FailedLoads.Flush();
  // On failure nothing is registered and the former machine is already closed, so the object is
  // left without a running machine until a later call succeeds.
  if (!m_Squirrel.Open(stackSize)) return false;
  // Must follow Open, since registration does nothing while no machine is open.
  RegisterScriptFunctions();
  return true;
}

// Binds the table to the machine that is open now. Each new machine needs this again, which is why
// Initialize calls it after every successful Open.
void CGameScript::RegisterScriptFunctions() {
  if (!m_Squirrel.IsOpen()) return;
  // Passes this along with each member pointer, so the object must stay at its address while the
  // machine is open. A function becomes callable from scripts by having a row in kFunctions;
  // declaring the member alone is not enough.
  for (const ScriptFunctionInfo& f : kFunctions) m_Squirrel.RegisterMemberFunction(f.name, f.member, this);
}

// Call once a frame. The order matters: a script that wakes here sees button states computed from
// this frame's mouse, and sprites it moves are already in place when the tasks update afterwards.
void CGameScript::Update() {
  _RouteMouse();
  // Continues a script that stopped in Suspend. One that has not suspended itself is left alone,
  // so Update never starts a script; it only resumes one.
  if (m_Squirrel.IsSuspended()) m_Squirrel.WakeUp();
  m_TaskControl.Update();
  // Last, so that entries flagged earlier in the frame, by the script or by outside callers, are
  // cleared before the next frame routes the mouse.
  _UpdatePools();
}

// The id does not say what kind of task it names, so every pool is told. A sprite and a button
// loaded under the same id are therefore both flagged by one release. Sounds escape this because
// their ids are shifted by SOUND_ID_OFFSET: callers must pass the shifted id to release a sound.
void CGameScript::ReleaseTaskById(int id) {
  m_TaskControl.RemoveTaskById(id);
  m_SpritePool.FlagRemoved(id);
  m_DivideSpritePool.FlagRemoved(id);
  m_ButtonSpritePool.FlagRemoved(id);
  m_ParticleSpritePool.FlagRemoved(id);
  m_SoundPool.FlagRemoved(id);
}

// The wholesale form of ReleaseTaskById, covering the same task control and the same five pools. A
// new pool has to be added here, in ReleaseTaskById and in _UpdatePools alike, or its entries
// would outlive their release. Counters are left as they are.
void CGameScript::ReleaseAllTasks() {
  m_TaskControl.RemoveAllTask();
  m_SpritePool.FlagAllRemoved();
  m_DivideSpritePool.FlagAllRemoved();
  m_ButtonSpritePool.FlagAllRemoved();
  m_ParticleSpritePool.FlagAllRemoved();
  m_SoundPool.FlagAllRemoved();
}

// Clears out the entries that the release methods flagged. Keeping this apart from the flagging
// lets a release happen while code is still walking a pool's entries, without the list changing
// underneath it.
void CGameScript::_UpdatePools() {
  m_SpritePool.Sweep();
  m_DivideSpritePool.Sweep();
  m_ButtonSpritePool.Sweep();
  m_ParticleSpritePool.Sweep();
  m_SoundPool.Sweep();
}

// Sets the level for a whole kind of sound, now and later: sounds already in the pool are changed
// at once, and the stored level is what SqLoadSound gives to the next sound of that kind.
void CGameScript::ApplyKindVolume(int kind, int level) {
  // The sign is tested before the cast to size_t, where -1 would turn into a huge index. A kind
  // outside the array changes neither the stored levels nor the loaded sounds.
  if (kind < 0 || kind >= static_cast<int>(m_KindVolume.size())) return;
  // Stored even when no sound of the kind is loaded, since the loader reads it from here.
  m_KindVolume[static_cast<size_t>(kind)] = level;
  for (const auto& entry : m_SoundPool.GetEntries())
    if (entry.task->GetKind() == kind) entry.task->SetKindVolume(level);
}

namespace {
// In unsigned arithmetic: an id near the top of the range wraps instead of overflowing.
int SoundTaskId(int id) { return static_cast<int>(static_cast<uint32_t>(id) + CGameScript::SOUND_ID_OFFSET); }
}  // namespace

// Takes the id as the script wrote it and adds the offset itself. Passing an id that has already
// gone through SoundTaskId would shift it twice and miss the sound. Callers must expect null when
// no sound has that id.
CGameScript_SoundTask* CGameScript::_FindSound(int id) const { return m_SoundPool.FindTask(SoundTaskId(id)); }

// Gives the mouse to one button at a time. Buttons are asked in pool order, and the first whose
// rectangle holds the pointer takes it; those after it are told there is no mouse and no press.
// With two buttons overlapping at (50, 50), only the earlier entry gets the real position, so one
// click cannot work both.
void CGameScript::_RouteMouse() {
  // Without a mouse object these values stay, and the buttons get the same "no mouse" position
  // that a shielded button gets.
  int x = CGameScript_ButtonSpriteTask::kNoMouse, y = CGameScript_ButtonSpriteTask::kNoMouse;
  if (m_pMouse != nullptr) m_pMouse->GetPos(x, y);
  // The press comes from game key 0, GK_OK, and not from the mouse object. Without a virtual key
  // object the buttons still receive the position but are never told of a press.
  const bool pressed = m_pVirtualKey != nullptr && m_pVirtualKey->IsPressed(0);
  bool taken = false;
  // Flagged entries too: a button released this frame still shields the ones loaded after it until the sweep.
  for (const auto& entry : m_ButtonSpritePool.GetEntries()) {
    // Every button is updated each frame, shielded or not. Skipping the shielded ones would leave
    // them with the hover state of the last frame in which they had the mouse.
    CGameScript_ButtonSpriteTask* button = entry.task;
    if (!taken)
      button->UpdateButtonInput(x, y, pressed);
    else
      button->UpdateButtonInput(CGameScript_ButtonSpriteTask::kNoMouse, CGameScript_ButtonSpriteTask::kNoMouse, false);
    // Read after the button's own update, so the button that takes the mouse has already had the
    // real position. The test looks only at the rectangle, not at whether the button reacted.
    // Right and bottom edges are excluded: a button from 100 to 200 covers x 100 to 199, and a
    // neighbour starting at 200 does not share a pixel with it.
    const RECT r = button->GetButtonRect();
    if (r.left <= x && x < r.right && r.top <= y && y < r.bottom) taken = true;
  }
}

// The pointer returned is still owned by the entry. It is good until that id is released or
// replaced, so callers use it at once and do not keep it.
Base::Math::ICounter* CGameScript::FindCounter(int id) {
  for (CounterEntry& e : m_Counters)
    if (e.id == id) return e.counter.get();
  // An unknown id is an ordinary case for scripts, and both script functions that call this test
  // for null.
  return nullptr;
}

// Takes over the entry and the counter in it. The id is released first, so creating a counter
// under a used id replaces the old one and no id occurs twice in the list.
void CGameScript::AddCounter(CounterEntry entry) {
  ReleaseCounter(entry.id);
  m_Counters.push_back(std::move(entry));
}

// An id without a counter is simply ignored; AddCounter relies on this, as it calls here for new
// ids too.
void CGameScript::ReleaseCounter(int id) {
  for (auto it = m_Counters.begin(); it != m_Counters.end(); ++it)
    if (it->id == id) {
      // The erase invalidates the iterator, so the loop must end here. Stopping at the first match
      // is enough because AddCounter keeps ids unique.
      m_Counters.erase(it);
      return;
    }
}

// Destroys the counters along with their entries, so any pointer obtained from FindCounter is dead
// afterwards.
void CGameScript::DeleteAllCounters() { m_Counters.clear(); }

// ---- coroutine, message box, release --------------------------------------------------------------------

int CGameScript::SqSuspend(CSquirrel* s) { return s->Suspend(); }

// Shows a modal Windows box, so this call does not return, and the frame does not go on, until the
// player answers. Text and caption are copied into local strings first, which keeps them valid for
// that whole time.
int CGameScript::SqMessageBox(CSquirrel* s) {
  const std::string text = s->GetString(0);
  const std::string caption = s->GetString(1);
  const int buttons = s->GetInt(2);
  const int icon = s->GetInt(3);
  // An icon value other than 1 or 2 shows a box without an icon. The 0 it leaves is also the flag
  // for a single OK button, so only Yes/No has to be added below: buttons 1 with icon 2 gives
  // MB_ICONERROR | MB_YESNO.
  UINT type = icon == 1 ? MB_ICONINFORMATION : icon == 2 ? MB_ICONERROR : 0;
  // Other button values show no box; the script still receives its one result.
  if (buttons != 0 && buttons != 1) {
    // The return value counts the pushed results, so each path that returns 1 must have pushed
    // exactly one.
    s->PushBool(false);
    return 1;
  }
  if (buttons == 1) type |= MB_YESNO;
  // With the game window as owner, the box stays in front of it and the window takes no input
  // while the box is open.
  const HWND owner = Base::AppFrame::CAppManager::GetInstance().GetHWnd();
  const int answer = MessageBoxA(owner, text.c_str(), caption.c_str(), type);
  // An OK box reports true whatever the call answered, as there is nothing to choose. For Yes/No
  // only the Yes button gives true.
  s->PushBool(buttons == 0 ? true : answer == IDYES);
  return 1;
}

// Serves four script names: the release functions of plain, divided, button and particle sprites
// all bind to it. That works because ReleaseTaskById goes by id through all the pools, so no kind
// is needed.
int CGameScript::SqReleaseSprite(CSquirrel* s) {
  ReleaseTaskById(s->GetInt(0));
  return 0;
}

// ---- sprites and divided sprites ---------------------------------------------------------------------------

int CGameScript::SqLoadSprite(CSquirrel* s) {
  // The id is only used once the load has succeeded. Reading and loading come first, so a failed
  // load leaves the pool as it was.
  const int id = s->GetInt(0);
  auto* task = new CGameScript_SpriteTask(m_pTexturePool);
  // Until AddScriptTask takes the task, this function is its sole owner, hence the delete on the
  // failure path. The other loaders that can fail follow the same pattern.
  if (!task->Load(s->GetString(1).c_str(), s->GetBool(2))) {
    delete task;
    s->PushBool(false);
    return 1;
  }
  // From here on the task is reached through its id and must not be deleted directly;
  // ReleaseTaskById is the way to end it.
  AddScriptTask(m_SpritePool, {id, task, false});
  s->PushBool(true);
  return 1;
}

int CGameScript::SqLoadDivideSprite(CSquirrel* s) {
  const int id = s->GetInt(0);
  auto* task = new CGameScript_DivideSpriteTask(m_pTexturePool);
  // Same order as SqLoadSprite, with the columns and rows of the picture's grid as arguments 3 and
  // 4. SetDivideSpriteNum later chooses the cell to show.
  if (!task->Load(s->GetString(1).c_str(), s->GetBool(2), s->GetInt(3), s->GetInt(4))) {
    delete task;
    s->PushBool(false);
    return 1;
  }
  AddScriptTask(m_DivideSpritePool, {id, task, false});
  s->PushBool(true);
  return 1;
}

// The kind comes before the file here, so the file is argument 2 and the load flag 3, one further
// on than in the other sprite loaders.
int CGameScript::SqLoadButtonSprite(CSquirrel* s) {
  const int id = s->GetInt(0);
  int cells[10];
  // Arguments 6 to 15 are five column and row pairs, kept flat in the order the table describes:
  // normal, over, pushed, pushed-and-over, disabled. Argument 12, for example, lands in cells[6],
  // the column of the pushed-and-over cell.
  for (int i = 0; i < 10; ++i) cells[i] = s->GetInt(6 + i);
  auto* task = new CGameScript_ButtonSpriteTask(m_pTexturePool);
  if (!task->Load(s->GetInt(1), s->GetString(2).c_str(), s->GetBool(3), s->GetInt(4), s->GetInt(5), cells)) {
    delete task;
    s->PushBool(false);
    return 1;
  }
  AddScriptTask(m_ButtonSpritePool, {id, task, false});
  s->PushBool(true);
  return 1;
}

// The setters and getters below differ only in the pool and the widget member they reach; a missing widget
// changes nothing and reads false, 0 or 0.0.
#define SCRIPT_SETTER(Name, pool, call)          \
  int CGameScript::Sq##Name(CSquirrel* s) {      \
    if (auto* t = pool.FindTask(s->GetInt(0))) { \
      t->call;                                   \
    }                                            \
    return 0;                                    \
  }
// The expression may use both t and s. The conditional operator evaluates only the branch it
// takes, so t is not touched when it is null and further arguments are read only for a widget that
// exists. Type{} has the same type as the cast, which keeps both branches alike, and exactly one
// result is pushed in either case. The setter above pushes none and so returns 0.
#define SCRIPT_GETTER(Name, pool, Push, Type, expr)  \
  int CGameScript::Sq##Name(CSquirrel* s) {          \
    auto* t = pool.FindTask(s->GetInt(0));           \
    s->Push(t != nullptr ? static_cast<Type>(expr) : Type{}); \
    return 1;                                        \
  }

// Writes the whole placement API for one kind of sprite. Kind is pasted into the function names,
// so DivideSprite yields SqSetDivideSpritePos, SqIsDivideSpriteLinear and so on, which must match
// the declarations and the rows of kFunctions. Argument 0 is the id, so the widget's own arguments
// start at 1. IsEnable uses the constant true: a widget that is found answers true, a missing one
// gets the empty bool, false.
#define SCRIPT_PLACEMENT(Kind, pool)                                                                      \
  SCRIPT_SETTER(Set##Kind##Linear, pool, SetLinear(s->GetBool(1)))                                        \
  SCRIPT_SETTER(Set##Kind##Pos, pool, SetPos(s->GetInt(1), s->GetInt(2)))                                 \
  SCRIPT_SETTER(Set##Kind##Bright, pool, SetBright(s->GetInt(1)))                                         \
  SCRIPT_SETTER(Set##Kind##Scale, pool, SetScale(s->GetFloat(1), s->GetFloat(2), s->GetInt(3), s->GetInt(4))) \
  SCRIPT_SETTER(Set##Kind##Rotate, pool,                                                                  \
                SetRotate(s->GetInt(1), s->GetInt(2), s->GetInt(3), s->GetInt(4), s->GetInt(5)))          \
  SCRIPT_GETTER(IsEnable##Kind, pool, PushBool, bool, true)                                               \
  SCRIPT_GETTER(Is##Kind##Linear, pool, PushBool, bool, t->IsLinear())                                    \
  SCRIPT_GETTER(Get##Kind##PosX, pool, PushInt, int, t->GetPosX())                                        \
  SCRIPT_GETTER(Get##Kind##PosY, pool, PushInt, int, t->GetPosY())                                        \
  SCRIPT_GETTER(Get##Kind##Bright, pool, PushInt, int, t->GetBright())                                    \
  SCRIPT_GETTER(Get##Kind##ScaleX, pool, PushFloat, float, t->GetScaleX())                                \
  SCRIPT_GETTER(Get##Kind##ScaleY, pool, PushFloat, float, t->GetScaleY())                                \
  SCRIPT_GETTER(Get##Kind##ScaleCenterX, pool, PushInt, int, t->GetScaleCenterX())                        \
  SCRIPT_GETTER(Get##Kind##ScaleCenterY, pool, PushInt, int, t->GetScaleCenterY())                        \
  SCRIPT_GETTER(Get##Kind##RotateX, pool, PushInt, int, t->GetRotateX())                                  \
  SCRIPT_GETTER(Get##Kind##RotateY, pool, PushInt, int, t->GetRotateY())                                  \
  SCRIPT_GETTER(Get##Kind##RotateZ, pool, PushInt, int, t->GetRotateZ())                                  \
  SCRIPT_GETTER(Get##Kind##RotateCenterX, pool, PushInt, int, t->GetRotateCenterX())                      \
  SCRIPT_GETTER(Get##Kind##RotateCenterY, pool, PushInt, int, t->GetRotateCenterY())

// The two kinds whose task classes offer all the members the macro names, SetLinear and IsLinear
// included. Buttons have no linear switch in the script API and are written out one by one further
// down.
SCRIPT_PLACEMENT(Sprite, m_SpritePool)
SCRIPT_PLACEMENT(DivideSprite, m_DivideSpritePool)

namespace {
// GetSize delivers width and height together through references, while a getter macro needs a
// single expression. These small overloads turn the pair into one value, and the type of t picks
// the right one.
int Width(const CGameScript_SpriteTask* t) {
  int w = 0, h = 0;
  t->GetSize(w, h);
  return w;
}
int Height(const CGameScript_SpriteTask* t) {
  int w = 0, h = 0;
  t->GetSize(w, h);
  return h;
}
// For a divided sprite the script is given the size of one cell, which is what it needs to place
// the sprite, and not the size of the whole picture.
int Width(const CGameScript_DivideSpriteTask* t) {
  int w = 0, h = 0;
  t->GetCellSize(w, h);
  return w;
}
int Height(const CGameScript_DivideSpriteTask* t) {
  int w = 0, h = 0;
  t->GetCellSize(w, h);
  return h;
}
}  // namespace

// The same text Width(t) calls a different overload in each line, chosen by the task type of the
// pool. The helpers therefore have to be declared above these lines.
SCRIPT_GETTER(GetSpriteWidth, m_SpritePool, PushInt, int, Width(t))
SCRIPT_GETTER(GetSpriteHeight, m_SpritePool, PushInt, int, Height(t))
SCRIPT_GETTER(GetDivideSpriteWidth, m_DivideSpritePool, PushInt, int, Width(t))
SCRIPT_GETTER(GetDivideSpriteHeight, m_DivideSpritePool, PushInt, int, Height(t))
SCRIPT_SETTER(SetDivideSpriteNum, m_DivideSpritePool, SetCell(s->GetInt(1), s->GetInt(2)))
SCRIPT_GETTER(GetDivideSpriteNumX, m_DivideSpritePool, PushInt, int, t->GetCellX())
SCRIPT_GETTER(GetDivideSpriteNumY, m_DivideSpritePool, PushInt, int, t->GetCellY())

namespace {
// A button hands out its position as a pair, unlike the other sprites with their GetPosX and
// GetPosY, so it needs helpers of its own. They take a non-const pointer, where the size helpers
// above take a const one.
int PosX(CGameScript_ButtonSpriteTask* t) {
  int x = 0, y = 0;
  t->GetPos(x, y);
  return x;
}
int PosY(CGameScript_ButtonSpriteTask* t) {
  int x = 0, y = 0;
  t->GetPos(x, y);
  return y;
}
// Further overloads of the same names for buttons, so the getter lines below read like those of
// the other sprites.
int Width(CGameScript_ButtonSpriteTask* t) {
  int w = 0, h = 0;
  t->GetSize(w, h);
  return w;
}
int Height(CGameScript_ButtonSpriteTask* t) {
  int w = 0, h = 0;
  t->GetSize(w, h);
  return h;
}
}  // namespace

// A shorthand for the lines below. It works as a macro argument because the pool parameter is
// neither pasted nor quoted, so it is expanded before it is inserted. It is undefined right after
// the block, since a one-letter macro would replace that letter wherever it stood alone.
#define B m_ButtonSpritePool
// IsEnable tells whether a button with this id exists, not whether it can be clicked;
// IsDisableButtonSprite answers for the state. The hover and push queries report what _RouteMouse
// fed the button earlier in the frame, changed by any PushDown, PushUp or Disable the script has
// called since. SetButtonSpriteEnableIntersect stands behind two script names, the ModeAlpha one
// included.
SCRIPT_GETTER(IsEnableButtonSprite, B, PushBool, bool, true)
SCRIPT_SETTER(SetButtonSpriteEnableIntersect, B, SetMouseEnable(s->GetBool(1)))
SCRIPT_GETTER(GetButtonSpriteEnableIntersect, B, PushBool, bool, t->IsMouseEnable())
SCRIPT_SETTER(PushDownButtonSprite, B, PushDown())
SCRIPT_SETTER(PushUpButtonSprite, B, PushUp())
SCRIPT_SETTER(DisableButtonSprite, B, Disable())
SCRIPT_GETTER(IsIntersectButtonSprite, B, PushBool, bool, t->IsIntersect(s->GetInt(1), s->GetInt(2)))
SCRIPT_GETTER(IsIntersectMouseButtonSprite, B, PushBool, bool, t->IsIntersectMouse())
SCRIPT_GETTER(IsIntersectMouseButtonSpriteFirst, B, PushBool, bool, t->IsIntersectMouseFirst())
SCRIPT_GETTER(IsPushButtonSprite, B, PushBool, bool, t->IsPush())
SCRIPT_GETTER(IsPushDownButtonSprite, B, PushBool, bool, t->IsPushDown())
SCRIPT_GETTER(IsPushUpButtonSprite, B, PushBool, bool, t->IsPushUp())
SCRIPT_GETTER(IsDisableButtonSprite, B, PushBool, bool, t->IsDisable())
SCRIPT_SETTER(SetButtonSpritePos, B, SetPos(s->GetInt(1), s->GetInt(2)))
SCRIPT_SETTER(SetButtonSpriteBright, B, SetBright(s->GetInt(1)))
SCRIPT_SETTER(SetButtonSpriteScale, B, SetScale(s->GetFloat(1), s->GetFloat(2), s->GetInt(3), s->GetInt(4)))
SCRIPT_SETTER(SetButtonSpriteRotate, B, SetRotate(s->GetInt(1), s->GetInt(2), s->GetInt(3), s->GetInt(4), s->GetInt(5)))
SCRIPT_GETTER(GetButtonSpriteWidth, B, PushInt, int, Width(t))
SCRIPT_GETTER(GetButtonSpriteHeight, B, PushInt, int, Height(t))
SCRIPT_GETTER(GetButtonSpritePosX, B, PushInt, int, PosX(t))
SCRIPT_GETTER(GetButtonSpritePosY, B, PushInt, int, PosY(t))
SCRIPT_GETTER(GetButtonSpriteBright, B, PushInt, int, t->GetBright())
SCRIPT_GETTER(GetButtonSpriteScaleX, B, PushFloat, float, t->GetScaleX())
SCRIPT_GETTER(GetButtonSpriteScaleY, B, PushFloat, float, t->GetScaleY())
SCRIPT_GETTER(GetButtonSpriteScaleCenterX, B, PushInt, int, t->GetScaleCenterX())
SCRIPT_GETTER(GetButtonSpriteScaleCenterY, B, PushInt, int, t->GetScaleCenterY())
SCRIPT_GETTER(GetButtonSpriteRotateX, B, PushInt, int, t->GetRotateX())
SCRIPT_GETTER(GetButtonSpriteRotateY, B, PushInt, int, t->GetRotateY())
SCRIPT_GETTER(GetButtonSpriteRotateZ, B, PushInt, int, t->GetRotateZ())
SCRIPT_GETTER(GetButtonSpriteRotateCenterX, B, PushInt, int, t->GetRotateCenterX())
SCRIPT_GETTER(GetButtonSpriteRotateCenterY, B, PushInt, int, t->GetRotateCenterY())
#undef B

#undef SCRIPT_PLACEMENT
#undef SCRIPT_GETTER
#undef SCRIPT_SETTER

// ---- particle emitters -------------------------------------------------------------------------------------

int CGameScript::SqLoadParticleSprite(CSquirrel* s) {
  // This loader has no failure path: a missing picture is skipped, as the table tells authors, and
  // the script gets true whatever was found.
  const int id = s->GetInt(0);
  std::string files[CGameScript_ParticleSpriteTask::kPictures];
  // Pictures are arguments 1 to kPictures, which the table gives as five. Direction, speed and
  // count are then read at the fixed places 6, 7 and 8, so a change to kPictures means moving
  // those indexes and the table text with it.
  for (int i = 0; i < CGameScript_ParticleSpriteTask::kPictures; ++i) files[i] = s->GetString(1 + i);
  // The emitter is told the window size once, at creation. Without configuration data it gets 0 by
  // 0.
  const int width = m_pConfigData != nullptr ? m_pConfigData->GetWindowWidth() : 0;
  const int height = m_pConfigData != nullptr ? m_pConfigData->GetWindowHeight() : 0;
  auto* task = new CGameScript_ParticleSpriteTask(m_pTexturePool, width, height);
  task->Load(files, s->GetInt(6), s->GetInt(7), s->GetInt(8));
  AddScriptTask(m_ParticleSpritePool, {id, task, false});
  s->PushBool(true);
  return 1;
}

// Written out by hand, like the bright setter below, because the script macros have been undefined
// by now and an emitter offers only these two of the placement functions.
int CGameScript::SqIsEnableParticleSprite(CSquirrel* s) {
  s->PushBool(m_ParticleSpritePool.FindTask(s->GetInt(0)) != nullptr);
  return 1;
}

int CGameScript::SqSetParticleSpriteBright(CSquirrel* s) {
  if (auto* t = m_ParticleSpritePool.FindTask(s->GetInt(0))) t->SetBright(s->GetInt(1));
  return 0;
}

// ---- sounds -------------------------------------------------------------------------------------------------

int CGameScript::SqLoadSound(CSquirrel* s) {
  // Shifted at once, so that the pool entry carries the same id that _FindSound and SqReleaseSound
  // compute. Sprite 5 and sound 5 can then exist side by side.
  const int id = SoundTaskId(s->GetInt(0));
  auto* task = new CGameScript_SoundTask();
  const int kind = s->GetInt(2);
  // Another kind follows no configured level. A sound of a known kind is heard at its kind's level from its
  // first play: a menu's music plays as loud before the settings were last changed as after.
  if (kind >= 0 && kind < static_cast<int>(m_KindVolume.size())) {
    // The task must know its kind, not just the level: ApplyKindVolume compares it to find the
    // sounds to change when the player moves a volume setting later.
    task->SetKind(kind);
    task->SetKindVolume(m_KindVolume[static_cast<size_t>(kind)]);
  }
  // Kept in a named string because it is needed twice, for opening and for the log line on
  // failure.
  const std::string file = s->GetString(1);
  if (!task->Open(file.c_str())) {
    // Named in the log with why, as a picture that cannot be loaded is. A script that asks again every frame
    // gets its line once and then a count.
    m_FailedLoads.Print("CGameScript::LoadSound() サウンドを読み込めませんでした: %s<%s>",
                        task->GetSound().GetOpenFailure().c_str(), Base::Auxiliary::PathForPeople(file).c_str());
    // Only after the log line, which asks the task's sound why the opening failed.
    delete task;
    s->PushBool(false);
    return 1;
  }
  AddScriptTask(m_SoundPool, {id, task, false});
  s->PushBool(true);
  return 1;
}

// Has to apply the offset itself, since ReleaseTaskById takes ids as the pools store them. The
// bare script id would release the sprite of that number instead.
int CGameScript::SqReleaseSound(CSquirrel* s) {
  ReleaseTaskById(SoundTaskId(s->GetInt(0)));
  return 0;
}

// The sound counterpart of SCRIPT_GETTER. The difference is the lookup: _FindSound adds the id
// offset, so the lines below use script ids as they come. A missing sound gives false, 0 or 0.0.
#define SOUND_RESULT(Name, Push, Type, expr)   \
  int CGameScript::Sq##Name(CSquirrel* s) {   \
    auto* t = _FindSound(s->GetInt(0));       \
    s->Push(t != nullptr ? static_cast<Type>(expr) : Type{}); \
    return 1;                                 \
  }
// For the fades that report nothing to the script; a missing sound is passed over.
#define SOUND_ACTION(Name, expr)              \
  int CGameScript::Sq##Name(CSquirrel* s) {   \
    if (auto* t = _FindSound(s->GetInt(0))) { \
      expr;                                   \
    }                                         \
    return 0;                                 \
  }

// Playing, fading in and volume changes go to the task, which also holds the level of the sound's
// kind; the other calls go to its sound object. Scripts speak in percent and the sound in per
// mille, so a volume of 50 is sent as 500 and divided by 10 on the way back. That integer division
// drops the remainder: a level of 505 reads as 50, and a pan of -505 as -50.
SOUND_RESULT(PlaySound, PushBool, bool, t->PlayRepeat(s->GetInt(1), s->GetFloat(2)))
SOUND_RESULT(StopSound, PushBool, bool, t->GetSound().Stop())
SOUND_RESULT(PauseSound, PushBool, bool, t->GetSound().Pause())
SOUND_RESULT(ReplaySound, PushBool, bool, t->GetSound().Replay())
SOUND_RESULT(FadeInSound, PushBool, bool, t->FadeIn(s->GetInt(1), s->GetInt(2), s->GetFloat(3)))
SOUND_RESULT(FadeOutSound, PushBool, bool, t->GetSound().FadeOut(s->GetInt(1)))
SOUND_ACTION(FadeVolumeSound, t->FadeVolume(Percent(s->GetInt(1)), s->GetInt(2)))
SOUND_ACTION(FadePanSound, t->GetSound().FadePan(Percent(s->GetInt(1)), s->GetInt(2)))
SOUND_RESULT(SetCurrentPosSound, PushBool, bool, t->GetSound().SetCurrentPos(s->GetFloat(1)))
SOUND_RESULT(GetCurrentPosSound, PushFloat, float, t->GetSound().GetCurrentPos())
SOUND_RESULT(SetVolumeSound, PushBool, bool, t->SetVolume(Percent(s->GetInt(1))))
SOUND_RESULT(GetVolumeSound, PushInt, int, t->GetSound().GetVolumeLevel() / 10)
SOUND_RESULT(SetPanSound, PushBool, bool, t->GetSound().SetPanLevel(Percent(s->GetInt(1))))
SOUND_RESULT(GetPanSound, PushInt, int, t->GetSound().GetPanLevel() / 10)
SOUND_RESULT(SetFrequencySound, PushBool, bool, t->GetSound().SetFrequency(static_cast<DWORD>(s->GetInt(1))))
SOUND_RESULT(GetFrequencySound, PushInt, int, t->GetSound().GetFrequency())
SOUND_RESULT(IsPlaySound, PushBool, bool, t->GetSound().IsPlay())
SOUND_RESULT(IsPauseSound, PushBool, bool, t->GetSound().IsPause())
SOUND_RESULT(IsLoopSound, PushBool, bool, t->GetSound().IsLoop())

#undef SOUND_ACTION
#undef SOUND_RESULT

// ---- input -------------------------------------------------------------------------------------------------

namespace {
// The three queries of an input by mode; false for another mode (which asks nothing).
template <class Down, class Pressed, class Released>
bool ByMode(int mode, Down down, Pressed pressed, Released released) {
  // The queries arrive as callables, so only the one that the mode names is run. Each lambda has a
  // type of its own, which is why the template has three parameters and not one.
  switch (mode) {
    case 0: return down();
    case 1: return pressed();
    case 2: return released();
    default: return false;
  }
}
}  // namespace

// Turns the name into a key code on each call. Without a keyboard the && stops early, so neither
// the mode nor a query is evaluated, and the script still gets its one result, false.
int CGameScript::SqIsPushKey(CSquirrel* s) {
  const int code = ScriptKeyCode(s->GetString(0).c_str());
  auto* k = m_pKeyboard;
  s->PushBool(k != nullptr && ByMode(
                                  s->GetInt(1), [&] { return k->IsDown(code); }, [&] { return k->IsPressed(code); },
                                  [&] { return k->IsReleased(code); }));
  return 1;
}

// Common part of the three mouse button functions. The button number is an argument from C++, so
// the script's first argument is the mode here, where the key functions have the name first and
// the mode second.
int CGameScript::_PushMouseButton(CSquirrel* s, int button) {
  auto* m = m_pMouse;
  bool result = false;
  if (m != nullptr) {
    const int mode = s->GetInt(0);
    switch (button) {
      case 0:
        result = ByMode(mode, [&] { return m->IsDownLeft(); }, [&] { return m->IsPressedLeft(); },
                        [&] { return m->IsReleasedLeft(); });
        break;
      case 1:
        result = ByMode(mode, [&] { return m->IsDownRight(); }, [&] { return m->IsPressedRight(); },
                        [&] { return m->IsReleasedRight(); });
        break;
      // Any number other than 0 and 1 means the middle button; SqIsPushMButton passes 2.
      default:
        result = ByMode(mode, [&] { return m->IsDownMiddle(); }, [&] { return m->IsPressedMiddle(); },
                        [&] { return m->IsReleasedMiddle(); });
        break;
    }
  }
  s->PushBool(result);
  return 1;
}

// The numbers 0, 1 and 2 are private to _PushMouseButton. They are not the VK_ codes of the mouse
// buttons, which start at 1.
int CGameScript::SqIsPushLButton(CSquirrel* s) { return _PushMouseButton(s, 0); }
int CGameScript::SqIsPushRButton(CSquirrel* s) { return _PushMouseButton(s, 1); }
int CGameScript::SqIsPushMButton(CSquirrel* s) { return _PushMouseButton(s, 2); }

// GetPos fills both coordinates and one is pushed, so a script needs two calls for a point.
// Without a mouse the answer is 0, not the kNoMouse value that _RouteMouse uses, and looks the
// same as a pointer at the edge.
int CGameScript::SqGetMousePosX(CSquirrel* s) {
  int x = 0, y = 0;
  if (m_pMouse != nullptr) m_pMouse->GetPos(x, y);
  s->PushInt(x);
  return 1;
}

int CGameScript::SqGetMousePosY(CSquirrel* s) {
  int x = 0, y = 0;
  if (m_pMouse != nullptr) m_pMouse->GetPos(x, y);
  s->PushInt(y);
  return 1;
}

// Works like SqIsPushKey, but asks the virtual key object with a code from the game key table:
// "GK_SKIP" asks for key 4.
int CGameScript::SqIsPushGameKey(CSquirrel* s) {
  const int key = ScriptGameKey(s->GetString(0).c_str());
  auto* v = m_pVirtualKey;
  s->PushBool(v != nullptr && ByMode(
                                  s->GetInt(1), [&] { return v->IsDown(key); }, [&] { return v->IsPressed(key); },
                                  [&] { return v->IsReleased(key); }));
  return 1;
}

int CGameScript::SqSetGuardMouse(CSquirrel* s) {
  // A negative count would read as billions of frames: it guards nothing instead.
  const int frames = s->GetInt(0);
  // Zero is skipped along with the negatives, so a script cannot end a running guard by asking for
  // 0 frames; the call just leaves it as it is.
  if (m_pMouse != nullptr && frames > 0) m_pMouse->DisableForFrames(static_cast<DWORD>(frames));
  return 0;
}

// Asks the mouse itself and not a record kept here, so the answer is true for a disabled mouse
// whoever disabled it.
int CGameScript::SqIsGuardMouse(CSquirrel* s) {
  s->PushBool(m_pMouse != nullptr && m_pMouse->IsDisabled());
  return 1;
}

// ---- random numbers, sines, counters -----------------------------------------------------------------------

int CGameScript::SqGetRandom(CSquirrel* s) {
  // One generator for every script of the process, apart from the particle emitters' own.
  static Base::Math::CRandom random;
  // The generator is built on the first call and then kept. Its sequence runs on from call to
  // call, and Initialize, which opens a new machine, does not restart it.
  s->PushInt(static_cast<int>(random.Get(static_cast<uint32_t>(s->GetInt(0)))));
  return 1;
}

int CGameScript::SqGetSin(CSquirrel* s) {
  // The unit is 512 to the turn, half that of the sprite rotation functions with their 1024. A
  // quarter turn is 128 here and gives 1, but 256 as a sprite angle, so a script must halve a
  // sprite angle before passing it in.
  s->PushFloat(Base::Math::GetSinF(s->GetInt(0)));
  return 1;
}

int CGameScript::SqGetCos(CSquirrel* s) {
  // Same unit as GetSin: 0 gives 1, and half a turn, 256, gives -1.
  s->PushFloat(Base::Math::GetCosF(s->GetInt(0)));
  return 1;
}

// Only chooses the curve. The range and length come from SetCounter, which a script calls before
// it reads values.
int CGameScript::SqCreateCounter(CSquirrel* s) {
  const int id = s->GetInt(0);
  std::unique_ptr<Base::Math::ICounter> counter;
  switch (s->GetInt(1)) {
    case 0: counter = std::make_unique<Base::Math::CLinearCounter>(); break;
    case 1: counter = std::make_unique<Base::Math::CQuadraticCounter>(); break;
    case 2: counter = std::make_unique<Base::Math::CLogCounter>(); break;
    case 3: counter = std::make_unique<Base::Math::CSinCounter>(); break;
    default: break;
  }
  // An unknown kind leaves the pointer empty. AddCounter is not reached then, so a counter already
  // held under this id survives the failed call.
  if (counter == nullptr) {
    s->PushBool(false);
    return 1;
  }
  // A counter under the same id is replaced, together with the range it was set to.
  AddCounter({id, std::move(counter)});
  s->PushBool(true);
  return 1;
}

int CGameScript::SqReleaseCounter(CSquirrel* s) {
  ReleaseCounter(s->GetInt(0));
  return 0;
}

int CGameScript::SqSetCounter(CSquirrel* s) {
  Base::Math::ICounter* counter = FindCounter(s->GetInt(0));
  if (counter == nullptr) return 0;
  // n frames are n - 1 steps, so a script counting its frames from 0 reads the end on its n-th frame.
  const int frames = s->GetInt(3);
  // The count moves one step towards zero whatever its sign: 60 frames become 59 steps, so
  // position 0 is the start and position 59, the 60th frame, the end; -60 becomes -59. The values
  // 1, 0 and -1 pass unchanged, since a step less would turn 1 into 0 steps.
  const int steps = frames > 1 ? frames - 1 : frames < -1 ? frames + 1 : frames;
  counter->Init(s->GetInt(1), s->GetInt(2), steps);
  return 0;
}

// The counter does not advance on its own: the script passes the position with each call and may
// jump or go backwards. An unknown id reads 0, which a script cannot tell from a counter whose
// value is 0.
int CGameScript::SqGetCounterValue(CSquirrel* s) {
  Base::Math::ICounter* counter = FindCounter(s->GetInt(0));
  if (counter == nullptr) {
    s->PushInt(0);
    return 1;
  }
  // Must come before GetValue, which reads at the position set here. The position stays in the
  // counter after the call.
  counter->SetPos(s->GetInt(1));
  s->PushInt(counter->GetValue());
  return 1;
}

}  // namespace VuskGameSDK4th::GameFrameWithScript

#pragma once
// Steps of a frame that the script frame's menus share: their buttons' input, sounds and hints; the side
// buttons to the other menus, the title and out of the game (the last two through the confirmation box when
// the settings ask for it); and the box's answers to those two questions.

#include <functional>
#include <memory>
#include <vector>

#include "scriptframe/closing_fade.h"
#include "scriptframe/game_frame.h"
#include "scriptframe/menu_layout.h"
#include "scriptframe/message_box_task.h"
#include "scriptframe/script_button_task.h"

namespace VuskGameSDK4th::GameFrameWithScript {

/// The setting that asks before going to the title or out of the game.
constexpr int kConfirmSetting = 14;

/// One frame of a menu's buttons in index order: while `open`, the first button under the cursor takes the
/// input and those after it see none. With `feedback`, the cursor entering a button plays the hover sound and
/// shows the button's hint, and a push plays the click sound. True when a button under the cursor keeps the
/// hints shown (any but a pushed-down one of kinds 0 and 3).
bool UpdateMenuButtons(CGameFrameWithScript* frame, std::vector<std::unique_ptr<CGameScript_ButtonSpriteTask>>& buttons,
                       CMenuHints& hints, bool open, int x, int y, bool click, bool feedback);

/// A menu scene's input for one frame: the cursor, the click and right-click edges, the left button held,
/// whether a transition runs and whether the scene is too busy for input.
struct MenuInput {
  int x = -9999, y = -9999;
  bool click = false, right = false, held = false;
  bool transition = false, busy = false;
};

/// Side buttons 0 to 7 pushed this frame (`pushed(i)`): 0 to 5 jump to the save, load, CG gallery, replay,
/// music room and settings scenes; 6 goes to the title and 7 out of the game (`startClosingFade`), each
/// through the box when the settings ask.
void ActOnMenuSideButtons(CGameFrameWithScript* frame, const std::function<bool(int)>& pushed,
                          CGameScript_MessageBoxTask& box, const std::function<void()>& startClosingFade);

/// What the box was answered this frame: the question Yes was given to (-1 for none), and whether No was.
struct MenuBoxAnswer {
  int yes = -1;
  bool no = false;
};

/// The box's answers: the cursor entering a button sounds; Yes to leaving the game starts the closing fade
/// and Yes to the title goes there; No closes the box and lets the title and exit buttons up.
MenuBoxAnswer AnswerMenuBox(CGameFrameWithScript* frame, CGameScript_MessageBoxTask& box,
                            const std::function<void()>& startClosingFade, CGameScript_ButtonSpriteTask& titleButton,
                            CGameScript_ButtonSpriteTask& exitButton);

}  // namespace VuskGameSDK4th::GameFrameWithScript

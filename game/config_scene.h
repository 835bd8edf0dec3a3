#pragma once
// The configuration screen (scene 13); for now the screen's name, and back on a click.

#include "game/pending_scene.h"

class CConfigScene : public CPendingScene {
 public:
  CConfigScene() : CPendingScene("設定") {}
};

#pragma once
// The scene replay page (scene 11); for now the page's name, and back on a click.

#include "game/pending_scene.h"

class CPlayViewScene : public CPendingScene {
 public:
  CPlayViewScene() : CPendingScene("回想") {}
};

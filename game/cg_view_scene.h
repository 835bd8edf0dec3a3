#pragma once
// The CG gallery page (scene 9); for now the page's name, and back on a click.

#include "game/pending_scene.h"

class CCgViewScene : public CPendingScene {
 public:
  CCgViewScene() : CPendingScene("ＣＧ鑑賞") {}
};

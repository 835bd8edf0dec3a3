#pragma once
// The script-driven frame's start scene (scene 22); for now its name, and to the title on a click.

#include "game/pending_scene.h"

class CBeginScript : public CPendingScene {
 public:
  CBeginScript() : CPendingScene("スクリプト") {}
};

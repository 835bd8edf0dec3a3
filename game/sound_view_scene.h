#pragma once
// The music room (scene 12); for now the room's name, and back on a click.

#include "game/pending_scene.h"

class CSoundViewScene : public CPendingScene {
 public:
  CSoundViewScene() : CPendingScene("音楽鑑賞") {}
};

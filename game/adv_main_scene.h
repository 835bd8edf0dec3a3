#pragma once
// The story's chapter sequencer (scenes 14 to 16); for now the story's name, and to the title on a click.

#include "game/pending_scene.h"

class CAdvMainScene : public CPendingScene {
 public:
  explicit CAdvMainScene(int mode) : CPendingScene("本編"), m_Mode(mode) {}
  /// 0 a new game from the first chapter, 1 from chapter one, 2 at the stored chapter.
  int GetMode() const { return m_Mode; }

 private:
  int m_Mode;
};

#pragma once
// The CG viewer (scene 10), called by the gallery over itself for the entry the player pushed: the entry's
// unlocked pictures one after another over the whole screen. A click shows the next one and, after the
// last, goes back to the gallery; the right click goes back at once.

#include <string>
#include <vector>

#include "game/game_task.h"
#include "graphics/graphics3d/texture_multi.h"

class CCgViewerScene : public IGameTask {
 public:
  void Initialize() override;
  void Update() override;
  void Draw() override;

  /// The unlocked pictures of the selected entry, in the table's order.
  const std::vector<std::string>& GetPictures() const { return m_Pictures; }
  /// Index into GetPictures of the one shown.
  int GetShown() const { return m_Shown; }

 private:
  void Show(int index);
  void Leave(bool cancel);

  std::vector<std::string> m_Pictures;
  int m_Shown = 0;
  bool m_bLeaving = false;
  VuskGameSDK4th::Base::Graphics::Graphics3D::CTextureMulti m_Picture;
};

#pragma once
// A screen the game can already reach but that does not yet have its content: it shows its name and, on a
// click (or Esc / right click), goes back to the scene it was called from, or to the title when it was not
// called.

#include <string>

#include "game/game_task.h"
#include "graphics/graphics3d/texture_text.h"

class CPendingScene : public IGameTask {
 public:
  /// `name`: the screen's name as the player knows it (Shift-JIS).
  explicit CPendingScene(std::string name) : m_Name(std::move(name)) {}

  void Initialize() override;
  void Update() override;
  void Draw() override;
  void Restore() override;

  const std::string& GetName() const { return m_Name; }

 private:
  std::string m_Name;
  VuskGameSDK4th::Base::Graphics::Graphics3D::CTextureText m_Label;
  bool m_bLeaving = false;
};

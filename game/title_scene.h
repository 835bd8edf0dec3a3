#pragma once
// The title: the background, the title picture and the bottom line appear in turn, then a pulsing prompt
// waits for a click, blinks, and the main menu follows. Clicks during the build-up are ignored.

#include "base/math/linear_counter.h"
#include "game/game_task.h"
#include "graphics/graphics3d/texture_multi.h"

class CTitleScene : public IGameTask {
 public:
  void Initialize() override;
  void Update() override;
  void Draw() override;

  unsigned GetState() const { return m_State; }
  int GetPromptAlpha() const { return m_PromptAlpha; }

 private:
  void Fade(int from, int to, int frames) { m_Alpha.Init(from, to, frames); }
  void Wait(int frames) { m_Wait.Init(0, 0, frames); }

  VuskGameSDK4th::Base::Graphics::Graphics3D::CTextureMulti m_Pictures[4];
  unsigned m_State = 0;
  VuskGameSDK4th::Base::Math::CLinearCounter m_Alpha;
  VuskGameSDK4th::Base::Math::CLinearCounter m_Wait;
  int m_PromptAlpha = 0;
  int m_PromptPhase = 0;
  int m_Count = 0;
};

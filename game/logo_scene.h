#pragma once
// The two start-up screens: the maker's logo and a notice, each faded in, held and faded out, then the
// title. The first screen can always be cut short with a click; the second only once the logo has been
// shown to its end in an earlier run (the "logo seen" flag of the settings record).

#include "base/math/linear_counter.h"
#include "game/game_task.h"
#include "graphics/graphics3d/texture_multi.h"

class CLogoScene : public IGameTask {
 public:
  void Initialize() override;
  void Update() override;
  void Draw() override;

  unsigned GetState() const { return m_State; }

 private:
  void Fade(int from, int to, int frames) { m_Alpha.Init(from, to, frames); }
  void Wait(int frames) { m_Wait.Init(0, 0, frames); }
  bool Clicked();

  VuskGameSDK4th::Base::Graphics::Graphics3D::CTextureMulti m_Pictures[4];
  unsigned m_State = 0;
  VuskGameSDK4th::Base::Math::CLinearCounter m_Alpha;
  VuskGameSDK4th::Base::Math::CLinearCounter m_Wait;
};

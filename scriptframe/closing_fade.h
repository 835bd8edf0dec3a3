#pragma once
// The fade to black that ends the program from a scene of the script frame: the talk managers' sounds fade
// out with it, and once the screen is black the application is asked, once, to quit (the screen stays black
// while it winds down).

#include "base/math/linear_counter.h"
#include "scriptframe/game_frame.h"

namespace VuskGameSDK4th::GameFrameWithScript {

class CClosingFade {
 public:
  static constexpr int kSteps = 60;

  /// From clear, over kSteps frames; the talk managers' sounds fade out over a second.
  void Start(CGameFrameWithScript* frame);
  /// One frame of a running fade.
  void Step(CGameFrameWithScript* frame);
  /// The black over the whole screen while the fade runs.
  void Draw(CGameFrameWithScript* frame) const;
  bool IsRunning() const { return m_bRunning; }
  int GetAlpha() const { return m_Counter.GetValue(); }

 private:
  bool m_bRunning = false;
  bool m_bQuitAsked = false;
  Base::Math::CLinearCounter m_Counter;
};

/// Black of `alpha` (0 to 255) over the whole screen of the frame.
void DrawScreenShade(CGameFrameWithScript* frame, int alpha);

}  // namespace VuskGameSDK4th::GameFrameWithScript

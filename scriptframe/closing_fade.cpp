/*
 * Start arms a counter from 0 to 255, Step advances it once per call, and Draw paints its value as
 * shade. Nothing clears m_bRunning, so the shade stays after the counter ends.
 */
#include "scriptframe/closing_fade.h"

#include "graphics/graphics3d/d3d_texture.h"

namespace VuskGameSDK4th::GameFrameWithScript {

void CClosingFade::Start(CGameFrameWithScript* frame) {
  m_Counter.Init(0, 255, kSteps);
  m_bRunning = true;
  if (frame == nullptr) return;
  for (GameLibrary::CTalkManager* talk : {frame->GetTalkManager(), frame->GetPlayViewTalkManager()})
    if (talk != nullptr) talk->FadeOutAllSound(1000);
}

void CClosingFade::Step(CGameFrameWithScript* frame) {
  if (!m_bRunning) return;
  m_Counter.Next();
  // m_bQuitAsked is set only after Quit was really called, so a step without a frame or
  // application leaves the request to a later step.
  if (m_Counter.IsEnd() && !m_bQuitAsked && frame != nullptr && frame->GetAppBase() != nullptr) {
    frame->GetAppBase()->Quit();
    m_bQuitAsked = true;
  }
}

void CClosingFade::Draw(CGameFrameWithScript* frame) const {
  if (m_bRunning) DrawScreenShade(frame, m_Counter.GetValue());
}

void DrawScreenShade(CGameFrameWithScript* frame, int alpha) {
  if (frame == nullptr || frame->GetDrawFrame() == nullptr) return;
  const GameLibrary::CConfigData& config = *frame->GetConfigData();
  // The alpha goes into the top byte over zero colour bits: 128 gives 0x80000000, half-opaque
  // black.
  Base::Graphics::Graphics3D::DrawFillRect(frame->GetDrawFrame()->GetDevice(), 0.0f, 0.0f,
                                           static_cast<float>(config.GetWindowWidth()),
                                           static_cast<float>(config.GetWindowHeight()),
                                           static_cast<DWORD>(alpha & 0xFF) << 24);
}

}  // namespace VuskGameSDK4th::GameFrameWithScript

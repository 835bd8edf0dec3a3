/*
 * Plays a movie through m_Movie, which the loading, drawing and window-message code all share. The
 * hook is in place from construction, before Load has opened anything, so OnWinMessage checks for
 * an open movie first. No per-frame step moves playback on; Draw takes whichever texture m_Movie
 * offers at that moment.
 */
#include "adventure/talk_cg_image_movie.h"

#include <algorithm>

#include "base/appframe/app_manager.h"
#include "base/math/matrix.h"
#include "gamebase/texture_filter.h"
#include "graphics/graphics3d/d3d_texture.h"

namespace VuskGameSDK4th::GameLibrary {

using Base::AppFrame::CAppManager;

namespace {

// The settings index of the sound-effect volume, in percent.
constexpr int kEffectVolumeSetting = 9;
constexpr int kScreenWidth = 800, kScreenHeight = 600;
// A movie of another size is drawn at this scale (640 x 480 fills the screen).
constexpr float kMovieScale = 1.25f;
// WM_SIZE's wParam for a window that was minimised.
constexpr WPARAM kSizeMinimized = 1;

}  // namespace

CTalkCgImageMovie::CTalkCgImageMovie() { CAppManager::GetInstance().AddWinMsgHook(this); }

CTalkCgImageMovie::~CTalkCgImageMovie() {
  // Unhooked first, so that no window message reaches m_Movie while it is stopped and closed.
  CAppManager::GetInstance().RemoveWinMsgHook(this);
  m_Movie.Stop();
  m_Movie.Close();
  ClearAnimation();
}

bool CTalkCgImageMovie::Load(const std::string& name) {
  m_Movie.Open(name.c_str());
  const int volume = GetConfig() != nullptr ? std::clamp(GetConfig()->GetSetting(kEffectVolumeSetting), 0, 100) : 100;
  // A setting of 50 gives 500; the clamp keeps the result within 0 to 1000.
  m_Movie.SetVolume(volume * 10);
  m_Movie.SetPan(0);
  m_Movie.Play();
  return true;
}

void CTalkCgImageMovie::Draw() {
  Base::Graphics::Graphics3D::CD3DTexture* texture = m_Movie.GetTexture();
  if (texture == nullptr) return;
  const SIZE size = texture->GetSize();
  if (size.cx == kScreenWidth && size.cy == kScreenHeight) {
    texture->Draw(0.0f, 0.0f, 0xFFFFFFFF);
    return;
  }
  // The scale is fixed, not fitted: a 320 x 240 texture covers only 400 x 300.
  Base::Math::CMatrix scale;
  Base::Math::MatrixScaling(&scale, kMovieScale, kMovieScale, 0.0f);
  GameBase::SetTextureFilter(2, 2);
  texture->DrawTransform(&scale, 0.0f, 0.0f, 0xFFFFFFFF);
  // The filter outlives this draw, so later textures would otherwise be drawn with 2, 2.
  GameBase::SetTextureFilter(1, 1);
}

LRESULT CTalkCgImageMovie::OnWinMessage(HWND, UINT message, WPARAM wParam, LPARAM) {
  if (!m_Movie.IsOpen()) return 0;
  // WM_ACTIVATE carries the minimised flag in wParam's high word, hence LOWORD.
  const bool deactivated = message == WM_ACTIVATE && LOWORD(wParam) == WA_INACTIVE;
  if ((message == WM_SIZE && wParam == kSizeMinimized) || deactivated) {
    if (!m_Movie.IsPause()) m_Movie.Pause();
  } else if (message == WM_ACTIVATE) {
    Base::AppFrame::IAppBase* app = CAppManager::GetInstance().GetAppBase();
    Base::AppFrame::IWindow* window = app != nullptr ? app->GetWindow() : nullptr;
    // Activation can arrive while the window is still minimised; the movie then stays paused until
    // a later activation.
    if (window != nullptr && !window->IsIconic() && m_Movie.IsPause()) m_Movie.Play();
  }
  return 0;
}

}  // namespace VuskGameSDK4th::GameLibrary

#pragma once
// The movie layer: a movie played into a texture and drawn over the 800 x 600 screen (scaled up when it is
// smaller), at the sound-effect volume, pausing while the game window is minimised or inactive.

#include <array>
#include <string>

#include "adventure/talk_cg_image_effect_base.h"
#include "base/appframe/win_msg_hook.h"
#include "sound/multimedia/movie_texture.h"

namespace VuskGameSDK4th::GameLibrary {

class CTalkCgImageMovie : public CTalkCgImageEffectBase, public Base::AppFrame::IWinMsgHook {
 public:
  /// Listens to the calling thread's window from now on.
  CTalkCgImageMovie();
  ~CTalkCgImageMovie() override;

  void Update() override {}
  /// The movie's last frame at the top left, whatever the effect setting.
  void Draw() override;
  void DrawCapture() override { Draw(); }
  int GetType() const override { return kTypeMovie; }

  /// Opens and starts the movie at the sound-effect volume; true also when it cannot be opened (the layer
  /// then draws nothing).
  bool Load(const std::string& name);

  /// Pauses on minimising or deactivation, resumes on activation of a window that is not minimised; never
  /// takes the message.
  LRESULT OnWinMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

  Base::Multimedia::CMovieTexture& GetMovie() { return m_Movie; }

 private:
  Base::Multimedia::CMovieTexture m_Movie;
};

}  // namespace VuskGameSDK4th::GameLibrary

#pragma once
// The movie layer: a movie played into a texture and drawn over the 800 x 600 screen (scaled up when it is
// smaller), at the sound-effect volume, pausing while the game window is minimised or inactive.

#include <array>
#include <string>

#include "adventure/talk_cg_image_task_base.h"
#include "base/appframe/win_msg_hook.h"
#include "sound/multimedia/movie_texture.h"

namespace VuskGameSDK4th::GameLibrary {

class CTalkCgImageMovie : public ITalkCgImageTaskBase, public Base::AppFrame::IWinMsgHook {
 public:
  /// Listens to the calling thread's window from now on.
  CTalkCgImageMovie();
  ~CTalkCgImageMovie() override;

  void Initialize() override {}
  void Update() override {}
  /// The movie's last frame at the top left, whatever the effect setting.
  void Draw() override;
  void Restore() override {}
  void Suspend() override {}
  void Resume() override {}
  void Finalize() override {}
  void DrawCapture() override { Draw(); }

  int GetType() const override { return kTypeMovie; }
  void SetPos(int, int) override {}
  void SetScale(float, float, int, int) override {}
  void SetRotate(int, int, int) override {}
  void SetMatrix(const std::array<float, 16>&) override {}
  void SetBright(int) override {}
  void SetBlur(int) override {}
  void SetBlendMode(int) override {}
  POINT GetPos() const override { return {0, 0}; }
  void GetScale(float*, float*, POINT*) const override {}
  void GetRotate(int*, POINT*) const override {}
  std::array<float, 16> GetMatrix() const override { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }
  int GetBright() const override { return 0; }
  int GetBlur() const override { return 0; }
  int GetBlendMode() const override { return 0; }
  POINT GetSize() const override { return {0, 0}; }
  void SetWave(bool) override {}
  void SetWaveSpeed(int) override {}
  void SetWavePitch(int) override {}
  void SetWaveAmplitude(int) override {}
  bool IsWave() const override { return false; }
  int GetWaveSpeed() const override { return 0; }
  int GetWavePitch() const override { return 0; }
  int GetWaveAmplitude() const override { return 0; }
  void SetOffset(int, int) override {}
  POINT GetOffset() const override { return {0, 0}; }
  void SetInMotion(int, int) override {}
  void SetOutMotion(int, int) override {}
  void ShowWithMotion() override {}
  void ShowNow() override {}
  void HideWithMotion() override {}
  void HideNow() override {}
  bool DrawSmall() override {
    Draw();
    return true;
  }

  /// Opens and starts the movie at the sound-effect volume; true also when it cannot be opened (the layer
  /// then draws nothing).
  bool Load(const std::string& name);

  /// Pauses on minimising or deactivation, resumes on activation of a window that is not minimised; never
  /// takes the message.
  LRESULT OnWinMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

  Base::Multimedia::CMovieTexture& GetMovie() { return m_Movie; }

 private:
  Base::Multimedia::CMovieTexture m_Movie;
  bool m_bOpen = false;
};

}  // namespace VuskGameSDK4th::GameLibrary

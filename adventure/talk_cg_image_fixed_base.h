#pragma once
// What a layer that is not placed like a picture does with the placement operations of the layer contract:
// the colour rectangle, the screen effects, the slash sequence, the particle layer and the text animation
// have no scale, rotation, matrix, brightness, blur, blend mode, wave, offset or appearing motion of their
// own (or only some of them, which they override). Every setter here does nothing and every getter gives
// the resting value; showing and hiding happen at once; the save thumbnail draws the layer as the screen does.

#include <array>

#include "adventure/talk_cg_image_task_base.h"

namespace VuskGameSDK4th::GameLibrary {

class CTalkCgImageFixedBase : public ITalkCgImageTaskBase {
 public:
  void Initialize() override {}
  void Restore() override {}
  void Suspend() override {}
  void Resume() override {}
  void Finalize() override {}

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
};

}  // namespace VuskGameSDK4th::GameLibrary

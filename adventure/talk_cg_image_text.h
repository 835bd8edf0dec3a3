#pragma once
// The text layer: a line of text rendered once with a chosen font, colours and rendering mode into a plain
// picture layer it holds, which from then on moves, scales, rotates, fades, shows and hides like any picture.

#include <array>
#include <cstdint>
#include <string>

#include "adventure/talk_cg_image.h"

namespace VuskGameSDK4th::GameLibrary {

class CTalkCgImageText : public ITalkCgImageTaskBase {
 public:
  CTalkCgImageText() = default;
  ~CTalkCgImageText() override;

  void Initialize() override {}
  void Update() override { m_Inner.Update(); }
  void Draw() override { m_Inner.Draw(); }
  /// Renders the kept text again into the picture, which keeps its place, scale and alpha.
  void Restore() override;
  void Suspend() override { m_Inner.Suspend(); }
  void Resume() override { m_Inner.Resume(); }
  void Finalize() override {}

  int GetType() const override { return kTypeText; }
  void SetPos(int x, int y) override { m_Inner.SetPos(x, y); }
  void SetScale(float sx, float sy, int cx, int cy) override { m_Inner.SetScale(sx, sy, cx, cy); }
  void SetRotate(int angle, int cx, int cy) override { m_Inner.SetRotate(angle, cx, cy); }
  void SetMatrix(const std::array<float, 16>& matrix) override { m_Inner.SetMatrix(matrix); }
  void SetBright(int bright) override { m_Inner.SetBright(bright); }
  void SetBlur(int blur) override { m_Inner.SetBlur(blur); }
  void SetBlendMode(int mode) override { m_Inner.SetBlendMode(mode); }
  POINT GetPos() const override { return m_Inner.GetPos(); }
  void GetScale(float* sx, float* sy, POINT* center) const override { m_Inner.GetScale(sx, sy, center); }
  void GetRotate(int* angle, POINT* center) const override { m_Inner.GetRotate(angle, center); }
  std::array<float, 16> GetMatrix() const override { return m_Inner.GetMatrix(); }
  int GetBright() const override { return m_Inner.GetBright(); }
  int GetBlur() const override { return m_Inner.GetBlur(); }
  int GetBlendMode() const override { return m_Inner.GetBlendMode(); }
  POINT GetSize() const override { return m_Inner.GetSize(); }
  void SetWave(bool on) override { m_Inner.SetWave(on); }
  void SetWaveSpeed(int speed) override { m_Inner.SetWaveSpeed(speed); }
  void SetWavePitch(int pitch) override { m_Inner.SetWavePitch(pitch); }
  void SetWaveAmplitude(int amplitude) override { m_Inner.SetWaveAmplitude(amplitude); }
  bool IsWave() const override { return m_Inner.IsWave(); }
  int GetWaveSpeed() const override { return m_Inner.GetWaveSpeed(); }
  int GetWavePitch() const override { return m_Inner.GetWavePitch(); }
  int GetWaveAmplitude() const override { return m_Inner.GetWaveAmplitude(); }
  void SetOffset(int dx, int dy) override { m_Inner.SetOffset(dx, dy); }
  POINT GetOffset() const override { return m_Inner.GetOffset(); }
  void SetInMotion(int motionId, int frames) override { m_Inner.SetInMotion(motionId, frames); }
  void SetOutMotion(int motionId, int frames) override { m_Inner.SetOutMotion(motionId, frames); }
  void ShowWithMotion() override { m_Inner.ShowWithMotion(); }
  void ShowNow() override { m_Inner.ShowNow(); }
  void HideWithMotion() override { m_Inner.HideWithMotion(); }
  void HideNow() override { m_Inner.HideNow(); }
  bool DrawSmall() override { return m_Inner.DrawSmall(); }

  /// Renders `text` (text and edge colour 0xAARRGGBB, rendering mode 0..8, font type 0..3, font width and
  /// height) into a new picture of its size at (0, 0). False when the text cannot be rendered or the picture
  /// not made.
  virtual bool Load(const std::string& text, uint32_t color, uint32_t edgeColor, int mode, int fontType, int width,
                    int height);
  virtual void Release() { m_Inner.Release(); }
  virtual bool IsLoaded() const { return m_Inner.IsLoaded(); }

  const std::string& GetText() const { return m_Text; }
  const CTalkCgImage& GetPicture() const { return m_Inner; }

 private:
  // Renders the kept text and copies it into the picture's texture at (0, 0); with `create` the picture is
  // made first at the rendered size.
  bool _Render(bool create);

  CTalkCgImage m_Inner;
  std::string m_Text;
  uint32_t m_Color = 0, m_EdgeColor = 0;
  int m_Mode = 0, m_FontType = 0, m_FontWidth = 0, m_FontHeight = 0;
};

}  // namespace VuskGameSDK4th::GameLibrary

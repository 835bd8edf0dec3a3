#pragma once
// The picture layers of the talk screen: a single picture (backgrounds, event pictures, characters) with
// position, rotation, scale, an extra matrix, bright, blend mode, blur, a horizontal wave and appear and
// disappear motions; a sheet of such pictures played as frames; and a rectangle of one colour (what blanks the background).

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "adventure/talk_cg_image_fixed_base.h"
#include "adventure/talk_cg_image_placed_base.h"
#include "adventure/talk_cg_image_task_base.h"
#include "base/math/linear_counter.h"
#include "base/math/matrix.h"
#include "gamebase/motion_texture.h"
#include "graphics/graphics3d/texture_multi.h"

namespace VuskGameSDK4th::GameLibrary {

using Base::Graphics::Graphics3D::ITexture;

class CTalkCgImage : public CTalkCgImagePlacedBase {
 public:
  enum ShowState { kHidden = 0, kAppearing = 1, kShown = 2, kDisappearing = 3 };
  /// The colour a picture file marks its transparent pixels with.
  static constexpr uint32_t kColorKey = 0xFF00FF00;

  CTalkCgImage();
  ~CTalkCgImage() override;

  void Update() override;
  void Draw() override;

  int GetType() const override { return kTypeImage; }
  /// Clamped to 0..255; at 0 the kept blurred picture goes.
  void SetBlur(int blur) override;
  /// The blurred picture a draw with `blur` keeps, made now (the blur itself stays as it is).
  void PrepareBlur(int blur) override;
  /// Whether a draw with `blur` would take a blurred picture already made instead of blurring.
  bool HasBlurFor(int blur) const;
  POINT GetSize() const override;
  void SetWave(bool on) override { m_bWave = on, m_WavePhase = 0; }
  void SetWaveSpeed(int speed) override { m_WaveSpeed = speed; }
  void SetWavePitch(int pitch) override { m_WavePitch = pitch; }
  void SetWaveAmplitude(int amplitude) override { m_WaveAmplitude = amplitude; }
  bool IsWave() const override { return m_bWave; }
  int GetWaveSpeed() const override { return m_WaveSpeed; }
  int GetWavePitch() const override { return m_WavePitch; }
  int GetWaveAmplitude() const override { return m_WaveAmplitude; }
  /// Bind to the picture held at the time of the call, so they follow the Load they are to move.
  void SetInMotion(int motionId, int frames) override;
  void SetOutMotion(int motionId, int frames) override;
  void ShowWithMotion() override;
  void ShowNow() override;
  void HideWithMotion() override;
  void HideNow() override;
  bool DrawSmall() override;

  /// An own blank picture w x h (A8R8G8B8) in place of a file's; resets the attributes as Load does.
  virtual bool Create(int width, int height);
  /// Takes the picture from the owner's texture pool; false (nothing held) when it does not load. Resets
  /// position, scale, rotation, matrix, bright, base alpha and blur; keeps the blend mode, wave, offset,
  /// motions and show state.
  virtual bool Load(const std::string& name);
  virtual void Release();
  virtual bool IsLoaded() const;

  int GetShowState() const { return m_ShowState; }
  int GetWavePhase() const { return m_WavePhase; }
  const std::string& GetFileName() const { return m_FileName; }
  ITexture* GetTexture() const { return m_pTexture; }
  /// base alpha x bright / 255 in the top byte, white below.
  DWORD VertexColor() const;

 private:
  void _ResetAttributes();
  void _ReplaceMotion(GameBase::CMotionTextureBase*& motion, int motionId, int frames);
  void _DrawWave(DWORD color);
  void _DrawPicture(ITexture* texture, const Base::Math::CMatrix& transform, DWORD color);
  /// The picture blurred at half its size: the kept one while nothing it was made from has changed, else
  /// made again. Null when it cannot be made (the picture is then drawn sharp).
  Base::Graphics::Graphics3D::CD3DTexture* _BlurredPicture(Base::Graphics::Graphics3D::CD3DDevice* device);
  void _ReleaseBlur();

  Base::Graphics::Graphics3D::CTextureMulti m_OwnTexture;
  ITexture* m_pTexture = nullptr;
  bool m_bOwnTexture = false;
  GameBase::CMotionTextureFactory m_MotionFactory;
  GameBase::CMotionTextureBase* m_pInMotion = nullptr;
  GameBase::CMotionTextureBase* m_pOutMotion = nullptr;
  int m_ShowState = kHidden;
  std::string m_FileName;
  bool m_bWave = false;
  int m_WaveSpeed = 0, m_WavePitch = 0, m_WaveAmplitude = 0, m_WavePhase = 0;
  // The blur of the picture and what it was made from; only while the layer is drawn blurred.
  struct KeptBlur;
  std::unique_ptr<KeptBlur> m_pBlur;
};

/// A horizontal sheet of equal frames, each its own picture layer, played in turn.
class CTalkCgImageAnime : public ITalkCgImageTaskBase {
 public:
  CTalkCgImageAnime() = default;
  ~CTalkCgImageAnime() override;

  void Initialize() override {}
  void Update() override;
  void Draw() override;
  void Restore() override;
  void Suspend() override;
  void Resume() override;
  void Finalize() override {}

  int GetType() const override { return kTypeAnime; }
  void SetPos(int x, int y) override;
  void SetScale(float sx, float sy, int cx, int cy) override;
  void SetRotate(int angle, int cx, int cy) override;
  void SetMatrix(const std::array<float, 16>& matrix) override;
  void SetBright(int bright) override;
  void SetBlur(int blur) override;
  void SetBlendMode(int mode) override;
  POINT GetPos() const override;
  void GetScale(float* sx, float* sy, POINT* center) const override;
  void GetRotate(int* angle, POINT* center) const override;
  std::array<float, 16> GetMatrix() const override;
  int GetBright() const override;
  int GetBlur() const override;
  int GetBlendMode() const override;
  POINT GetSize() const override;
  void SetWave(bool on) override;
  void SetWaveSpeed(int speed) override;
  void SetWavePitch(int pitch) override;
  void SetWaveAmplitude(int amplitude) override;
  bool IsWave() const override;
  int GetWaveSpeed() const override;
  int GetWavePitch() const override;
  int GetWaveAmplitude() const override;
  void SetOffset(int dx, int dy) override { m_OffsetX = dx, m_OffsetY = dy; }
  POINT GetOffset() const override { return {m_OffsetX, m_OffsetY}; }
  void SetInMotion(int motionId, int frames) override;
  void SetOutMotion(int motionId, int frames) override;
  void ShowWithMotion() override;
  void ShowNow() override;
  void HideWithMotion() override;
  void HideNow() override;
  bool DrawSmall() override;

  /// Cuts the sheet into `frameCount` frames side by side (at least 1, at most one a pixel column);
  /// false when the sheet does not load.
  virtual bool Load(const std::string& name, int frameCount, bool blend);
  virtual void Release();
  virtual bool IsLoaded() const { return !m_Frames.empty(); }
  /// Frames advanced a game frame; 0 counts as 1.
  virtual void SetStep(int step) { m_Step = std::max(step, 1); }

  int GetFrameCount() const { return static_cast<int>(m_Frames.size()); }
  int GetIndex() const { return m_Index; }
  CTalkCgImage* GetFrame(int i) const { return m_Frames.at(static_cast<size_t>(i)).get(); }

 private:
  bool _FillFrames();
  // The previous and the current frame laid over each other.
  void _DrawCrossFade();
  template <class F>
  void _ForEachFrame(F f) {
    for (auto& frame : m_Frames) f(*frame);
  }

  Base::Graphics::Graphics3D::CTextureMulti m_OwnTexture;
  int m_FrameCount = 0;
  int m_Step = 1;
  bool m_bBlend = false;
  int m_OffsetX = 0, m_OffsetY = 0;
  std::vector<std::unique_ptr<CTalkCgImage>> m_Frames;
  std::string m_FileName;
  int m_Index = 0;
  Base::Math::CLinearCounter m_Counter;
};

class CTalkCgImageColor : public CTalkCgImageFixedBase {
 public:
  void Update() override {}
  void Draw() override;

  int GetType() const override { return kTypeColor; }
  void SetPos(int x, int y) override { m_X = x, m_Y = y; }
  POINT GetPos() const override { return {m_X, m_Y}; }
  std::array<float, 16> GetMatrix() const override;
  POINT GetSize() const override { return {m_Width, m_Height}; }

  /// A w x h rectangle of the colour (0xAARRGGBB) at (0, 0); true.
  virtual bool Create(int width, int height, uint32_t color);
  virtual void Release() { m_bCreated = false; }
  virtual bool IsLoaded() const { return m_bCreated; }
  uint32_t GetColor() const { return m_Color; }

 private:
  uint32_t m_Color = 0;
  bool m_bCreated = false;
  int m_X = 0, m_Y = 0;
  int m_Width = 0, m_Height = 0;
};

}  // namespace VuskGameSDK4th::GameLibrary

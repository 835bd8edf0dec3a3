#pragma once
// The contract of every picture layer the picture layer manager holds, so that the manager and the
// adventure commands can move, scale, rotate, fade, blur, shake, show, hide and animate a layer without
// knowing its kind. The one thing implemented here for all kinds is the key animation: a small text of
// lines such as "pos_x 100 0 30 quadratic" that tweens position, scale, rotation, bright and blur.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "adventure/config_data.h"
#include "base/math/counter.h"
#include "gamebase/task.h"
#include "platform/win_types.h"

namespace VuskGameSDK4th::GameBase {
class CTexturePool;
}

namespace VuskGameSDK4th::GameLibrary {

class CTalkCgImageManager;

class ITalkCgImageTaskBase : public GameBase::ITask {
 public:
  /// The layer kinds' own numbers (the manager numbers its kinds differently).
  enum Type {
    kTypeImage = 0, kTypeAnime = 1, kTypeAnime2 = 2, kTypeColor = 3, kTypeAura = 4, kTypeNoise = 5,
    kTypeNoiseEx = 6, kTypeRain = 7, kTypeRainEx = 8, kTypeScrollX = 9, kTypeScrollY = 10, kTypeSand = 11,
    kTypeZangeki = 12, kTypeMovie = 13, kTypeText = 14, kTypeParticle1 = 15
  };
  /// What an animation key drives.
  enum KeyType {
    kKeyPosX = 0, kKeyPosY = 1, kKeyScale = 2, kKeyScaleX = 3, kKeyScaleY = 4, kKeyRotate = 5, kKeyBright = 6,
    kKeyBlur = 7
  };
  /// Scale factors travel through the integer curves as the factor times this.
  static constexpr double kScaleUnit = 65535.0;
  /// The settings index that turns effects (shake, wave, blur, cross-fades) on.
  static constexpr int kEffectsSetting = 1;

  struct AnimationKey {
    int m_Type = 0;
    std::unique_ptr<Base::Math::ICounter> m_Curve;
    int m_CenterX = 0;
    int m_CenterY = 0;
    int m_Start = 0;
    /// The last frame the key acts on; kept wide since start and frame count come from a script.
    int64_t EndFrame() const { return static_cast<int64_t>(m_Start) + m_Curve->GetSteps(); }
  };

  ITalkCgImageTaskBase() = default;
  ~ITalkCgImageTaskBase() override;
  ITalkCgImageTaskBase(const ITalkCgImageTaskBase&) = delete;
  ITalkCgImageTaskBase& operator=(const ITalkCgImageTaskBase&) = delete;

  /// Set by the manager right after construction.
  void SetConfig(CConfigData* config) { m_pConfig = config; }
  CConfigData* GetConfig() const { return m_pConfig; }
  void SetOwner(CTalkCgImageManager* owner) { m_pOwner = owner; }
  CTalkCgImageManager* GetOwner() const { return m_pOwner; }
  /// The owner's texture pool; null without an owner.
  GameBase::CTexturePool* GetTexturePool() const;

  virtual int GetType() const = 0;
  virtual void SetPos(int x, int y) = 0;
  /// Scale factors (1.0 natural size) about (cx, cy) of the layer, in layer pixels.
  virtual void SetScale(float sx, float sy, int cx, int cy) = 0;
  /// Rotation about (cx, cy) in 512ths of a turn.
  virtual void SetRotate(int angle, int cx, int cy) = 0;
  /// A further matrix applied after rotation and scale and before the position.
  virtual void SetMatrix(const std::array<float, 16>& matrix) = 0;
  /// 0..255, clamped.
  virtual void SetBright(int bright) = 0;
  /// 0..255, clamped; 0 is no blur.
  virtual void SetBlur(int blur) = 0;
  /// Makes ahead what drawing the picture with `blur` would make at its first draw (a kind that keeps
  /// nothing for its blur does nothing). On the drawing thread.
  virtual void PrepareBlur(int /*blur*/) {}
  /// 0 alpha blending, 1 additive, 2 subtractive.
  virtual void SetBlendMode(int mode) = 0;
  virtual POINT GetPos() const = 0;
  /// Outputs may be left as they are by kinds without a scale.
  virtual void GetScale(float* sx, float* sy, POINT* center) const = 0;
  virtual void GetRotate(int* angle, POINT* center) const = 0;
  virtual std::array<float, 16> GetMatrix() const = 0;
  virtual int GetBright() const = 0;
  virtual int GetBlur() const = 0;
  virtual int GetBlendMode() const = 0;
  /// The drawn size in pixels; (0, 0) when nothing is loaded.
  virtual POINT GetSize() const = 0;
  virtual void SetWave(bool on) = 0;
  virtual void SetWaveSpeed(int speed) = 0;
  virtual void SetWavePitch(int pitch) = 0;
  virtual void SetWaveAmplitude(int amplitude) = 0;
  virtual bool IsWave() const = 0;
  virtual int GetWaveSpeed() const = 0;
  virtual int GetWavePitch() const = 0;
  virtual int GetWaveAmplitude() const = 0;
  /// The shake offset the manager hands every layer each frame; added to the position while effects are on.
  virtual void SetOffset(int dx, int dy) = 0;
  virtual POINT GetOffset() const = 0;
  virtual void SetInMotion(int motionId, int frames) = 0;
  virtual void SetOutMotion(int motionId, int frames) = 0;
  virtual void ShowWithMotion() = 0;
  virtual void ShowNow() = 0;
  virtual void HideWithMotion() = 0;
  virtual void HideNow() = 0;

  /// Stops the animation (a finite one at its end state) and deletes its keys.
  virtual void ClearAnimation();
  /// Replaces the keys with those of `text`, tracking each attribute from the layer's current value; the
  /// outputs (any may be null) receive the values the layer holds once every key has run. Does not start.
  virtual void ParseAnimation(const std::string& text, POINT* pos, int* bright, int* blur, float* sx, float* sy,
                              POINT* scaleCenter, int* angle, POINT* rotateCenter);
  virtual void ParseAnimationText(const std::string& text);
  /// From frame 0; a looping animation repeats with no idle frame between its rounds.
  virtual void StartAnimation(bool loop);
  /// A finite animation jumps to its end state at once; a looping one stops where it is.
  virtual void StopAnimation();
  virtual bool IsAnimating() const { return m_bAnimating; }
  /// The frame the next step plays.
  virtual void SetAnimationFrame(int frame) { m_AnimationFrame = frame; }
  virtual int GetAnimationFrame() const { return m_AnimationFrame; }

  /// Draws into the save thumbnail; true.
  virtual bool DrawSmall() = 0;

  /// A further opacity factor 0..255 that kinds may apply when drawing.
  void SetBaseAlpha(int alpha);
  int GetBaseAlpha() const { return m_BaseAlpha; }

  bool IsAnimationLoop() const { return m_bLoop; }
  const std::vector<std::unique_ptr<AnimationKey>>& GetAnimationKeys() const { return m_Keys; }

 protected:
  /// Plays one frame of the animation; every kind calls it at the end of its Update.
  void StepAnimation();
  bool EffectsOn() const;

 private:
  void _ApplyKey(const AnimationKey& key, int value);
  // Puts every key that has not yet ended at its final value, in the order a frame-by-frame run
  // would have left them, without walking the frames between.
  void _FinishAnimation();

  CConfigData* m_pConfig = nullptr;
  CTalkCgImageManager* m_pOwner = nullptr;
  std::vector<std::unique_ptr<AnimationKey>> m_Keys;
  bool m_bAnimating = false;
  bool m_bLoop = false;
  int m_AnimationFrame = 0;
  int m_BaseAlpha = 255;
};

}  // namespace VuskGameSDK4th::GameLibrary

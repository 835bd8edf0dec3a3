#pragma once
// The picture layer that plays a slash sequence. The sequence owns the whole screen and its own shake, so the
// layer takes no position, scale, brightness, blend, wave, offset or motion: those setters do nothing and
// their getters read zero. The talk manager's slash wait asks the layer whether its sequence has ended.

#include <array>
#include <memory>

#include "adventure/talk_cg_image_fixed_base.h"
#include "adventure/talk_cg_image_task_base.h"
#include "adventure/talk_sound_factory.h"
#include "adventure/zangeki.h"

namespace VuskGameSDK4th::GameLibrary {

class CTalkCgImageZangeki : public CTalkCgImageFixedBase {
 public:
  /// `sounds` makes the sequences' sound slots (the application's sounds when empty).
  explicit CTalkCgImageZangeki(SoundFactory sounds = {});
  ~CTalkCgImageZangeki() override;
  /// Where the sequences' sound slots take sounds opened ahead (none: each slot opens its own).
  void SetOpenedSounds(OpenedSoundSource opened) { m_OpenedSounds = std::move(opened); }

  /// Replaces the sequence with a new one of `type` (0 to 4) and starts it with the two arguments; false,
  /// with no sequence, for any other type. `decoded`: its first pictures, already read.
  bool Create(int type, int first, int second, ZangekiDecoded decoded = {});
  /// True without a sequence or once it has run to its end.
  bool IsEnd() const;
  CZangekiBase* GetEffect() const { return m_pEffect.get(); }

  void Update() override;
  void Draw() override;
  void Restore() override;
  void Suspend() override;
  void Resume() override;

  int GetType() const override { return kTypeZangeki; }
  void GetScale(float* sx, float* sy, POINT* center) const override;
  void GetRotate(int* angle, POINT* center) const override;
  std::array<float, 16> GetMatrix() const override;
  /// The save thumbnail shows the sequence as the screen does.
  bool DrawSmall() override;

 private:
  SoundFactory m_Sounds;
  OpenedSoundSource m_OpenedSounds;
  std::unique_ptr<CZangekiBase> m_pEffect;
};

}  // namespace VuskGameSDK4th::GameLibrary

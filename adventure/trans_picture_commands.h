#pragma once
// The picture and effect commands of the adventure scripts: backgrounds, standing characters, sprites of
// every layer kind, weather and noise, shakes, motion blur, waves, the slash effect, and the picture update
// that commits the changes with a screen transition.

#include <span>

#include "adventure/talk_translator.h"

namespace VuskGameSDK4th::GameLibrary {

#define VUSK_PICTURE_COMMAND(name)                          \
  class name final : public CTalkTranslatorBase {           \
   public:                                                  \
    int Execute(const SCRIPT_COMMAND& command) override;    \
  };

VUSK_PICTURE_COMMAND(CTransUpdateCg)
VUSK_PICTURE_COMMAND(CTransLoadBg)
VUSK_PICTURE_COMMAND(CTransLoadCg)
VUSK_PICTURE_COMMAND(CTransDeleteBg)
VUSK_PICTURE_COMMAND(CTransLoadSc)
VUSK_PICTURE_COMMAND(CTransDeleteSc)
VUSK_PICTURE_COMMAND(CTransLoadSprite)
VUSK_PICTURE_COMMAND(CTransLoadSpriteAnime)
VUSK_PICTURE_COMMAND(CTransDeleteSprite)
VUSK_PICTURE_COMMAND(CTransChangeSpriteInfo)
VUSK_PICTURE_COMMAND(CTransBeginChangeSpriteInfoAnime)
VUSK_PICTURE_COMMAND(CTransEndChangeSpriteInfoAnime)
VUSK_PICTURE_COMMAND(CTransDeleteScAll)
VUSK_PICTURE_COMMAND(CTransDeleteCgAll)
VUSK_PICTURE_COMMAND(CTransFlushCmd)
VUSK_PICTURE_COMMAND(CTransBeginNoise)
VUSK_PICTURE_COMMAND(CTransEndNoise)
VUSK_PICTURE_COMMAND(CTransBeginShake)
VUSK_PICTURE_COMMAND(CTransEndShake)
VUSK_PICTURE_COMMAND(CTransZangeki)
VUSK_PICTURE_COMMAND(CTransDelZangeki)
VUSK_PICTURE_COMMAND(CTransBeginMotionBlur)
VUSK_PICTURE_COMMAND(CTransEndMotionBlur)
VUSK_PICTURE_COMMAND(CTransBeginFog)
VUSK_PICTURE_COMMAND(CTransEndFog)
VUSK_PICTURE_COMMAND(CTransBeginSand)
VUSK_PICTURE_COMMAND(CTransEndSand)
VUSK_PICTURE_COMMAND(CTransBeginRain)
VUSK_PICTURE_COMMAND(CTransEndRain)
VUSK_PICTURE_COMMAND(CTransBeginRainEx)
VUSK_PICTURE_COMMAND(CTransEndRainEx)
VUSK_PICTURE_COMMAND(CTransLoadSpriteAura)
VUSK_PICTURE_COMMAND(CTransLoadScrollX)
VUSK_PICTURE_COMMAND(CTransLoadScrollY)
VUSK_PICTURE_COMMAND(CTransLoadSprite2)
VUSK_PICTURE_COMMAND(CTransLoadText)
VUSK_PICTURE_COMMAND(CTransBeginNoise2)
VUSK_PICTURE_COMMAND(CTransBeginParticle1)
VUSK_PICTURE_COMMAND(CTransEndParticle1)
VUSK_PICTURE_COMMAND(CTransLoadAnime2)
VUSK_PICTURE_COMMAND(CTransBeginWave)
VUSK_PICTURE_COMMAND(CTransEndWave)
VUSK_PICTURE_COMMAND(CTransBeginMovie)
VUSK_PICTURE_COMMAND(CTransEndMovie)

#undef VUSK_PICTURE_COMMAND

/// The picture commands' slots (codes 9-22, 50-54, 71, 72, 74, 75, 80-88, 90-101).
std::span<const TranslatorSlot> GetPictureCommandSlots();

/// The 4x4 matrix of the change-sprite command: a turn by `a` about x, then by `b` about y, in 512ths of a
/// turn, row-major for row vectors.
std::array<float, 16> SpriteTiltMatrix(int a, int b);

}  // namespace VuskGameSDK4th::GameLibrary

#include "adventure/trans_picture_commands.h"

#include <algorithm>
#include <climits>

#include "adventure/config_data.h"
#include "base/math/sin_table.h"

namespace VuskGameSDK4th::GameLibrary {

namespace {

constexpr int kBackgroundLayer = 100;
constexpr int kNoiseLayer = 10000;
constexpr int kSlashLayer = 100001;
constexpr uint32_t kOpaqueBlack = 0xFF000000;
// Standing characters: centre, left, right, chosen by int 0 of the character commands.
constexpr int kCharacterLayer[] = {200, 400, 300};
constexpr int kCharacterOffset[] = {0, -170, 170};
constexpr int kSideOffset = 170;
// The placement sets this bright; the layer clamps it to 255.
constexpr int kPlacedBright = 256;
constexpr int kFullBright = 255;

int Clamp(int64_t value) { return static_cast<int>(std::clamp<int64_t>(value, INT_MIN, INT_MAX)); }

/// Milliseconds of a script as frames of the game's rate (in 64 bits: a large count times the rate may not
/// fit an int).
int Frames(ITalkCommandTarget& target, int ms) {
  return Clamp(static_cast<int64_t>(target.GetConfigData().GetFps()) * ms / 1000);
}

uint32_t Color(int r, int g, int b) {
  return kOpaqueBlack | (static_cast<uint32_t>(r) & 0xFF) << 16 | (static_cast<uint32_t>(g) & 0xFF) << 8 |
         (static_cast<uint32_t>(b) & 0xFF);
}

int ScreenWidth(ITalkCommandTarget& target) { return target.GetConfigData().GetWindowWidth(); }
int ScreenHeight(ITalkCommandTarget& target) { return target.GetConfigData().GetWindowHeight(); }

/// Places a layer by mode (0 at the offsets; 1 centred, 2 left of centre, 3 right of centre, standing on
/// the bottom edge, or centred upright when `centreY`), then sets its bright, whatever the mode.
void Place(ITalkCommandTarget& target, int layer, int mode, int dx, int dy, bool centreY = false) {
  const IntPair size = target.GetSize(layer);
  const int64_t width = ScreenWidth(target), height = ScreenHeight(target);
  const int64_t x = (width - size.x) / 2;
  const int64_t y = centreY ? (height - size.y) / 2 + dy : dy + height - size.y;
  switch (mode) {
    case 0:
      target.SetPos(layer, dx, dy);
      break;
    case 1:
      target.SetPos(layer, Clamp(x + dx), Clamp(y));
      break;
    case 2:
      target.SetPos(layer, Clamp(x - kSideOffset + dx), Clamp(y));
      break;
    case 3:
      target.SetPos(layer, Clamp(x + kSideOffset + dx), Clamp(y));
      break;
    default:
      break;
  }
  target.SetBright(layer, kPlacedBright);
}

void PlaceByArgs(ITalkCommandTarget& target, int layer, const SCRIPT_COMMAND& c) {
  Place(target, layer, c.m_Arg[0], c.m_Arg[1], c.m_Arg[2]);
}

/// How a sprite appears (int 4): 0 with the next picture update, 1 at once with its appear motion (int 5
/// over int 6 ms); another value loads nothing. `load` loads the layer with the given now flag.
template <class Load>
void Appear(ITalkCommandTarget& target, int layer, const SCRIPT_COMMAND& c, Load load) {
  const auto& i = c.m_Arg;
  if (i[4] == 0) {
    load(false);
    target.ShowLayerNow(layer);
  } else if (i[4] == 1) {
    load(true);
    target.SetInMotion(layer, i[5], Frames(target, i[6]));
    target.ShowLayer(layer);
    if (target.IsSkipping()) target.ShowLayerNow(layer);
  }
}

void Seen(ITalkCommandTarget& target, const SCRIPT_COMMAND& c) { target.GetConfigData().SetCgSeen(c.m_Str[0]); }

template <class T>
std::unique_ptr<CTalkTranslatorBase> Make() {
  return std::make_unique<T>();
}

const TranslatorSlot kPictureSlots[] = {
    {9, &Make<CTransUpdateCg>},
    {10, &Make<CTransLoadBg>},
    {11, &Make<CTransLoadCg>},
    {12, &Make<CTransDeleteBg>},
    {13, &Make<CTransLoadSc>},
    {14, &Make<CTransDeleteSc>},
    {15, &Make<CTransLoadSprite>},
    {16, &Make<CTransLoadSpriteAnime>},
    {17, &Make<CTransDeleteSprite>},
    {18, &Make<CTransChangeSpriteInfo>},
    {19, &Make<CTransBeginChangeSpriteInfoAnime>},
    {20, &Make<CTransEndChangeSpriteInfoAnime>},
    {21, &Make<CTransDeleteScAll>},
    {22, &Make<CTransDeleteCgAll>},
    {50, &Make<CTransFlushCmd>},
    {51, &Make<CTransBeginNoise>},
    {52, &Make<CTransEndNoise>},
    {53, &Make<CTransBeginShake>},
    {54, &Make<CTransEndShake>},
    {71, &Make<CTransZangeki>},
    {72, &Make<CTransDelZangeki>},
    {74, &Make<CTransBeginMotionBlur>},
    {75, &Make<CTransEndMotionBlur>},
    {80, &Make<CTransBeginFog>},
    {81, &Make<CTransEndFog>},
    {82, &Make<CTransBeginSand>},
    {83, &Make<CTransEndSand>},
    {84, &Make<CTransBeginRain>},
    {85, &Make<CTransEndRain>},
    {86, &Make<CTransBeginRainEx>},
    {87, &Make<CTransEndRainEx>},
    {88, &Make<CTransLoadSpriteAura>},
    {90, &Make<CTransLoadScrollX>},
    {91, &Make<CTransLoadScrollY>},
    {92, &Make<CTransLoadSprite2>},
    {93, &Make<CTransLoadText>},
    {94, &Make<CTransBeginNoise2>},
    {95, &Make<CTransBeginParticle1>},
    {96, &Make<CTransEndParticle1>},
    {97, &Make<CTransLoadAnime2>},
    {98, &Make<CTransBeginWave>},
    {99, &Make<CTransEndWave>},
    {100, &Make<CTransBeginMovie>},
    {101, &Make<CTransEndMovie>},
};

/// The weather commands' end: the effect layer and the layer of the same weather under the characters.
int EndWeather(ITalkCommandTarget& target, const SCRIPT_COMMAND& c, int effectLayer, int underLayer) {
  PreloadAhead(c, target);
  target.DeleteLayer(effectLayer, false);
  target.DeleteLayer(underLayer, false);
  return 2;
}

}  // namespace

std::span<const TranslatorSlot> GetPictureCommandSlots() { return kPictureSlots; }

std::array<float, 16> SpriteTiltMatrix(int a, int b) {
  using Base::Math::GetCosF;
  using Base::Math::GetSinF;
  const float sa = GetSinF(a), ca = GetCosF(a), sb = GetSinF(b), cb = GetCosF(b);
  const float left[16] = {1, 0, 0, 0, 0, ca, sa, 0, 0, -sa, ca, 0, 0, 0, 0, 1};
  const float right[16] = {cb, 0, -sb, 0, 0, 1, 0, 0, sb, 0, cb, 0, 0, 0, 0, 1};
  std::array<float, 16> out{};
  for (int r = 0; r < 4; ++r)
    for (int col = 0; col < 4; ++col) {
      float sum = 0;
      for (int k = 0; k < 4; ++k) sum += left[r * 4 + k] * right[k * 4 + col];
      out[static_cast<size_t>(r * 4 + col)] = sum;
    }
  return out;
}

int CTransUpdateCg::Execute(const SCRIPT_COMMAND& c) {
  ITalkCommandTarget& t = *GetMediator();
  PreloadAhead(c, t);
  if (t.IsSkipping()) {
    // Skipping: the change is a cut, and the script runs on in the same frame.
    t.ReleaseBitmapFadeRule();
    t.UpdateCg(0, 0);
    return 2;
  }
  constexpr int kRuleFade = 2;
  if (!c.m_Str[0].empty() && c.m_Arg[0] == kRuleFade) {
    t.LoadBitmapFadeRule(c.m_Str[0], ScreenWidth(t), ScreenHeight(t));
    t.SetBitmapFadeSoftness(c.m_Arg[2]);
  } else {
    t.ReleaseBitmapFadeRule();
  }
  t.UpdateCg(c.m_Arg[0], Frames(t, c.m_Arg[1]));
  return 1;
}

static int LoadBackground(ITalkCommandTarget& t, const SCRIPT_COMMAND& c) {
  PreloadAhead(c, t);
  t.LoadImage(kBackgroundLayer, false, c.m_Str[0]);
  t.SetPos(kBackgroundLayer, 0, 0);
  t.SetBright(kBackgroundLayer, kPlacedBright);
  t.ShowLayerNow(kBackgroundLayer);
  Seen(t, c);
  return 2;
}

int CTransLoadBg::Execute(const SCRIPT_COMMAND& c) { return LoadBackground(*GetMediator(), c); }
int CTransLoadCg::Execute(const SCRIPT_COMMAND& c) { return LoadBackground(*GetMediator(), c); }

int CTransDeleteBg::Execute(const SCRIPT_COMMAND& c) {
  ITalkCommandTarget& t = *GetMediator();
  PreloadAhead(c, t);
  t.DeleteLayer(kBackgroundLayer, false);
  t.LoadColor(kBackgroundLayer, false, ScreenWidth(t), ScreenHeight(t), Color(c.m_Arg[0], c.m_Arg[1], c.m_Arg[2]));
  t.ShowLayerNow(kBackgroundLayer);
  return 2;
}

int CTransLoadSc::Execute(const SCRIPT_COMMAND& c) {
  ITalkCommandTarget& t = *GetMediator();
  PreloadAhead(c, t);
  const int position = c.m_Arg[0];
  if (position >= 0 && position <= 2) {
    const int layer = kCharacterLayer[position];
    t.LoadImage(layer, false, c.m_Str[0]);
    const IntPair size = t.GetSize(layer);
    const int64_t x = kCharacterOffset[position] + (static_cast<int64_t>(ScreenWidth(t)) - size.x) / 2 + c.m_Arg[2];
    t.SetPos(layer, Clamp(x), c.m_Arg[3]);
    t.SetBright(layer, kPlacedBright);
    t.ShowLayerNow(layer);
  }
  Seen(t, c);
  return 2;
}

int CTransDeleteSc::Execute(const SCRIPT_COMMAND& c) {
  ITalkCommandTarget& t = *GetMediator();
  PreloadAhead(c, t);
  if (c.m_Arg[0] >= 0 && c.m_Arg[0] <= 2) t.DeleteLayer(kCharacterLayer[c.m_Arg[0]], false);
  return 2;
}

int CTransLoadSprite::Execute(const SCRIPT_COMMAND& c) {
  ITalkCommandTarget& t = *GetMediator();
  PreloadAhead(c, t);
  const int layer = c.m_Arg[3];
  Seen(t, c);
  Appear(t, layer, c, [&](bool now) { t.LoadImage(layer, now, c.m_Str[0]); });
  PlaceByArgs(t, layer, c);
  return 2;
}

int CTransLoadSpriteAnime::Execute(const SCRIPT_COMMAND& c) {
  ITalkCommandTarget& t = *GetMediator();
  PreloadAhead(c, t);
  const int layer = c.m_Arg[3];
  Seen(t, c);
  Appear(t, layer, c,
         [&](bool now) { t.LoadAnime(layer, now, c.m_Str[0], c.m_Arg[7], c.m_Arg[8], c.m_Arg[9] != 0); });
  PlaceByArgs(t, layer, c);
  return 2;
}

int CTransDeleteSprite::Execute(const SCRIPT_COMMAND& c) {
  ITalkCommandTarget& t = *GetMediator();
  PreloadAhead(c, t);
  const int layer = c.m_Arg[0];
  if (c.m_Arg[1] == 0) {
    t.DeleteLayer(layer, false);
  } else if (c.m_Arg[1] == 1) {
    t.SetOutMotion(layer, c.m_Arg[2], Frames(t, c.m_Arg[3]));
    t.HideLayer(layer);
    if (t.IsSkipping()) t.HideLayerNow(layer);
  }
  return 2;
}

int CTransChangeSpriteInfo::Execute(const SCRIPT_COMMAND& c) {
  ITalkCommandTarget& t = *GetMediator();
  PreloadAhead(c, t);
  const auto& i = c.m_Arg;
  const int layer = i[3];
  const IntPair size = t.GetSize(layer);
  if (i[16] != 0 && i[0] >= 0 && i[0] <= 3) Place(t, layer, i[0], i[1], i[2]);
  if (i[17] != 0)
    t.SetScale(layer, static_cast<float>(i[4]) / 1000.0f, static_cast<float>(i[5]) / 1000.0f,
               i[8] != 0 ? size.x / 2 : i[6], i[9] != 0 ? size.y / 2 : i[7]);
  if (i[18] != 0) {
    t.SetRotate(layer, i[10], i[13] != 0 ? size.x / 2 : i[11], i[14] != 0 ? size.y / 2 : i[12]);
    t.SetMatrix(layer, SpriteTiltMatrix(i[22], i[23]));
  }
  if (i[19] != 0) t.SetBright(layer, i[15]);
  if (i[21] != 0) t.SetBlur(layer, i[20]);
  return 2;
}

int CTransBeginChangeSpriteInfoAnime::Execute(const SCRIPT_COMMAND& c) {
  ITalkCommandTarget& t = *GetMediator();
  PreloadAhead(c, t);
  t.ParseAnimationText(c.m_Arg[0], c.m_Str[0]);
  t.StartAnimation(c.m_Arg[0], c.m_Arg[1] != 0);
  return 2;
}

int CTransEndChangeSpriteInfoAnime::Execute(const SCRIPT_COMMAND& c) {
  ITalkCommandTarget& t = *GetMediator();
  PreloadAhead(c, t);
  t.StopAnimation(c.m_Arg[0]);
  return 2;
}

int CTransDeleteScAll::Execute(const SCRIPT_COMMAND& c) {
  ITalkCommandTarget& t = *GetMediator();
  PreloadAhead(c, t);
  for (int layer : {200, 400, 300}) t.DeleteLayer(layer, false);
  return 2;
}

int CTransDeleteCgAll::Execute(const SCRIPT_COMMAND& c) {
  ITalkCommandTarget& t = *GetMediator();
  PreloadAhead(c, t);
  t.ClearLayers(false);
  t.LoadColor(kBackgroundLayer, false, ScreenWidth(t), ScreenHeight(t), kOpaqueBlack);
  t.ShowLayerNow(kBackgroundLayer);
  return 2;
}

int CTransFlushCmd::Execute(const SCRIPT_COMMAND& c) {
  ITalkCommandTarget& t = *GetMediator();
  PreloadAhead(c, t);
  constexpr int kFlushTransition = -1;
  constexpr int64_t kAfterMs = 120;
  t.SetFlushColor(Color(c.m_Arg[1], c.m_Arg[2], c.m_Arg[3]));
  t.UpdateCg(kFlushTransition, Frames(t, c.m_Arg[0]));
  t.SetWait(Clamp((c.m_Arg[0] + kAfterMs) * t.GetConfigData().GetFps() / 1000), false, false, false, false);
  return 1;
}

int CTransBeginNoise::Execute(const SCRIPT_COMMAND& c) {
  ITalkCommandTarget& t = *GetMediator();
  PreloadAhead(c, t);
  t.LoadNoise(kNoiseLayer, false, ScreenWidth(t), ScreenHeight(t));
  return 2;
}

int CTransEndNoise::Execute(const SCRIPT_COMMAND& c) {
  ITalkCommandTarget& t = *GetMediator();
  PreloadAhead(c, t);
  t.DeleteLayer(kNoiseLayer, false);
  return 2;
}

int CTransBeginShake::Execute(const SCRIPT_COMMAND& c) {
  ITalkCommandTarget& t = *GetMediator();
  PreloadAhead(c, t);
  t.StopShake(false);
  t.StartShake(c.m_Arg[0]);
  return 2;
}

int CTransEndShake::Execute(const SCRIPT_COMMAND& c) {
  ITalkCommandTarget& t = *GetMediator();
  PreloadAhead(c, t);
  t.StopShake(true);
  return 2;
}

int CTransZangeki::Execute(const SCRIPT_COMMAND& c) {
  ITalkCommandTarget& t = *GetMediator();
  PreloadAhead(c, t);
  constexpr int kSlashTransition = 1, kSlashFrames = 20;
  t.LoadZangeki(kSlashLayer, false, c.m_Arg[0], c.m_Arg[1], c.m_Arg[4]);
  t.UpdateCg(kSlashTransition, kSlashFrames);
  return 2;
}

int CTransDelZangeki::Execute(const SCRIPT_COMMAND& c) {
  ITalkCommandTarget& t = *GetMediator();
  PreloadAhead(c, t);
  t.DeleteLayer(kSlashLayer, false);
  return 2;
}

int CTransBeginMotionBlur::Execute(const SCRIPT_COMMAND& c) {
  ITalkCommandTarget& t = *GetMediator();
  PreloadAhead(c, t);
  t.BeginMotionBlur(c.m_Arg[0]);
  return 2;
}

int CTransEndMotionBlur::Execute(const SCRIPT_COMMAND& c) {
  ITalkCommandTarget& t = *GetMediator();
  PreloadAhead(c, t);
  t.EndMotionBlur(c.m_Arg[0]);
  return 2;
}

int CTransBeginFog::Execute(const SCRIPT_COMMAND& c) {
  PreloadAhead(c, *GetMediator());
  return 2;
}

int CTransEndFog::Execute(const SCRIPT_COMMAND& c) { return EndWeather(*GetMediator(), c, 9999, 101); }

int CTransBeginSand::Execute(const SCRIPT_COMMAND& c) {
  ITalkCommandTarget& t = *GetMediator();
  PreloadAhead(c, t);
  const auto& i = c.m_Arg;
  t.LoadSand(9998, false, i[1], i[0], i[2], i[3] != 0 ? 1 : 0);
  return 2;
}

int CTransEndSand::Execute(const SCRIPT_COMMAND& c) { return EndWeather(*GetMediator(), c, 9998, 102); }

int CTransBeginRain::Execute(const SCRIPT_COMMAND& c) {
  ITalkCommandTarget& t = *GetMediator();
  PreloadAhead(c, t);
  const auto& i = c.m_Arg;
  t.LoadRain(9997, false, i[1], i[0], i[2], i[3] != 0 ? 1 : 0);
  return 2;
}

int CTransEndRain::Execute(const SCRIPT_COMMAND& c) { return EndWeather(*GetMediator(), c, 9997, 103); }

int CTransBeginRainEx::Execute(const SCRIPT_COMMAND& c) {
  ITalkCommandTarget& t = *GetMediator();
  PreloadAhead(c, t);
  const auto& i = c.m_Arg;
  t.LoadRainEx(9996, false, i[1], i[0], i[2], i[3], i[4], i[5] != 0 ? 1 : 0);
  return 2;
}

int CTransEndRainEx::Execute(const SCRIPT_COMMAND& c) { return EndWeather(*GetMediator(), c, 9996, 104); }

int CTransLoadSpriteAura::Execute(const SCRIPT_COMMAND& c) {
  ITalkCommandTarget& t = *GetMediator();
  PreloadAhead(c, t);
  const int layer = c.m_Arg[3];
  Seen(t, c);
  Appear(t, layer, c, [&](bool now) { t.LoadAura(layer, now, c.m_Str[0], c.m_Arg[7]); });
  PlaceByArgs(t, layer, c);
  return 2;
}

static int LoadScroll(ITalkCommandTarget& t, const SCRIPT_COMMAND& c, bool horizontal) {
  PreloadAhead(c, t);
  const auto& i = c.m_Arg;
  const int layer = i[0];
  const float speed = static_cast<float>(i[3]) / 1000.0f;
  if (horizontal) {
    t.LoadScrollX(layer, false, c.m_Str[0], speed);
    t.SetPos(layer, 0, i[2]);
  } else {
    t.LoadScrollY(layer, false, c.m_Str[0], speed);
    t.SetPos(layer, i[1], 0);
  }
  t.SetBright(layer, kFullBright);
  t.ShowLayerNow(layer);
  t.SetRotate(layer, i[10], i[11], i[12]);
  t.SetBlendMode(layer, i[4]);
  Seen(t, c);
  return 2;
}

int CTransLoadScrollX::Execute(const SCRIPT_COMMAND& c) { return LoadScroll(*GetMediator(), c, true); }
int CTransLoadScrollY::Execute(const SCRIPT_COMMAND& c) { return LoadScroll(*GetMediator(), c, false); }

int CTransLoadSprite2::Execute(const SCRIPT_COMMAND& c) {
  ITalkCommandTarget& t = *GetMediator();
  PreloadAhead(c, t);
  const int layer = c.m_Arg[3];
  Seen(t, c);
  t.LoadImage(layer, false, c.m_Str[0]);
  t.SetBlendMode(layer, c.m_Arg[4]);
  t.ShowLayerNow(layer);
  PlaceByArgs(t, layer, c);
  return 2;
}

int CTransLoadText::Execute(const SCRIPT_COMMAND& c) {
  ITalkCommandTarget& t = *GetMediator();
  PreloadAhead(c, t);
  const auto& i = c.m_Arg;
  const int layer = i[3];
  const uint32_t first = Color(i[7], i[8], i[9]);
  const uint32_t second = Color(i[10], i[11], i[12]);
  const int mode = i[13] == 0 ? 3 : i[13] == 1 ? 1 : 0;
  Appear(t, layer, c, [&](bool now) { t.LoadText(layer, now, c.m_Str[0], first, second, i[14], mode, 0, i[15]); });
  Place(t, layer, i[0], i[1], i[2], /*centreY=*/true);
  return 2;
}

int CTransBeginNoise2::Execute(const SCRIPT_COMMAND& c) {
  ITalkCommandTarget& t = *GetMediator();
  PreloadAhead(c, t);
  t.LoadNoiseEx(kNoiseLayer, false, c.m_Str[0], ScreenWidth(t), ScreenHeight(t));
  return 2;
}

int CTransBeginParticle1::Execute(const SCRIPT_COMMAND& c) {
  ITalkCommandTarget& t = *GetMediator();
  PreloadAhead(c, t);
  const int layer = c.m_Arg[0];
  t.LoadParticle1(layer, false, c.m_Arg[1], MakeParticleInfo(c));
  t.SetBright(layer, kFullBright);
  t.ShowLayerNow(layer);
  return 2;
}

int CTransEndParticle1::Execute(const SCRIPT_COMMAND& c) {
  ITalkCommandTarget& t = *GetMediator();
  PreloadAhead(c, t);
  t.DeleteLayer(c.m_Arg[0], false);
  return 2;
}

int CTransLoadAnime2::Execute(const SCRIPT_COMMAND& c) {
  ITalkCommandTarget& t = *GetMediator();
  PreloadAhead(c, t);
  const auto& i = c.m_Arg;
  const int layer = i[3];
  if (t.IsSkipping()) {
    // A sheet animation is not worth building while skipping: the layer goes at once.
    t.DeleteLayer(layer, true);
    return 2;
  }
  Seen(t, c);
  t.LoadAnime2(layer, false, c.m_Str[0], i[8], i[11] != 0);
  t.SetBlendMode(layer, i[10]);
  t.ShowLayerNow(layer);
  PlaceByArgs(t, layer, c);
  return 2;
}

int CTransBeginWave::Execute(const SCRIPT_COMMAND& c) {
  ITalkCommandTarget& t = *GetMediator();
  PreloadAhead(c, t);
  const auto& i = c.m_Arg;
  t.SetWaveSpeed(i[0], i[1]);
  t.SetWavePitch(i[0], i[2]);
  t.SetWaveAmplitude(i[0], i[3]);
  t.SetWave(i[0], true);
  return 2;
}

int CTransEndWave::Execute(const SCRIPT_COMMAND& c) {
  ITalkCommandTarget& t = *GetMediator();
  PreloadAhead(c, t);
  t.SetWave(c.m_Arg[0], false);
  return 2;
}

int CTransBeginMovie::Execute(const SCRIPT_COMMAND& c) {
  ITalkCommandTarget& t = *GetMediator();
  PreloadAhead(c, t);
  t.LoadMovie(c.m_Arg[3], false, c.m_Str[0]);
  t.ShowLayerNow(c.m_Arg[3]);
  return 2;
}

int CTransEndMovie::Execute(const SCRIPT_COMMAND& c) {
  ITalkCommandTarget& t = *GetMediator();
  PreloadAhead(c, t);
  t.DeleteLayer(c.m_Arg[0], false);
  return 2;
}

}  // namespace VuskGameSDK4th::GameLibrary

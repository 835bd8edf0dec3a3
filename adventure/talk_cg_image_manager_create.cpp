// The create family of the picture layer manager: one operation per layer kind, each building its layer
// outside the container from the creation arguments, and the dispatch from a record's kind to them. The
// manager uses these for loads, for the preload thread and for rebuilding a saved game.
#include "adventure/talk_cg_image.h"
#include "adventure/talk_cg_image_anime2.h"
#include "adventure/talk_cg_image_aura.h"
#include "adventure/talk_cg_image_manager.h"
#include "adventure/talk_cg_image_movie.h"
#include "adventure/talk_cg_image_noise.h"
#include "adventure/talk_cg_image_particle.h"
#include "adventure/talk_cg_image_rain.h"
#include "adventure/talk_cg_image_sand.h"
#include "adventure/talk_cg_image_scroll.h"
#include "adventure/talk_cg_image_text.h"
#include "adventure/talk_cg_image_zangeki.h"
#include "base/auxiliary/debug_print.h"

namespace VuskGameSDK4th::GameLibrary {

using Base::Thread::CCriticalLock;

// Turns a layer record into a built layer, or null. The effects setting is read once, then a
// switch on the kind picks the record fields that its create operation needs. Each operation holds
// m_Lock while it makes a layer, gives it the manager's config and owner and lets it load, and a
// layer that fails to load is destroyed on the spot. Nothing here touches the container or the
// records: the caller owns the result and has to place it.
std::unique_ptr<ITalkCgImageTaskBase> CTalkCgImageManager::CreateLayer(int kind, const GraphicsData& a) {
  return _CreateLayer(kind, a, _EffectsOn());
}

// The effects value comes in as an argument because the preload thread has to build with the copy
// kept in its request. Kind 2 is the one case that passes it on; the other kinds build the same
// with true or false.
std::unique_ptr<ITalkCgImageTaskBase> CTalkCgImageManager::_CreateLayer(int kind, const GraphicsData& a, bool effects) {
  switch (kind) {
    case kImage:
      return CreateImage(a.m_FileName);
    case kAnime:
      return CreateAnime(a.m_FileName, a.m_AnimeFrameCount, a.m_AnimeStep, a.m_bAnimeBlend);
    case kAnime2:
      // This kind reuses the fields of kind 1: m_AnimeStep carries the speed and m_bAnimeBlend the
      // loop flag. It calls the private form, since CreateAnime2 would read the effects setting
      // afresh and lose the value passed in.
      return _CreateAnime2(a.m_FileName, a.m_AnimeStep, a.m_bAnimeBlend, effects);
    case kColor:
      return CreateColor(a.m_Size.x, a.m_Size.y, a.m_Color);
    case kNoise:
      return CreateNoise(a.m_Size.x, a.m_Size.y);
    case kNoiseEx:
      return CreateNoiseEx(a.m_FileName, a.m_Size.x, a.m_Size.y);
    case kScrollX:
      return CreateScrollX(a.m_FileName, a.m_ScrollSpeedX);
    case kScrollY:
      return CreateScrollY(a.m_FileName, a.m_ScrollSpeedY);
    case kSand:
      return CreateSand(a.m_SandParam[0], a.m_SandParam[1], a.m_SandParam[2]);
    case kRain:
      return CreateRain(a.m_RainParam[0], a.m_RainParam[1], a.m_RainParam[2]);
    case kRainEx:
      return CreateRainEx(a.m_RainExParam[0], a.m_RainExParam[1], a.m_RainExParam[2], a.m_RainExParam[3],
                          a.m_RainExParam[4]);
    case kAura:
      return CreateAura(a.m_FileName, a.m_AuraParam);
    case kZangeki:
      // No decoded pictures go in here, so the argument takes its empty default. A load that has
      // pictures read ahead must call CreateZangeki itself to hand them over.
      return CreateZangeki(a.m_ZangekiParam[0], a.m_ZangekiParam[1], a.m_ZangekiParam[2]);
    case kMovie:
      return CreateMovie(a.m_FileName);
    case kText:
      // For text, m_FileName holds the text to show and not a file name. m_TextParam0 and
      // m_TextParam1 arrive in CreateText as mode and fontType, so their order matters.
      return CreateText(a.m_FileName, a.m_Color, a.m_Color2, a.m_TextParam0, a.m_TextParam1, a.m_Size.x, a.m_Size.y);
    case kParticle1:
      return CreateParticle1(a.m_ParticleType, a.m_ParticleInfo);
    default:
      Base::Auxiliary::DebugPrint("picture layer: unknown kind %d", kind);
      // An unknown kind gives the same null as a failed build, so a caller needs one check for
      // both.
      return nullptr;
  }
}

// ---- kind 0: a picture ----------------------------------------------------------------------------------

std::unique_ptr<ITalkCgImageTaskBase> CTalkCgImageManager::CreateImage(const std::string& name) {
  // Taken before the layer exists, because m_Lock comes ahead of any lock of the 3D layer that
  // loading may take. As it is declared first it is also released last: a layer that fails to load
  // is destroyed with the lock still held. The other create operations keep this order.
  CCriticalLock lock(&m_Lock);
  auto layer = NewLayer<CTalkCgImage>();
  if (!layer->Load(name)) return nullptr;
  return layer;
}

// ---- kind 1: a sheet of frames --------------------------------------------------------------------------

std::unique_ptr<ITalkCgImageTaskBase> CTalkCgImageManager::CreateAnime(const std::string& name, int frameCount,
                                                                       int step, bool blend) {
  CCriticalLock lock(&m_Lock);
  auto layer = NewLayer<CTalkCgImageAnime>();
  if (!layer->Load(name, frameCount, blend)) return nullptr;
  // The step is no argument of Load, so it is set separately, once the sheet has loaded.
  layer->SetStep(step);
  return layer;
}

// ---- kind 2: a layered animation ------------------------------------------------------------------------

std::unique_ptr<ITalkCgImageTaskBase> CTalkCgImageManager::CreateAnime2(const std::string& name, int speed, bool loop) {
  // Reads the effects setting at the moment of the call. The settings belong to the game thread,
  // so this form is for that thread; a build on the preload thread goes through _CreateAnime2.
  return _CreateAnime2(name, speed, loop, _EffectsOn());
}

std::unique_ptr<ITalkCgImageTaskBase> CTalkCgImageManager::_CreateAnime2(const std::string& name, int speed, bool loop,
                                                                         bool effects) {
  CCriticalLock lock(&m_Lock);
  auto layer = NewLayer<CTalkCgImageAnime2>();
  // The setting is handed to Load as a value, so the build depends on what the caller passed and
  // not on a change of the config made meanwhile.
  if (!layer->Load(name, speed, loop, effects)) return nullptr;
  return layer;
}

// ---- kind 3: a colour fill ------------------------------------------------------------------------------

std::unique_ptr<ITalkCgImageTaskBase> CTalkCgImageManager::CreateColor(int width, int height, uint32_t color) {
  CCriticalLock lock(&m_Lock);
  auto layer = NewLayer<CTalkCgImageColor>();
  // A fill has no picture to read, so its size and colour are all it is made from.
  if (!layer->Create(width, height, color)) return nullptr;
  return layer;
}

// ---- kind 4: noise --------------------------------------------------------------------------------------

std::unique_ptr<ITalkCgImageTaskBase> CTalkCgImageManager::CreateNoise(int width, int height) {
  CCriticalLock lock(&m_Lock);
  auto layer = NewLayer<CTalkCgImageNoise>();
  if (!layer->Load(width, height)) return nullptr;
  return layer;
}

// ---- kind 5: noise from a picture -----------------------------------------------------------------------

std::unique_ptr<ITalkCgImageTaskBase> CTalkCgImageManager::CreateNoiseEx(const std::string& name, int width,
                                                                         int height) {
  CCriticalLock lock(&m_Lock);
  auto layer = NewLayer<CTalkCgImageNoiseEx>();
  if (!layer->Load(name, width, height)) return nullptr;
  return layer;
}

// ---- kind 6: a picture scrolling across -----------------------------------------------------------------

std::unique_ptr<ITalkCgImageTaskBase> CTalkCgImageManager::CreateScrollX(const std::string& name, float speed) {
  CCriticalLock lock(&m_Lock);
  auto layer = NewLayer<CTalkCgImageScrollX>();
  if (!layer->Load(name, speed)) return nullptr;
  return layer;
}

// ---- kind 7: a picture scrolling down -------------------------------------------------------------------

std::unique_ptr<ITalkCgImageTaskBase> CTalkCgImageManager::CreateScrollY(const std::string& name, float speed) {
  CCriticalLock lock(&m_Lock);
  auto layer = NewLayer<CTalkCgImageScrollY>();
  if (!layer->Load(name, speed)) return nullptr;
  return layer;
}

// ---- kind 8: sand ---------------------------------------------------------------------------------------

std::unique_ptr<ITalkCgImageTaskBase> CTalkCgImageManager::CreateSand(int a, int b, int c) {
  CCriticalLock lock(&m_Lock);
  auto layer = NewLayer<CTalkCgImageSand>();
  if (!layer->Load(a, b, c)) return nullptr;
  return layer;
}

// ---- kind 9: rain ---------------------------------------------------------------------------------------

std::unique_ptr<ITalkCgImageTaskBase> CTalkCgImageManager::CreateRain(int a, int b, int c) {
  CCriticalLock lock(&m_Lock);
  auto layer = NewLayer<CTalkCgImageRain>();
  if (!layer->Load(a, b, c)) return nullptr;
  return layer;
}

// ---- kind 10: heavy rain --------------------------------------------------------------------------------

std::unique_ptr<ITalkCgImageTaskBase> CTalkCgImageManager::CreateRainEx(int a, int b, int c, int d, int e) {
  CCriticalLock lock(&m_Lock);
  auto layer = NewLayer<CTalkCgImageRainEx>();
  if (!layer->Load(a, b, c, d, e)) return nullptr;
  return layer;
}

// ---- kind 11: aura --------------------------------------------------------------------------------------

std::unique_ptr<ITalkCgImageTaskBase> CTalkCgImageManager::CreateAura(const std::string& name, int scheme) {
  CCriticalLock lock(&m_Lock);
  auto layer = NewLayer<CTalkCgImageAura>();
  if (!layer->Load(name, scheme)) return nullptr;
  return layer;
}

// ---- kind 12: slash effect ------------------------------------------------------------------------------

std::unique_ptr<ITalkCgImageTaskBase> CTalkCgImageManager::CreateZangeki(int type, int first, int second,
                                                                         ZangekiDecoded decoded) {
  CCriticalLock lock(&m_Lock);
  // Made by hand because the constructor takes the sound factory, while NewLayer makes its layers
  // without arguments. The config and owner calls below repeat what NewLayer does, so a setting
  // added there has to be added here too.
  auto layer = std::make_unique<CTalkCgImageZangeki>(m_SoundFactory);
  // Set before Create, so that the source of opened sounds is already in place when the effect is
  // built.
  layer->SetOpenedSounds(m_OpenedSounds);
  layer->SetConfig(m_pConfig);
  layer->SetOwner(this);
  // The decoded pictures are moved into the layer, so `decoded` must not be used after this call,
  // whether it succeeds or not.
  if (!layer->Create(type, first, second, std::move(decoded))) return nullptr;
  return layer;
}

// ---- kind 13: movie -------------------------------------------------------------------------------------

std::unique_ptr<ITalkCgImageTaskBase> CTalkCgImageManager::CreateMovie(const std::string& name) {
  CCriticalLock lock(&m_Lock);
  auto layer = NewLayer<CTalkCgImageMovie>();
  // Nothing is tested after this call, unlike in the other create operations, so the caller gets a
  // layer here whatever became of the file.
  layer->Load(name);
  return layer;
}

// ---- kind 14: text --------------------------------------------------------------------------------------

std::unique_ptr<ITalkCgImageTaskBase> CTalkCgImageManager::CreateText(const std::string& text, uint32_t color,
                                                                      uint32_t color2, int mode, int fontType,
                                                                      int width, int height) {
  CCriticalLock lock(&m_Lock);
  auto layer = NewLayer<CTalkCgImageText>();
  if (!layer->Load(text, color, color2, mode, fontType, width, height)) return nullptr;
  return layer;
}

// ---- kind 15: particles ---------------------------------------------------------------------------------

std::unique_ptr<ITalkCgImageTaskBase> CTalkCgImageManager::CreateParticle1(int type,
                                                                           const ParticleInitializeInfo& info) {
  CCriticalLock lock(&m_Lock);
  auto layer = NewLayer<CTalkCgImageParticle1>();
  // Tested before the warm-up below, which would otherwise step an emitter that was not created.
  // The warm-up runs with m_Lock still held, so its updates add to the time another thread waits
  // for the lock.
  if (!layer->CreateParticle(type, info)) return nullptr;
  // Under way by the time it first shows.
  for (int i = 0; i < CTalkCgImageParticle1::kWarmUpUpdates; ++i) layer->Update();
  return layer;
}

}  // namespace VuskGameSDK4th::GameLibrary

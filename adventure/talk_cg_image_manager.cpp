#include "adventure/talk_cg_image_manager.h"

#include <algorithm>

#include "adventure/talk_cg_image.h"
#include "adventure/talk_cg_image_anime2.h"
#include "adventure/talk_cg_image_noise.h"
#include "adventure/talk_cg_image_rain.h"
#include "adventure/talk_cg_image_sand.h"
#include "adventure/talk_cg_image_scroll.h"
#include "base/auxiliary/debug_print.h"
#include "base/math/sin_table.h"

namespace VuskGameSDK4th::GameLibrary {

using Base::Thread::CCriticalLock;
using Kind = CTalkCgImageManager::Kind;

namespace {

constexpr int kEffectsSetting = 1;

bool SameParticles(const ParticleInitializeInfo& a, const ParticleInitializeInfo& b) {
  return a.m_ImageFile == b.m_ImageFile && a.m_fSpeed == b.m_fSpeed && a.m_fSway == b.m_fSway &&
         a.m_nDirection == b.m_nDirection && a.m_nSpread == b.m_nSpread && a.m_nAmount == b.m_nAmount &&
         a.m_fX == b.m_fX && a.m_fY == b.m_fY;
}

/// The creation arguments of a kind, copied into a new record.
void CopyCreation(int kind, const GraphicsData& from, GraphicsData& to) {
  switch (kind) {
    case Kind::kAnime:
      to.m_AnimeFrameCount = from.m_AnimeFrameCount;
      [[fallthrough]];
    case Kind::kAnime2:
      to.m_AnimeStep = from.m_AnimeStep;
      to.m_bAnimeBlend = from.m_bAnimeBlend;
      to.m_FileName = from.m_FileName;
      break;
    case Kind::kImage:
    case Kind::kMovie:
      to.m_FileName = from.m_FileName;
      break;
    case Kind::kColor:
      to.m_Size = from.m_Size;
      to.m_Color = from.m_Color;
      break;
    case Kind::kNoiseEx:
      to.m_FileName = from.m_FileName;
      [[fallthrough]];
    case Kind::kNoise:
      to.m_Size = from.m_Size;
      break;
    case Kind::kScrollX:
      to.m_FileName = from.m_FileName;
      to.m_ScrollSpeedX = from.m_ScrollSpeedX;
      break;
    case Kind::kScrollY:
      to.m_FileName = from.m_FileName;
      to.m_ScrollSpeedY = from.m_ScrollSpeedY;
      break;
    case Kind::kSand:
      to.m_SandParam = from.m_SandParam;
      break;
    case Kind::kRain:
      to.m_RainParam = from.m_RainParam;
      break;
    case Kind::kRainEx:
      to.m_RainExParam = from.m_RainExParam;
      break;
    case Kind::kAura:
      to.m_FileName = from.m_FileName;
      to.m_AuraParam = from.m_AuraParam;
      break;
    case Kind::kZangeki:
      to.m_ZangekiParam = from.m_ZangekiParam;
      break;
    case Kind::kText:
      to.m_FileName = from.m_FileName;
      to.m_Color = from.m_Color;
      to.m_Color2 = from.m_Color2;
      to.m_TextParam0 = from.m_TextParam0;
      to.m_TextParam1 = from.m_TextParam1;
      to.m_Size = from.m_Size;
      break;
    case Kind::kParticle1:
      to.m_ParticleType = from.m_ParticleType;
      to.m_ParticleInfo = from.m_ParticleInfo;
      break;
    default:
      break;
  }
}

/// Two preload requests ask for the same layer.
bool SameRequest(int kind, const GraphicsData& a, const GraphicsData& b) {
  auto firstTwo = [](const auto& x, const auto& y) { return x[0] == y[0] && x[1] == y[1]; };
  switch (kind) {
    case Kind::kSand:
      return firstTwo(a.m_SandParam, b.m_SandParam);
    case Kind::kRain:
      return firstTwo(a.m_RainParam, b.m_RainParam);
    case Kind::kRainEx:
      return firstTwo(a.m_RainExParam, b.m_RainExParam);
    case Kind::kZangeki:
      return firstTwo(a.m_ZangekiParam, b.m_ZangekiParam);
    case Kind::kParticle1:
      return a.m_ParticleType == b.m_ParticleType;
    default:
      return SameLayerArguments(kind, a, b);
  }
}

}  // namespace

bool SameLayerArguments(int kind, const GraphicsData& a, const GraphicsData& b) {
  switch (kind) {
    case Kind::kImage:
    case Kind::kMovie:
      return a.m_FileName == b.m_FileName;
    case Kind::kAnime:
      return a.m_FileName == b.m_FileName && a.m_AnimeFrameCount == b.m_AnimeFrameCount &&
             a.m_AnimeStep == b.m_AnimeStep && a.m_bAnimeBlend == b.m_bAnimeBlend;
    case Kind::kAnime2:
      return a.m_FileName == b.m_FileName && a.m_AnimeStep == b.m_AnimeStep && a.m_bAnimeBlend == b.m_bAnimeBlend;
    case Kind::kColor:
      return a.m_Size == b.m_Size && a.m_Color == b.m_Color;
    case Kind::kNoise:
      return a.m_Size == b.m_Size;
    case Kind::kNoiseEx:
      return a.m_Size == b.m_Size && a.m_FileName == b.m_FileName;
    case Kind::kScrollX:
      return a.m_FileName == b.m_FileName && a.m_ScrollSpeedX == b.m_ScrollSpeedX;
    case Kind::kScrollY:
      return a.m_FileName == b.m_FileName && a.m_ScrollSpeedY == b.m_ScrollSpeedY;
    case Kind::kSand:
      return a.m_SandParam == b.m_SandParam;
    case Kind::kRain:
      return a.m_RainParam == b.m_RainParam;
    case Kind::kRainEx:
      return a.m_RainExParam == b.m_RainExParam;
    case Kind::kAura:
      return a.m_FileName == b.m_FileName && a.m_AuraParam == b.m_AuraParam;
    case Kind::kZangeki:
      return a.m_ZangekiParam == b.m_ZangekiParam;
    case Kind::kText:
      return a.m_FileName == b.m_FileName && a.m_Color == b.m_Color && a.m_Color2 == b.m_Color2 &&
             a.m_TextParam0 == b.m_TextParam0 && a.m_TextParam1 == b.m_TextParam1 && a.m_Size == b.m_Size;
    case Kind::kParticle1:
      return a.m_ParticleType == b.m_ParticleType && SameParticles(a.m_ParticleInfo, b.m_ParticleInfo);
    default:
      return false;
  }
}

CTalkCgImageManager::CTalkCgImageManager(CConfigData* config, GameBase::CTexturePool* texturePool)
    : m_pConfig(config), m_pTexturePool(texturePool) {
  m_pConfig->AddObserver(this);
}

CTalkCgImageManager::~CTalkCgImageManager() {
  m_pConfig->RemoveObserver(this);
  ReleaseAll();
}

bool CTalkCgImageManager::_EffectsOn() const { return m_pConfig->GetSetting(kEffectsSetting) != 0; }

GraphicsData* CTalkCgImageManager::_Find(int id) {
  for (GraphicsData& data : m_Data.m_Layers)
    if (data.m_Id == id) return &data;
  return nullptr;
}

const GraphicsData* CTalkCgImageManager::_Find(int id) const {
  return const_cast<CTalkCgImageManager*>(this)->_Find(id);
}

void CTalkCgImageManager::Update() {
  CCriticalLock lock(&m_Lock);
  _ShakeStep();
  if (m_TransitionFrames > 0) --m_TransitionFrames;
  for (auto& [id, layer] : m_Layers) {
    layer->SetOffset(m_ShakeOffset.x, m_ShakeOffset.y);
    layer->Update();
    if (GraphicsData* d = _Find(id)) {
      d->m_AnimationFrame = layer->GetAnimationFrame();
      // A finite animation that ran out leaves the layer at its end state, which the record already holds.
      if (d->m_bAnimation && !layer->IsAnimating()) d->m_bAnimation = d->m_bAnimationLoop = false;
    }
  }
}

void CTalkCgImageManager::Draw() {
  CCriticalLock lock(&m_Lock);
  for (auto& [id, layer] : m_Layers) layer->Draw();
}

ITalkCgImageTaskBase* CTalkCgImageManager::GetLayer(int id) const {
  auto it = m_Layers.find(id);
  return it != m_Layers.end() ? it->second.get() : nullptr;
}

std::unique_ptr<ITalkCgImageTaskBase> CTalkCgImageManager::_BuildLayer(int kind, const GraphicsData& args) {
  switch (kind) {
    case kImage: {
      auto image = std::make_unique<CTalkCgImage>();
      image->SetConfig(m_pConfig);
      image->SetOwner(this);
      if (!image->Load(args.m_FileName)) return nullptr;
      return image;
    }
    case kAnime: {
      auto anime = std::make_unique<CTalkCgImageAnime>();
      anime->SetConfig(m_pConfig);
      anime->SetOwner(this);
      if (!anime->Load(args.m_FileName, args.m_AnimeFrameCount, args.m_bAnimeBlend)) return nullptr;
      anime->SetStep(args.m_AnimeStep);
      return anime;
    }
    case kColor: {
      auto color = std::make_unique<CTalkCgImageColor>();
      color->SetConfig(m_pConfig);
      color->SetOwner(this);
      color->Create(args.m_Size.x, args.m_Size.y, args.m_Color);
      return color;
    }
    case kAnime2: {
      auto anime = std::make_unique<CTalkCgImageAnime2>();
      anime->SetConfig(m_pConfig);
      anime->SetOwner(this);
      if (!anime->Load(args.m_FileName, args.m_AnimeStep, args.m_bAnimeBlend)) return nullptr;
      return anime;
    }
    case kNoise: {
      auto noise = std::make_unique<CTalkCgImageNoise>();
      noise->SetConfig(m_pConfig);
      noise->SetOwner(this);
      if (!noise->Load(args.m_Size.x, args.m_Size.y)) return nullptr;
      return noise;
    }
    case kNoiseEx: {
      auto noise = std::make_unique<CTalkCgImageNoiseEx>();
      noise->SetConfig(m_pConfig);
      noise->SetOwner(this);
      if (!noise->Load(args.m_FileName, args.m_Size.x, args.m_Size.y)) return nullptr;
      return noise;
    }
    case kScrollX:
    case kScrollY: {
      std::unique_ptr<CTalkCgImageScrollBase> scroll;
      if (kind == kScrollX) scroll = std::make_unique<CTalkCgImageScrollX>();
      else scroll = std::make_unique<CTalkCgImageScrollY>();
      scroll->SetConfig(m_pConfig);
      scroll->SetOwner(this);
      if (!scroll->Load(args.m_FileName, kind == kScrollX ? args.m_ScrollSpeedX : args.m_ScrollSpeedY)) return nullptr;
      return scroll;
    }
    case kSand: {
      auto sand = std::make_unique<CTalkCgImageSand>();
      sand->SetConfig(m_pConfig);
      sand->SetOwner(this);
      sand->Load(args.m_SandParam[0], args.m_SandParam[1], args.m_SandParam[2]);
      return sand;
    }
    case kRain: {
      auto rain = std::make_unique<CTalkCgImageRain>();
      rain->SetConfig(m_pConfig);
      rain->SetOwner(this);
      rain->Load(args.m_RainParam[0], args.m_RainParam[1], args.m_RainParam[2]);
      return rain;
    }
    case kRainEx: {
      const auto& p = args.m_RainExParam;
      auto spray = std::make_unique<CTalkCgImageRainEx>();
      spray->SetConfig(m_pConfig);
      spray->SetOwner(this);
      spray->Load(p[0], p[1], p[2], p[3], p[4]);
      return spray;
    }
    default:
      return nullptr;
  }
}

IntPair CTalkCgImageManager::GetShakeOffset() const { return _EffectsOn() ? m_ShakeOffset : IntPair{}; }

void CTalkCgImageManager::_ResetShake() {
  m_bShaking = false;
  m_bShakeStopAsked = false;
  m_ShakeRunType = 0;
  m_ShakePhase = 0;
}

void CTalkCgImageManager::_ShakeStep() {
  using Base::Math::GetSin;
  m_ShakeOffset = {};
  if (!m_bShaking) return;
  if (m_bShakeStopAsked && m_ShakePhase == 0) {
    _ResetShake();
    return;
  }
  auto rand = [this](int n) { return n <= 0 ? 0 : static_cast<int>(m_ShakeRandom.Get(static_cast<uint32_t>(n))); };
  // A decaying shake ends in the frame its amplitude reaches 0.
  auto end = [this] {
    m_Data.m_bShake = false;
    m_Data.m_ShakeType = 0;
    _ResetShake();
  };
  int& phase = m_ShakePhase;
  switch (m_ShakeRunType) {
    case 0:
    case 1: {
      const int d = phase == 0 ? 2 : -2;
      m_ShakeOffset = m_ShakeRunType == 0 ? IntPair{d, 0} : IntPair{0, d};
      phase = phase == 0 ? 1 : 0;
      break;
    }
    case 2:
    case 3: {
      const int d = static_cast<int>((static_cast<int64_t>(GetSin(phase)) * 32) >> 16);
      m_ShakeOffset = m_ShakeRunType == 2 ? IntPair{d, 0} : IntPair{0, d};
      phase = (phase + 32) % 512;
      break;
    }
    case 4:
    case 5: {
      const int amplitude = std::max(30 - 3 * std::max(phase, 1), 0);
      if (amplitude == 0) {
        end();
        return;
      }
      const int d = static_cast<int>((static_cast<int64_t>(GetSin((phase + 1) * 128)) * amplitude) >> 16);
      m_ShakeOffset = m_ShakeRunType == 4 ? IntPair{d, 0} : IntPair{0, d};
      ++phase;
      break;
    }
    case 6:
      m_ShakeOffset = {rand(6) - 3, rand(6) - 3};
      phase = 0;
      break;
    case 7:
      m_ShakeOffset = {rand(60) - 30, rand(60) - 30};
      phase = 0;
      break;
    case 8: {
      const int amplitude = std::max(60 - phase, 0), half = std::max(30 - phase / 2, 0);
      if (amplitude == 0) {
        end();
        return;
      }
      m_ShakeOffset = {rand(amplitude) - half, rand(amplitude) - half};
      phase += 4;
      break;
    }
    default:
      break;
  }
}

bool CTalkCgImageManager::Load(int kind, int id, bool now, const GraphicsData& args) {
  CCriticalLock lock(&m_Lock);
  if (id < -kMaxLayerId || id > kMaxLayerId) {
    Base::Auxiliary::DebugPrint("picture layer id %d is out of range (load refused)", id);
    return false;
  }
  if (!now && IsTransition()) EndTransition();
  DeleteLayer(id, now);
  TakePreload(kind, args);
  // A kind whose layer is built here and does not build leaves the id empty, without a record.
  std::unique_ptr<ITalkCgImageTaskBase> layer = _BuildLayer(kind, args);
  const bool built = kind == kImage || kind == kAnime || kind == kColor || (kind >= kAnime2 && kind <= kRainEx);
  if (built && layer == nullptr) return false;
  GraphicsData record;
  record.m_bUse = true;
  record.m_Kind = kind;
  record.m_Id = id;
  CopyCreation(kind, args, record);
  m_Data.m_Layers.push_back(std::move(record));
  if (layer != nullptr) m_Layers[id] = std::move(layer);
  return true;
}

void CTalkCgImageManager::DeleteLayer(int id, bool now) {
  CCriticalLock lock(&m_Lock);
  if (!now && IsTransition()) EndTransition();
  auto& layers = m_Data.m_Layers;
  layers.erase(std::remove_if(layers.begin(), layers.end(), [id](const GraphicsData& d) { return d.m_Id == id; }),
               layers.end());
  m_Layers.erase(id);
}

void CTalkCgImageManager::RemoveAllLayers(bool now) {
  CCriticalLock lock(&m_Lock);
  if (!now && IsTransition()) EndTransition();
  m_Data.m_Layers.clear();
  m_Layers.clear();
}

bool CTalkCgImageManager::HasLayer(int id) const { return _Find(id) != nullptr; }

bool CTalkCgImageManager::IsLayerEnded(int) const { return true; }

void CTalkCgImageManager::SetPos(int id, int x, int y) {
  CCriticalLock lock(&m_Lock);
  StopAnimation(id);
  if (GraphicsData* d = _Find(id)) d->m_Pos = d->m_FinalPos = {x, y};
  if (ITalkCgImageTaskBase* layer = GetLayer(id)) layer->SetPos(x, y);
}

void CTalkCgImageManager::SetScale(int id, float sx, float sy, int cx, int cy) {
  CCriticalLock lock(&m_Lock);
  StopAnimation(id);
  if (GraphicsData* d = _Find(id)) {
    d->m_ScaleX = d->m_FinalScaleX = sx;
    d->m_ScaleY = d->m_FinalScaleY = sy;
    d->m_ScaleCenter = d->m_FinalScaleCenter = {cx, cy};
  }
  if (ITalkCgImageTaskBase* layer = GetLayer(id)) layer->SetScale(sx, sy, cx, cy);
}

void CTalkCgImageManager::SetRotate(int id, int angle, int cx, int cy) {
  CCriticalLock lock(&m_Lock);
  StopAnimation(id);
  if (GraphicsData* d = _Find(id)) {
    d->m_RotateAngle = d->m_FinalRotateAngle = angle;
    d->m_RotateCenter = d->m_FinalRotateCenter = {cx, cy};
  }
  if (ITalkCgImageTaskBase* layer = GetLayer(id)) layer->SetRotate(angle, cx, cy);
}

void CTalkCgImageManager::SetMatrix(int id, const std::array<float, 16>& matrix) {
  CCriticalLock lock(&m_Lock);
  StopAnimation(id);
  if (GraphicsData* d = _Find(id)) d->m_Matrix = matrix;
  if (ITalkCgImageTaskBase* layer = GetLayer(id)) layer->SetMatrix(matrix);
}

void CTalkCgImageManager::SetBright(int id, int bright) {
  CCriticalLock lock(&m_Lock);
  bright = std::clamp(bright, 0, 255);
  StopAnimation(id);
  if (GraphicsData* d = _Find(id)) d->m_Bright = d->m_FinalBright = bright;
  if (ITalkCgImageTaskBase* layer = GetLayer(id)) layer->SetBright(bright);
}

void CTalkCgImageManager::SetBlur(int id, int blur) {
  CCriticalLock lock(&m_Lock);
  blur = std::clamp(blur, 0, 255);
  StopAnimation(id);
  if (GraphicsData* d = _Find(id)) {
    d->m_bBlur = blur != 0;
    d->m_Blur = d->m_FinalBlur = blur;
  }
  if (ITalkCgImageTaskBase* layer = GetLayer(id)) layer->SetBlur(blur);
}

void CTalkCgImageManager::SetBlendMode(int id, int mode) {
  CCriticalLock lock(&m_Lock);
  StopAnimation(id);
  if (GraphicsData* d = _Find(id)) d->m_BlendMode = mode;
  if (ITalkCgImageTaskBase* layer = GetLayer(id)) layer->SetBlendMode(mode);
}

IntPair CTalkCgImageManager::GetSize(int id) const {
  CCriticalLock lock(const_cast<Base::Thread::CCriticalSection*>(&m_Lock));
  if (const ITalkCgImageTaskBase* layer = GetLayer(id)) {
    const POINT size = layer->GetSize();
    return {static_cast<int>(size.x), static_cast<int>(size.y)};
  }
  // Only the kinds whose size is an argument know it before their pictures are built.
  const GraphicsData* d = _Find(id);
  if (d == nullptr) return {};
  switch (d->m_Kind) {
    case kColor:
    case kNoise:
    case kNoiseEx:
      return d->m_Size;
    default:
      return {};
  }
}

void CTalkCgImageManager::SetWave(int id, bool on) {
  CCriticalLock lock(&m_Lock);
  if (GraphicsData* d = _Find(id)) d->m_bWave = on;
  if (ITalkCgImageTaskBase* layer = GetLayer(id)) layer->SetWave(on);
}
void CTalkCgImageManager::SetWaveSpeed(int id, int value) {
  CCriticalLock lock(&m_Lock);
  if (GraphicsData* d = _Find(id)) d->m_WaveSpeed = value;
  if (ITalkCgImageTaskBase* layer = GetLayer(id)) layer->SetWaveSpeed(value);
}
void CTalkCgImageManager::SetWavePitch(int id, int value) {
  CCriticalLock lock(&m_Lock);
  if (GraphicsData* d = _Find(id)) d->m_WavePitch = value;
  if (ITalkCgImageTaskBase* layer = GetLayer(id)) layer->SetWavePitch(value);
}
void CTalkCgImageManager::SetWaveAmplitude(int id, int value) {
  CCriticalLock lock(&m_Lock);
  if (GraphicsData* d = _Find(id)) d->m_WaveAmplitude = value;
  if (ITalkCgImageTaskBase* layer = GetLayer(id)) layer->SetWaveAmplitude(value);
}
void CTalkCgImageManager::SetInMotion(int id, int motion, int frames) {
  CCriticalLock lock(&m_Lock);
  if (GraphicsData* d = _Find(id)) {
    d->m_InMotionId = motion;
    d->m_InMotionFrames = frames;
  }
  if (ITalkCgImageTaskBase* layer = GetLayer(id)) layer->SetInMotion(motion, frames);
}
void CTalkCgImageManager::SetOutMotion(int id, int motion, int frames) {
  CCriticalLock lock(&m_Lock);
  if (GraphicsData* d = _Find(id)) {
    d->m_OutMotionId = motion;
    d->m_OutMotionFrames = frames;
  }
  if (ITalkCgImageTaskBase* layer = GetLayer(id)) layer->SetOutMotion(motion, frames);
}
void CTalkCgImageManager::ShowWithMotion(int id) {
  CCriticalLock lock(&m_Lock);
  if (GraphicsData* d = _Find(id)) d->m_bShow = true;
  if (ITalkCgImageTaskBase* layer = GetLayer(id)) layer->ShowWithMotion();
}
void CTalkCgImageManager::ShowNow(int id) {
  CCriticalLock lock(&m_Lock);
  if (GraphicsData* d = _Find(id)) d->m_bShow = true;
  if (ITalkCgImageTaskBase* layer = GetLayer(id)) layer->ShowNow();
}
void CTalkCgImageManager::HideWithMotion(int id) {
  CCriticalLock lock(&m_Lock);
  if (GraphicsData* d = _Find(id)) d->m_bShow = false;
  if (ITalkCgImageTaskBase* layer = GetLayer(id)) layer->HideWithMotion();
}
void CTalkCgImageManager::HideNow(int id) {
  CCriticalLock lock(&m_Lock);
  if (GraphicsData* d = _Find(id)) d->m_bShow = false;
  if (ITalkCgImageTaskBase* layer = GetLayer(id)) layer->HideNow();
}

void CTalkCgImageManager::ParseAnimationText(int id, const std::string& text) {
  CCriticalLock lock(&m_Lock);
  StopAnimation(id);
  GraphicsData* d = _Find(id);
  if (d == nullptr) return;
  d->m_AnimationText = text;
  d->m_AnimationFrame = 0;
  if (ITalkCgImageTaskBase* layer = GetLayer(id)) {
    // The record keeps where the animation ends, which a stop or a save takes.
    POINT pos{}, scaleCenter{}, rotateCenter{};
    layer->ParseAnimation(text, &pos, &d->m_FinalBright, &d->m_FinalBlur, &d->m_FinalScaleX, &d->m_FinalScaleY,
                          &scaleCenter, &d->m_FinalRotateAngle, &rotateCenter);
    d->m_FinalPos = {static_cast<int>(pos.x), static_cast<int>(pos.y)};
    d->m_FinalScaleCenter = {static_cast<int>(scaleCenter.x), static_cast<int>(scaleCenter.y)};
    d->m_FinalRotateCenter = {static_cast<int>(rotateCenter.x), static_cast<int>(rotateCenter.y)};
  }
}

void CTalkCgImageManager::StartAnimation(int id, bool loop) {
  CCriticalLock lock(&m_Lock);
  if (GraphicsData* d = _Find(id)) {
    d->m_AnimationFrame = 0;
    d->m_bAnimation = true;
    d->m_bAnimationLoop = loop;
  }
  if (ITalkCgImageTaskBase* layer = GetLayer(id)) layer->StartAnimation(loop);
}

void CTalkCgImageManager::StopAnimation(int id) {
  CCriticalLock lock(&m_Lock);
  GraphicsData* d = _Find(id);
  if (d == nullptr) return;
  if (d->m_bAnimation && !d->m_bAnimationLoop) {
    // A finite animation stops at its end.
    d->m_Pos = d->m_FinalPos;
    d->m_Bright = d->m_FinalBright;
    d->m_Blur = d->m_FinalBlur;
    d->m_ScaleX = d->m_FinalScaleX;
    d->m_ScaleY = d->m_FinalScaleY;
    d->m_ScaleCenter = d->m_FinalScaleCenter;
    d->m_RotateAngle = d->m_FinalRotateAngle;
    d->m_RotateCenter = d->m_FinalRotateCenter;
  }
  d->m_bAnimation = false;
  d->m_bAnimationLoop = false;
  if (ITalkCgImageTaskBase* layer = GetLayer(id)) layer->StopAnimation();
}

bool CTalkCgImageManager::UpdateCg(int transition, int frames) {
  CCriticalLock lock(&m_Lock);
  if (!_EffectsOn()) transition = frames = 0;
  (void)transition;
  m_TransitionFrames = std::max(frames, 0);
  return true;
}

void CTalkCgImageManager::EndTransition() {
  CCriticalLock lock(&m_Lock);
  m_TransitionFrames = 0;
}

bool CTalkCgImageManager::BeginMotionBlur(int strength) {
  CCriticalLock lock(&m_Lock);
  m_Data.m_bMotionBlur = true;
  m_Data.m_MotionBlur = strength;
  if (_EffectsOn()) m_bMotionBlurShown = true;
  return true;
}

void CTalkCgImageManager::EndMotionBlur(int) {
  CCriticalLock lock(&m_Lock);
  m_Data.m_bMotionBlur = false;
  m_bMotionBlurShown = false;
}

void CTalkCgImageManager::StopMotionBlur() { EndMotionBlur(0); }

bool CTalkCgImageManager::StartShake(int type) {
  CCriticalLock lock(&m_Lock);
  m_Data.m_bShake = true;
  m_Data.m_ShakeType = type;
  _ResetShake();
  m_bShaking = true;
  m_ShakeRunType = type;
  return true;
}

void CTalkCgImageManager::StopShake(bool atCycleEnd) {
  CCriticalLock lock(&m_Lock);
  m_Data.m_bShake = false;
  m_Data.m_ShakeType = 0;
  if (atCycleEnd) {
    m_bShakeStopAsked = true;
  } else {
    _ResetShake();
  }
}

bool CTalkCgImageManager::Preload(int kind, const GraphicsData& args) {
  CCriticalLock lock(&m_Lock);
  for (const Request& r : m_Preload)
    if (r.kind == kind && SameRequest(kind, r.args, args)) return true;
  Request request{kind, GraphicsData()};
  CopyCreation(kind, args, request.args);
  m_Preload.push_back(std::move(request));
  return true;
}

bool CTalkCgImageManager::TakePreload(int kind, const GraphicsData& args) {
  CCriticalLock lock(&m_Lock);
  auto it = std::find_if(m_Preload.begin(), m_Preload.end(),
                         [&](const Request& r) { return r.kind == kind && SameLayerArguments(kind, r.args, args); });
  if (it == m_Preload.end()) return false;
  m_Preload.erase(it);
  return true;
}

void CTalkCgImageManager::ClearPreloadQueue() {
  CCriticalLock lock(&m_Lock);
  m_Preload.clear();
}

void CTalkCgImageManager::ReleaseAll() {
  CCriticalLock lock(&m_Lock);
  EndTransition();
  EndMotionBlur(0);
  StopShake(false);
  RemoveAllLayers(true);
  ClearPreloadQueue();
}

void CTalkCgImageManager::RestoreLayers(const TalkCgImageManagerData& data) {
  CCriticalLock lock(&m_Lock);
  ReleaseAll();
  for (const GraphicsData& saved : data.m_Layers) {
    // Sheet animations and slash effects are moments of the story, not states: they are not rebuilt.
    if (!saved.m_bUse || saved.m_Kind == kAnime2 || saved.m_Kind == kZangeki) continue;
    const int id = saved.m_Id;
    if (!Load(saved.m_Kind, id, true, saved)) continue;
    SetInMotion(id, saved.m_InMotionId, saved.m_InMotionFrames);
    SetOutMotion(id, saved.m_OutMotionId, saved.m_OutMotionFrames);
    if (saved.m_bShow) ShowNow(id);
    SetPos(id, saved.m_Pos.x, saved.m_Pos.y);
    SetRotate(id, saved.m_RotateAngle, saved.m_RotateCenter.x, saved.m_RotateCenter.y);
    SetMatrix(id, saved.m_Matrix);
    SetScale(id, saved.m_ScaleX, saved.m_ScaleY, saved.m_ScaleCenter.x, saved.m_ScaleCenter.y);
    SetBright(id, saved.m_Bright);
    SetBlur(id, saved.m_Blur);
    SetBlendMode(id, saved.m_BlendMode);
    if (saved.m_bAnimation) {
      ParseAnimationText(id, saved.m_AnimationText);
      StartAnimation(id, saved.m_bAnimationLoop);
      if (GraphicsData* d = _Find(id)) d->m_AnimationFrame = saved.m_AnimationFrame;
      if (ITalkCgImageTaskBase* layer = GetLayer(id)) layer->SetAnimationFrame(saved.m_AnimationFrame);
    }
  }
  // The shakes that end by themselves are not started again.
  if (data.m_bShake && data.m_ShakeType != 4 && data.m_ShakeType != 5 && data.m_ShakeType != 8)
    StartShake(data.m_ShakeType);
  if (data.m_bMotionBlur) BeginMotionBlur(data.m_MotionBlur);
}

void CTalkCgImageManager::OnUpdateConfig(CConfigData&) {
  CCriticalLock lock(&m_Lock);
  if (m_Data.m_bMotionBlur && _EffectsOn()) m_bMotionBlurShown = true;
  if (m_bMotionBlurShown && !_EffectsOn()) m_bMotionBlurShown = false;
}

}  // namespace VuskGameSDK4th::GameLibrary

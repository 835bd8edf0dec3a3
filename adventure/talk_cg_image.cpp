#include "adventure/talk_cg_image.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "adventure/layer_matrix.h"
#include "base/math/sin_table.h"
#include "gamebase/texture_filter.h"
#include "gamebase/texture_pool.h"
#include "graphics/graphics3d/d3d_device.h"
#include "graphics/graphics3d/d3d_device_caps.h"
#include "graphics/graphics3d/d3d_device_reference.h"
#include "graphics/graphics3d/d3d_pool_texture.h"
#include "graphics/graphics3d/d3d_texture.h"
#include "graphics/transition/gaussian_blur.h"

namespace VuskGameSDK4th::GameLibrary {

namespace g3d = Base::Graphics::Graphics3D;
using Base::Math::CMatrix;
using namespace LayerMatrix;

namespace {

constexpr std::array<float, 16> kIdentity = CTalkCgImagePlacedBase::kIdentityMatrix;
// Small pictures for the save thumbnail live under this folder with the full picture's name.
constexpr const char* kSmallFolder = "obj\\small\\";
// Further than any screen is wide.
constexpr float kMaxWaveShift = 65536.0f;

bool SameMatrix(const CMatrix& a, const CMatrix& b) { return std::equal(a.m, a.m + 16, b.m); }

bool DrawFamily(ITexture* texture, int mode, const CMatrix& transform, const g3d::FRect& dst, const g3d::FRect& src,
                DWORD color) {
  switch (mode) {
    case 0: return texture->DrawRectTransform(&transform, dst, src, color);
    case 1: return texture->DrawAddRectTransform(&transform, dst, src, color);
    case 2: return texture->DrawSubRectTransform(&transform, dst, src, color);
    default: return false;
  }
}

bool DrawFamily(g3d::CD3DTexture* texture, int mode, const CMatrix& transform, const g3d::FRect& dst,
                const g3d::FRect& src, DWORD color) {
  switch (mode) {
    case 0: return texture->DrawRectTransform(&transform, dst, src, color);
    case 1: return texture->DrawAddRectTransform(&transform, dst, src, color);
    case 2: return texture->DrawSubRectTransform(&transform, dst, src, color);
    default: return false;
  }
}

// The render target a layer keeps its blurred picture in. A device reset takes its memory for good (a
// default-pool texture must go before the reset) and nothing comes back: the blur is made again, from the
// picture that survived the reset, the next time it is drawn.
class KeptBlurTexture : public g3d::CD3DTexture {
 public:
  void ReleaseResource() override { Release(); }
  void RestoreResource() override {}
};

}  // namespace

// Blurring costs several passes over the picture each frame; a picture whose blur stays the same frame after
// frame (a character blurred once by the script) is blurred once and the result drawn again. It is made again
// when any of what the blur is made from changes: the picture (the texture object, and its tiles' write
// stamps, which change with every write and every re-made tile), the strength, the size or the device; and
// when the kept texture itself was let go or re-made (a device reset).
struct CTalkCgImage::KeptBlur {
  KeptBlurTexture texture;
  uint64_t madeStamp = 0;  // the kept texture's write stamp once the blur was in it
  g3d::CD3DDevice* device = nullptr;
  const ITexture* source = nullptr;
  std::vector<uint64_t> sourceStamps;  // each tile's, by rows
  int blur = 0;

  bool Holds(g3d::CD3DDevice* d, const ITexture* picture, int strength) const {
    if (!texture.IsValid() || texture.GetWriteStamp() != madeStamp || d != device || picture != source ||
        strength != blur)
      return false;
    const SIZE tiles = picture->GetTileCount();
    if (static_cast<size_t>(tiles.cx) * static_cast<size_t>(tiles.cy) != sourceStamps.size()) return false;
    size_t i = 0;
    for (int r = 0; r < tiles.cy; ++r) {
      for (int c = 0; c < tiles.cx; ++c) {
        const g3d::CD3DTexture* tile = picture->GetTile(c, r);
        if (tile == nullptr || tile->GetWriteStamp() != sourceStamps[i++]) return false;
      }
    }
    return true;
  }
  void Note(g3d::CD3DDevice* d, const ITexture* picture, int strength) {
    madeStamp = texture.GetWriteStamp();
    device = d;
    source = picture;
    blur = strength;
    sourceStamps.clear();
    const SIZE tiles = picture->GetTileCount();
    for (int r = 0; r < tiles.cy; ++r) {
      for (int c = 0; c < tiles.cx; ++c) {
        const g3d::CD3DTexture* tile = picture->GetTile(c, r);
        sourceStamps.push_back(tile != nullptr ? tile->GetWriteStamp() : 0);
      }
    }
  }
};

// ---- CTalkCgImage ----------------------------------------------------------------------------------------

CTalkCgImage::CTalkCgImage() {
  SetInMotion(0, 0);
  SetOutMotion(0, 0);
}

CTalkCgImage::~CTalkCgImage() {
  ClearAnimation();
  Release();
  if (m_pInMotion != nullptr) m_MotionFactory.Release(m_pInMotion);
  if (m_pOutMotion != nullptr) m_MotionFactory.Release(m_pOutMotion);
  m_pInMotion = m_pOutMotion = nullptr;
}

void CTalkCgImage::SetBlur(int blur) {
  CTalkCgImagePlacedBase::SetBlur(blur);
  if (m_Blur == 0) _ReleaseBlur();
}

POINT CTalkCgImage::GetSize() const {
  if (!IsLoaded()) return {0, 0};
  const SIZE size = m_pTexture->GetSize();
  return {size.cx, size.cy};
}

void CTalkCgImage::_ReplaceMotion(GameBase::CMotionTextureBase*& motion, int motionId, int frames) {
  if (motion != nullptr) m_MotionFactory.Release(motion);
  motion = nullptr;
  motion = m_MotionFactory.Create(motionId);
  if (motion == nullptr) return;
  motion->SetTexture(m_pTexture);
  motion->SetFrameCount(frames);
}

void CTalkCgImage::SetInMotion(int motionId, int frames) { _ReplaceMotion(m_pInMotion, motionId, frames); }
void CTalkCgImage::SetOutMotion(int motionId, int frames) { _ReplaceMotion(m_pOutMotion, motionId, frames); }

void CTalkCgImage::ShowWithMotion() {
  HideNow();
  m_ShowState = kAppearing;
  if (m_pInMotion != nullptr) m_pInMotion->StartIn();
}

void CTalkCgImage::ShowNow() {
  m_ShowState = kShown;
  if (m_pInMotion != nullptr) m_pInMotion->Show();
  if (m_pOutMotion != nullptr) m_pOutMotion->Show();
}

void CTalkCgImage::HideWithMotion() {
  ShowNow();
  m_ShowState = kDisappearing;
  if (m_pOutMotion != nullptr) m_pOutMotion->StartOut();
}

void CTalkCgImage::HideNow() {
  m_ShowState = kHidden;
  if (m_pInMotion != nullptr) m_pInMotion->Hide();
  if (m_pOutMotion != nullptr) m_pOutMotion->Hide();
}

void CTalkCgImage::_ResetAttributes() {
  ResetPlacement();
  SetBaseAlpha(255);
}

bool CTalkCgImage::Create(int width, int height) {
  Release();
  _ResetAttributes();
  if (!m_OwnTexture.Create(width, height, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false)) return false;
  m_pTexture = &m_OwnTexture;
  m_bOwnTexture = true;
  return true;
}

bool CTalkCgImage::Load(const std::string& name) {
  Release();
  m_FileName = name;
  m_bOwnTexture = false;
  _ResetAttributes();
  GameBase::CTexturePool* pool = GetTexturePool();
  m_pTexture = pool != nullptr ? pool->GetTexture(name.c_str(), false, kColorKey) : nullptr;
  if (m_pTexture == nullptr) {
    Release();
    return false;
  }
  return true;
}

void CTalkCgImage::Release() {
  if (m_pTexture != nullptr && !m_bOwnTexture) {
    if (GameBase::CTexturePool* pool = GetTexturePool()) pool->ReleaseTexture(m_pTexture);
  }
  m_OwnTexture.Release();
  // The motions must not keep drawing a picture that has gone back to the pool.
  if (m_pInMotion != nullptr && m_pInMotion->GetTexture() == m_pTexture) m_pInMotion->ResetTexture();
  if (m_pOutMotion != nullptr && m_pOutMotion->GetTexture() == m_pTexture) m_pOutMotion->ResetTexture();
  m_pTexture = nullptr;
  m_bOwnTexture = false;
  m_FileName.clear();
  _ReleaseBlur();
}

bool CTalkCgImage::IsLoaded() const { return m_pTexture != nullptr && m_pTexture->IsValid(); }

void CTalkCgImage::Update() {
  if (m_bWave) {
    int64_t phase = static_cast<int64_t>(m_WavePhase) + m_WaveSpeed;
    if (phase < 0) phase += 512;
    if (phase > 512) phase -= 512;
    // A speed of more than a turn a frame (a damaged save can hold any) is folded into one turn, which the
    // sine cannot tell apart, so the phase never runs away.
    if (phase < 0 || phase > 512) phase = (phase % 512 + 512) % 512;
    m_WavePhase = static_cast<int>(phase);
  }
  if (m_pInMotion != nullptr) m_pInMotion->Update();
  if (m_pOutMotion != nullptr) m_pOutMotion->Update();
  if (m_ShowState == kAppearing && (m_pInMotion == nullptr || !m_pInMotion->IsIn())) ShowNow();
  if (m_ShowState == kDisappearing && (m_pOutMotion == nullptr || !m_pOutMotion->IsOut())) HideNow();
  StepAnimation();
}

DWORD CTalkCgImage::VertexColor() const {
  const int alpha = GetBaseAlpha() * m_Bright / 255;
  return static_cast<DWORD>(alpha) << 24 | 0x00FFFFFFu;
}

void CTalkCgImage::_DrawWave(DWORD color) {
  const SIZE size = m_pTexture->GetSize();
  const float w = static_cast<float>(size.cx);
  for (int r = 0; r < size.cy; r += 2) {
    // The sine table repeats every 512 steps and wraps its index the way unsigned arithmetic does, so the
    // angle is taken there: a pitch of any size cannot overflow. A row shifted further than any screen is
    // as good as gone; the clamp keeps a huge amplitude's shift a number.
    const uint32_t angle = static_cast<uint32_t>(r) * static_cast<uint32_t>(m_WavePitch) + static_cast<uint32_t>(m_WavePhase);
    const float shift = Base::Math::GetSinF(static_cast<int>(angle & 511u)) * static_cast<float>(m_WaveAmplitude);
    const int d = static_cast<int>(std::clamp(shift, -kMaxWaveShift, kMaxWaveShift));
    const float top = static_cast<float>(r), bottom = static_cast<float>(r + 2);
    m_pTexture->DrawRect({static_cast<float>(d), top, d + w, bottom}, {0.0f, top, w, bottom}, color);
  }
}

void CTalkCgImage::Draw() {
  if (!IsLoaded()) return;
  g3d::CD3DDeviceReference reference;
  g3d::CD3DDevice* device = reference.GetD3DDevice();
  const bool effects = EffectsOn();

  const float px = Moved(m_X, effects ? m_OffsetX : 0), py = Moved(m_Y, effects ? m_OffsetY : 0);
  const DWORD color = VertexColor();
  // A matrix left all zero (never set) stands for no extra transform.
  if (std::all_of(m_Matrix.begin(), m_Matrix.end(), [](float v) { return v == 0.0f; })) m_Matrix = kIdentity;

  if (m_bWave && device != nullptr && effects) {
    _DrawWave(color);
    return;
  }

  const CMatrix transform = BuildTransform(px, py);
  const bool moved = !SameMatrix(transform, Translation(static_cast<float>(px), static_cast<float>(py)));
  const SIZE size = m_pTexture->GetSize();

  // The blur works at half size and is drawn back scaled by two; without the stages, the shader or the
  // textures the picture is drawn sharp.
  g3d::CD3DTexture* blurred = nullptr;
  if (m_Blur > 0 && device != nullptr && m_ShowState == kShown) {
    g3d::CD3DDeviceCaps* caps = device->GetDeviceCaps();
    if (caps != nullptr && caps->GetMaxTextureBlendStages() > 3 && caps->IsPixelShaderVersion(1, 0)) {
      blurred = _BlurredPicture(device);
    } else {
      _ReleaseBlur();
    }
  }

  const g3d::FRect full{0.0f, 0.0f, static_cast<float>(size.cx), static_cast<float>(size.cy)};
  switch (m_ShowState) {
    case kAppearing:
    case kDisappearing: {
      GameBase::CMotionTextureBase* motion = m_ShowState == kAppearing ? m_pInMotion : m_pOutMotion;
      if (motion == nullptr) break;
      if (moved) GameBase::SetTextureFilter(2, 2);
      motion->SetPos(0, 0);
      motion->SetAlpha(static_cast<int>(color >> 24));
      motion->DrawTransform(transform);
      break;
    }
    case kShown:
      if (moved) GameBase::SetTextureFilter(2, 2);
      if (blurred != nullptr) {
        // Point sampling when not transformed, as the blur passes leave it: a kept blur is drawn exactly as
        // one made this frame.
        if (!moved) GameBase::SetTextureFilter(1, 1);
        const float hw = static_cast<float>(size.cx / 2), hh = static_cast<float>(size.cy / 2);
        const CMatrix doubled = Then(Scaling(2.0f, 2.0f), transform);
        DrawFamily(blurred, m_BlendMode, doubled, {0, 0, hw, hh}, {0, 0, hw, hh}, color);
      } else {
        DrawFamily(m_pTexture, m_BlendMode, transform, full, full, color);
      }
      break;
    default:
      break;
  }
  GameBase::SetTextureFilter(1, 1);
}

void CTalkCgImage::_ReleaseBlur() { m_pBlur.reset(); }

bool CTalkCgImage::HasBlurFor(int blur) const {
  g3d::CD3DDeviceReference reference;
  return m_pBlur != nullptr && m_pBlur->Holds(reference.GetD3DDevice(), m_pTexture, std::clamp(blur, 0, 255));
}

void CTalkCgImage::PrepareBlur(int blur) {
  if (!IsLoaded() || blur <= 0) return;
  g3d::CD3DDeviceReference reference;
  g3d::CD3DDevice* device = reference.GetD3DDevice();
  if (device == nullptr) return;
  g3d::CD3DDeviceCaps* caps = device->GetDeviceCaps();
  if (caps == nullptr || caps->GetMaxTextureBlendStages() <= 3 || !caps->IsPixelShaderVersion(1, 0)) return;
  // Made with the strength a later SetBlur gives, exactly as the draw would make it; the draw then finds
  // it held.
  const int kept = m_Blur;
  m_Blur = std::clamp(blur, 0, 255);
  _BlurredPicture(device);
  m_Blur = kept;
}

g3d::CD3DTexture* CTalkCgImage::_BlurredPicture(g3d::CD3DDevice* device) {
  if (m_pBlur != nullptr && m_pBlur->Holds(device, m_pTexture, m_Blur)) return &m_pBlur->texture;
  if (m_pBlur == nullptr) m_pBlur = std::make_unique<KeptBlur>();
  KeptBlur& kept = *m_pBlur;
  // A new render target each time, as one from the device's pool would be: the passes then start from the
  // same texels whether this is the first blur or a later one.
  const SIZE size = m_pTexture->GetSize();
  const int hw = std::max(1, static_cast<int>(size.cx) / 2), hh = std::max(1, static_cast<int>(size.cy) / 2);
  g3d::CD3DPoolTexture* half = nullptr;
  bool made = kept.texture.Create(hw, hh, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, true);
  if (made) half = device->CreatePoolTexture(hw, hh, D3DFMT_A8R8G8B8, false);
  if (half != nullptr) {
    const double strength = m_Blur / 256.0 * 48.0;
    made = g3d::GaussianBlurFromTexture(device, half, m_pTexture, strength) &&
           g3d::GaussianBlurPassV(device, &kept.texture, half, strength);
    device->ReleasePoolTexture(half);
  } else {
    made = false;
  }
  if (!made) {
    _ReleaseBlur();
    return nullptr;
  }
  kept.Note(device, m_pTexture, m_Blur);
  return &kept.texture;
}

bool CTalkCgImage::DrawSmall() {
  if (m_FileName.empty()) {
    Draw();
    return true;
  }
  g3d::CTextureMulti small;
  if (!small.Load((kSmallFolder + m_FileName).c_str(), D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false) || !IsLoaded()) {
    Draw();
    return true;
  }
  if (m_ShowState == kHidden) return true;
  const SIZE full = m_pTexture->GetSize();
  const SIZE part = small.GetSize();
  if (part.cx <= 0 || part.cy <= 0) return true;
  const bool shaken = EffectsOn();
  const float px = Moved(m_X, shaken ? m_OffsetX : 0), py = Moved(m_Y, shaken ? m_OffsetY : 0);
  const CMatrix transform =
      Then(Scaling(static_cast<float>(full.cx) / part.cx, static_cast<float>(full.cy) / part.cy), BuildTransform(px, py));
  const g3d::FRect rect{0.0f, 0.0f, static_cast<float>(part.cx), static_cast<float>(part.cy)};
  small.DrawRectTransform(&transform, rect, rect, VertexColor());
  return true;
}

// ---- CTalkCgImageAnime ----------------------------------------------------------------------------------

CTalkCgImageAnime::~CTalkCgImageAnime() {
  ClearAnimation();
  Release();
}

void CTalkCgImageAnime::SetPos(int x, int y) { _ForEachFrame([&](CTalkCgImage& f) { f.SetPos(x, y); }); }
void CTalkCgImageAnime::SetScale(float sx, float sy, int cx, int cy) {
  _ForEachFrame([&](CTalkCgImage& f) { f.SetScale(sx, sy, cx, cy); });
}
void CTalkCgImageAnime::SetRotate(int angle, int cx, int cy) {
  _ForEachFrame([&](CTalkCgImage& f) { f.SetRotate(angle, cx, cy); });
}
void CTalkCgImageAnime::SetMatrix(const std::array<float, 16>& matrix) {
  _ForEachFrame([&](CTalkCgImage& f) { f.SetMatrix(matrix); });
}
void CTalkCgImageAnime::SetBright(int bright) { _ForEachFrame([&](CTalkCgImage& f) { f.SetBright(bright); }); }
void CTalkCgImageAnime::SetBlur(int blur) { _ForEachFrame([&](CTalkCgImage& f) { f.SetBlur(blur); }); }
void CTalkCgImageAnime::SetBlendMode(int mode) { _ForEachFrame([&](CTalkCgImage& f) { f.SetBlendMode(mode); }); }
void CTalkCgImageAnime::SetWave(bool on) { _ForEachFrame([&](CTalkCgImage& f) { f.SetWave(on); }); }
void CTalkCgImageAnime::SetWaveSpeed(int speed) { _ForEachFrame([&](CTalkCgImage& f) { f.SetWaveSpeed(speed); }); }
void CTalkCgImageAnime::SetWavePitch(int pitch) { _ForEachFrame([&](CTalkCgImage& f) { f.SetWavePitch(pitch); }); }
void CTalkCgImageAnime::SetWaveAmplitude(int amplitude) {
  _ForEachFrame([&](CTalkCgImage& f) { f.SetWaveAmplitude(amplitude); });
}
void CTalkCgImageAnime::SetInMotion(int motionId, int frames) {
  _ForEachFrame([&](CTalkCgImage& f) { f.SetInMotion(motionId, frames); });
}
void CTalkCgImageAnime::SetOutMotion(int motionId, int frames) {
  _ForEachFrame([&](CTalkCgImage& f) { f.SetOutMotion(motionId, frames); });
}
void CTalkCgImageAnime::ShowWithMotion() { _ForEachFrame([](CTalkCgImage& f) { f.ShowWithMotion(); }); }
void CTalkCgImageAnime::ShowNow() { _ForEachFrame([](CTalkCgImage& f) { f.ShowNow(); }); }
void CTalkCgImageAnime::HideWithMotion() { _ForEachFrame([](CTalkCgImage& f) { f.HideWithMotion(); }); }
void CTalkCgImageAnime::HideNow() { _ForEachFrame([](CTalkCgImage& f) { f.HideNow(); }); }

POINT CTalkCgImageAnime::GetPos() const { return m_Frames.empty() ? POINT{0, 0} : m_Frames[0]->GetPos(); }
void CTalkCgImageAnime::GetScale(float* sx, float* sy, POINT* center) const {
  if (!m_Frames.empty()) m_Frames[0]->GetScale(sx, sy, center);
}
void CTalkCgImageAnime::GetRotate(int* angle, POINT* center) const {
  if (!m_Frames.empty()) m_Frames[0]->GetRotate(angle, center);
}
std::array<float, 16> CTalkCgImageAnime::GetMatrix() const {
  return m_Frames.empty() ? kIdentity : m_Frames[0]->GetMatrix();
}
int CTalkCgImageAnime::GetBright() const { return m_Frames.empty() ? 0 : m_Frames[0]->GetBright(); }
int CTalkCgImageAnime::GetBlur() const { return m_Frames.empty() ? 0 : m_Frames[0]->GetBlur(); }
int CTalkCgImageAnime::GetBlendMode() const { return m_Frames.empty() ? 0 : m_Frames[0]->GetBlendMode(); }
POINT CTalkCgImageAnime::GetSize() const { return m_Frames.empty() ? POINT{0, 0} : m_Frames[0]->GetSize(); }
bool CTalkCgImageAnime::IsWave() const { return !m_Frames.empty() && m_Frames[0]->IsWave(); }
int CTalkCgImageAnime::GetWaveSpeed() const { return m_Frames.empty() ? 0 : m_Frames[0]->GetWaveSpeed(); }
int CTalkCgImageAnime::GetWavePitch() const { return m_Frames.empty() ? 0 : m_Frames[0]->GetWavePitch(); }
int CTalkCgImageAnime::GetWaveAmplitude() const { return m_Frames.empty() ? 0 : m_Frames[0]->GetWaveAmplitude(); }

bool CTalkCgImageAnime::_FillFrames() {
  g3d::CTextureMulti sheet;
  if (!sheet.Load(m_FileName.c_str(), D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false)) return false;
  const SIZE size = sheet.GetSize();
  // More frames than pixel columns would make frames of no width.
  const int count = std::clamp(m_FrameCount, 1, std::max(1, static_cast<int>(size.cx)));
  const int fw = static_cast<int>(size.cx) / count;
  const int h = static_cast<int>(size.cy);
  if (fw <= 0 || h <= 0) return false;
  const bool rebuild = m_Frames.empty();
  for (int i = 0; i < count; ++i) {
    if (rebuild) {
      auto frame = std::make_unique<CTalkCgImage>();
      frame->SetConfig(GetConfig());
      frame->SetOwner(GetOwner());
      frame->Create(fw, h);
      m_Frames.push_back(std::move(frame));
    }
    ITexture* texture = m_Frames[static_cast<size_t>(i)]->GetTexture();
    if (texture == nullptr) continue;  // a frame whose picture could not be made stays empty
    texture->Clear(0);
    texture->CopyFromTexture(&sheet, 0, 0, i * fw, 0, fw, h);
  }
  m_FrameCount = count;
  return true;
}

bool CTalkCgImageAnime::Load(const std::string& name, int frameCount, bool blend) {
  Release();
  m_FileName = name;
  m_FrameCount = frameCount;
  if (!_FillFrames()) {
    Release();
    return false;
  }
  m_bBlend = blend;
  m_Index = 0;
  m_Counter.Init(0, 255, 1);
  return true;
}

void CTalkCgImageAnime::Release() {
  m_Frames.clear();
  m_OwnTexture.Release();
  m_FileName.clear();
  m_FrameCount = 0;
  m_Index = 0;
  m_bBlend = false;
}

void CTalkCgImageAnime::Restore() {
  if (IsLoaded()) _FillFrames();
}

void CTalkCgImageAnime::Suspend() { m_OwnTexture.Unload(); }
void CTalkCgImageAnime::Resume() { m_OwnTexture.Reload(); }

void CTalkCgImageAnime::Update() {
  _ForEachFrame([](CTalkCgImage& f) { f.Update(); });
  const int count = GetFrameCount();
  if (count > 0) {
    if (m_Step <= 1) {
      m_Counter.Next();
      if (m_Counter.IsEnd()) {
        m_Index = (m_Index + 1) % count;
        m_Counter.Init(0, 255, m_Step);
      }
    } else {
      m_Index = static_cast<int>((static_cast<int64_t>(m_Index) + m_Step) % count);
    }
  }
  StepAnimation();
}

void CTalkCgImageAnime::Draw() {
  if (m_Frames.empty()) return;
  if (!EffectsOn()) {
    // Without effects the sheet stands still on its first frame.
    m_Frames[0]->SetOffset(m_OffsetX, m_OffsetY);
    m_Frames[0]->Draw();
    return;
  }
  if (m_bBlend && m_Step <= 1) {
    _DrawCrossFade();
    return;
  }
  CTalkCgImage& frame = *m_Frames[static_cast<size_t>(m_Index)];
  frame.SetOffset(m_OffsetX, m_OffsetY);
  frame.Draw();
}

void CTalkCgImageAnime::_DrawCrossFade() {
  g3d::CD3DDeviceReference reference;
  g3d::CD3DDevice* device = reference.GetD3DDevice();
  if (device == nullptr) return;
  const int count = GetFrameCount();
  CTalkCgImage* frames[2] = {m_Frames[static_cast<size_t>((m_Index + count - 1) % count)].get(),
                             m_Frames[static_cast<size_t>(m_Index)].get()};
  g3d::CD3DPoolTexture* targets[2] = {nullptr, nullptr};

  // Each frame is drawn as it stands, at the origin, into a texture of its own size; the two are then
  // laid over each other, the current one with the counter's alpha.
  g3d::CD3DSurface savedTarget, savedDepth;
  savedTarget.Attach(device->GetRenderTargetSurface());
  savedDepth.Attach(device->GetRenderZBufferSurface());
  const g3d::CD3DViewport savedViewport = device->GetViewport();
  for (int i = 0; i < 2; ++i) {
    const POINT size = frames[i]->GetSize();
    targets[i] = device->CreatePoolTexture(static_cast<int>(size.x), static_cast<int>(size.y), D3DFMT_A8R8G8B8, false);
    if (targets[i] == nullptr) continue;
    device->SetRenderTargetTexture(targets[i]);
    g3d::CD3DViewport viewport;
    viewport.Width = static_cast<DWORD>(size.x);
    viewport.Height = static_cast<DWORD>(size.y);
    device->SetViewport(&viewport);
    device->ClearTarget(0);
    const POINT pos = frames[i]->GetPos();
    frames[i]->SetPos(0, 0);
    frames[i]->SetOffset(0, 0);
    frames[i]->Draw();
    frames[i]->SetPos(static_cast<int>(pos.x), static_cast<int>(pos.y));
  }
  device->SetRenderTargetAndZBuffer(&savedTarget, &savedDepth);
  device->SetViewport(&savedViewport);

  const DWORD colors[2] = {0xFFFFFFFFu, static_cast<DWORD>(std::clamp(m_Counter.GetValue(), 0, 255)) << 24 | 0xFFFFFFu};
  for (int i = 0; i < 2; ++i) {
    if (targets[i] == nullptr) continue;
    const POINT pos = frames[i]->GetPos();
    targets[i]->Draw(Moved(pos.x, m_OffsetX), Moved(pos.y, m_OffsetY), colors[i]);
    device->ReleasePoolTexture(targets[i]);
  }
}

bool CTalkCgImageAnime::DrawSmall() {
  g3d::CTextureMulti small;
  if (m_Frames.empty() || !small.Load((kSmallFolder + m_FileName).c_str(), D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false)) {
    Draw();
    return true;
  }
  const CTalkCgImage& first = *m_Frames[0];
  const SIZE part = small.GetSize();
  const POINT full = first.GetSize();
  const float cellWidth = static_cast<float>(part.cx / std::max(m_FrameCount, 1));
  if (cellWidth <= 0 || part.cy <= 0) return true;
  const POINT p = first.GetPos();
  const bool shaken = EffectsOn();
  const CMatrix transform = Then(Scaling(full.x / cellWidth, static_cast<float>(full.y) / part.cy),
                                 first.BuildTransform(Moved(p.x, shaken ? m_OffsetX : 0),
                                                      Moved(p.y, shaken ? m_OffsetY : 0)));
  const g3d::FRect cell{0.0f, 0.0f, cellWidth, static_cast<float>(part.cy)};
  DrawFamily(&small, first.GetBlendMode(), transform, cell, cell, static_cast<DWORD>(first.GetBright()) << 24 | 0xFFFFFF);
  return true;
}

// ---- CTalkCgImageColor -----------------------------------------------------------------------------------

std::array<float, 16> CTalkCgImageColor::GetMatrix() const { return kIdentity; }

bool CTalkCgImageColor::Create(int width, int height, uint32_t color) {
  m_Width = width, m_Height = height, m_Color = color;
  m_X = m_Y = 0;
  m_bCreated = true;
  return true;
}

void CTalkCgImageColor::Draw() {
  if (!m_bCreated) return;
  g3d::CD3DDeviceReference reference;
  g3d::CD3DDevice* device = reference.GetD3DDevice();
  if (device == nullptr) return;
  g3d::DrawFillRect(device, static_cast<float>(m_X), static_cast<float>(m_Y), Moved(m_X, m_Width), Moved(m_Y, m_Height),
                    m_Color);
}

}  // namespace VuskGameSDK4th::GameLibrary

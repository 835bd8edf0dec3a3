#include "adventure/zangeki.h"

#include <algorithm>
#include <climits>
#include <utility>

#include "base/math/sin_table.h"
#include "graphics/graphics3d/d3d_device_reference.h"
#include "graphics/graphics3d/d3d_texture.h"

namespace VuskGameSDK4th::GameLibrary {

namespace {

constexpr DWORD kWhite = 0xFFFFFFFF;
constexpr DWORD kBlack = 0xFF000000;
constexpr int kW = CZangekiBase::kScreenWidth;
constexpr int kH = CZangekiBase::kScreenHeight;

// The sound effects the sequences open.
constexpr const char* kClashSound = "se\\se_kin01.ogg";
constexpr const char* kLastClashSound = "se\\se_kin02.ogg";
constexpr const char* kCutSound = "se\\se_bun01.ogg";
constexpr const char* kLightCutSound = "se\\se_bun02.ogg";
constexpr const char* kCrushSound = "se\\se_gusya.ogg";
constexpr const char* kBlowSound = "se\\se_bakin.ogg";

// The first sound of the sequences that take a flag: a heavier cut when it is set.
const char* FlagSound(int flag) { return flag != 0 ? "se\\se_nuke25.ogg" : kLightCutSound; }

// A picture revealed from the top down to row v: the same rectangle of the picture and of the screen.
void RevealFromTop(ZangekiPicture& picture, int v) {
  picture->SetSourceRect(0, 0, kW, v);
  picture->SetDestRect(0, 0, kW, v);
}

struct Cut {
  const char* file;
  int wipe;
};
constexpr Cut kCuts[CZangekiCutBase::kCutTypes] = {
    {"zan\\zan000-000.bmp", CZangekiCutBase::kFromTop},    {"zan\\zan000-001.bmp", CZangekiCutBase::kFromTop},
    {"zan\\zan000-002.bmp", CZangekiCutBase::kFromTop},    {"zan\\zan000-003.bmp", CZangekiCutBase::kFromTop},
    {"zan\\zan000-004.bmp", CZangekiCutBase::kFromBottom}, {"zan\\zan000-005.bmp", CZangekiCutBase::kFromBottom},
    {"zan\\zan000-006.bmp", CZangekiCutBase::kFromTop},    {"zan\\zan000-007.bmp", CZangekiCutBase::kFromTop},
    {"zan\\zan000-008.bmp", CZangekiCutBase::kFromLeft},   {"zan\\zan000-009.bmp", CZangekiCutBase::kFromRight},
    {"zan\\zan004-000.bmp", CZangekiCutBase::kFromLeft},   {"zan\\zan004-001.bmp", CZangekiCutBase::kFromRight},
};

// The pictures the sequences load as they start.
constexpr const char* kStrikeA = "zanobj\\zan005-002.bmp";
constexpr const char* kStrikeB = "zanobj\\zan005-000.bmp";
constexpr const char* kStrikeC = "zanobj\\zan005-001.bmp";
constexpr const char* kFirstCut = "zanobj\\zan007-000.bmp";

}  // namespace

std::vector<std::string> ZangekiFirstPictures(int type, int, int second) {
  auto cut = [](int cutType) {
    return cutType >= 0 && cutType < CZangekiCutBase::kCutTypes ? std::vector<std::string>{kCuts[cutType].file}
                                                                 : std::vector<std::string>{};
  };
  switch (type) {
    case 0: return {CSparkTexture::kLargePicture, CSparkTexture::kSmallPicture, kStrikeA, kStrikeB, kStrikeC, kFirstCut};
    case 1: return cut(second);
    case 2: return cut(3);
    case 3: return {kFirstCut};
    case 4: return cut(second);
    default: return {};
  }
}

std::vector<std::string> ZangekiSounds(int type, int first, int) {
  switch (type) {
    case 0: return {kClashSound, kLastClashSound, kCutSound};
    case 1: case 2: return {FlagSound(first)};
    case 3: return {kLightCutSound, kCrushSound};
    case 4: return {kCutSound, kBlowSound};
    default: return {};
  }
}

ZangekiDecoded DecodeZangekiFirstPictures(int type, int first, int second) {
  ZangekiDecoded decoded;
  for (std::string& file : ZangekiFirstPictures(type, first, second)) {
    auto picture = std::make_unique<Base::Graphics::Graphics2D::CImageFile>();
    if (picture->Open(file.c_str())) decoded.emplace_back(std::move(file), std::move(picture));
  }
  return decoded;
}

// ---------------------------------------------------------------------------------------------------------
// The common timeline.

CZangekiBase::CZangekiBase(CConfigData* config, SoundFactory sounds)
    : m_pConfig(config), m_MakeSound(sounds ? std::move(sounds) : DefaultSoundFactory()) {}

CZangekiBase::~CZangekiBase() = default;

void CZangekiBase::Update() {
  if (!m_Spent.empty()) m_Spent.pop_back();
  UpdateObjects();
  if (m_WaitFrames > 0)
    --m_WaitFrames;
  else
    Step();
  if (m_FlashFrames > 0) --m_FlashFrames;
  _UpdateShake();
}

void CZangekiBase::Draw() {
  if (m_FlashFrames > 0) {
    FillScreen(kWhite);
    return;
  }
  DrawSequence();
}

void CZangekiBase::SetShake(int mode) {
  m_ShakeMode = mode;
  m_ShakeX = m_ShakeY = 0;
  m_ShakeCount = 0;
  if (mode != kShakeNone) _ComputeShake();
}

void CZangekiBase::_ComputeShake() {
  // Only the phase within the 8-frame swing matters to the sine, so an endless constant shake never
  // makes the angle overflow.
  const int n = m_ShakeCount;
  const int phase = n % 8;
  if (m_ShakeMode == kShakeDecaying) {
    const int amplitude = std::max(0, 30 - std::max(n, 1));
    m_ShakeX = (Base::Math::GetSin((phase + 3) * 64) * amplitude) >> 16;
  } else if (m_ShakeMode == kShakeConstant) {
    m_ShakeX = (Base::Math::GetSin((phase + 2) * 64) * 20) >> 16;
  }
}

void CZangekiBase::_UpdateShake() {
  if (m_ShakeMode == kShakeNone) return;
  _ComputeShake();
  if (m_ShakeCount < INT_MAX) ++m_ShakeCount;
}

void CZangekiBase::OpenSE(int slot, const char* file) {
  if (slot < 0 || slot >= kSoundSlots) return;
  if (m_TakeOpened && file != nullptr) {
    if (std::unique_ptr<Base::Sound::CSoundEx> opened = m_TakeOpened(file)) {
      m_Sounds[slot] = std::move(opened);
      return;
    }
  }
  if (!m_Sounds[slot]) m_Sounds[slot] = m_MakeSound();
  if (m_Sounds[slot]) m_Sounds[slot]->Open(file);
}

void CZangekiBase::PlaySE(int slot, int volume) {
  if (slot < 0 || slot >= kSoundSlots || !m_Sounds[slot]) return;
  const int setting = m_pConfig ? m_pConfig->GetSetting(kEffectVolumeSetting) : 100;
  Base::Sound::CSoundEx& sound = *m_Sounds[slot];
  sound.SetVolumeLevel(setting * volume / 100 * 10);
  sound.SetPanLevel(0);
  sound.Play(false, 0.0);
}

void CZangekiBase::ReadAhead(std::vector<std::string> files) {
  for (const auto& decoded : m_Decoded) {
    auto it = std::find(files.begin(), files.end(), decoded.first);
    if (it != files.end()) files.erase(it);
  }
  m_Loader.Start(std::move(files));
}

std::unique_ptr<Base::Graphics::Graphics2D::CImageFile> CZangekiBase::TakeDecoded(const char* file) {
  auto decoded = std::find_if(m_Decoded.begin(), m_Decoded.end(),
                              [file](const auto& d) { return file != nullptr && d.first == file; });
  if (decoded == m_Decoded.end()) return nullptr;
  std::unique_ptr<Base::Graphics::Graphics2D::CImageFile> picture = std::move(decoded->second);
  m_Decoded.erase(decoded);
  return picture;
}

void CZangekiBase::LoadAt(ZangekiPicture& picture, const char* file, int x, int y, int alpha) {
  std::unique_ptr<Base::Graphics::Graphics2D::CImageFile> decoded = TakeDecoded(file);
  if (!decoded && file != nullptr) decoded = m_Loader.Take(file);
  auto loaded = std::make_unique<GameBase::CSpriteTexture>();
  if (decoded) {
    // Only the texture is made here, on the drawing thread.
    loaded->LoadImage(decoded.get());
    m_Spent.push_back(std::move(decoded));
  } else {
    loaded->Load(file);
  }
  // A sprite keeps its offset through a load: the shake handed to it this frame stays.
  const POINT offset = picture->GetOffset();
  loaded->SetOffset(offset.x, offset.y);
  picture = std::move(loaded);
  picture->SetPos(x, y);
  picture->SetAlpha(alpha);
}

void CZangekiBase::FillScreen(DWORD color) {
  Base::Graphics::Graphics3D::CD3DDeviceReference reference;
  if (auto* device = reference.GetD3DDevice())
    Base::Graphics::Graphics3D::DrawFillRect(device, 0.0f, 0.0f, static_cast<float>(kW), static_cast<float>(kH),
                                             color);
}

// ---------------------------------------------------------------------------------------------------------
// Cuts, wipes and zooms.

void CZangekiCutBase::UpdateObjects() {
  const POINT shake = GetShakeOffset();
  m_Picture->SetOffset(shake.x, shake.y);
}

const char* CZangekiCutBase::CutFile(int type) { return type >= 0 && type < kCutTypes ? kCuts[type].file : nullptr; }

void CZangekiCutBase::LoadCut(int type) {
  if (const char* file = CutFile(type)) {
    LoadAt(m_Picture, file);
    m_Wipe = kCuts[type].wipe;
  }
  switch (m_Wipe) {
    case kFromTop: m_WipeCounter.Init(0, kH, kWipeFrames); break;
    case kFromBottom: m_WipeCounter.Init(kH, 0, kWipeFrames); break;
    case kFromLeft: m_WipeCounter.Init(0, kW, kWipeFrames); break;
    default: m_WipeCounter.Init(kW, 0, kWipeFrames); break;
  }
  m_Picture->SetPos(0, 0);
  m_Picture->SetAlpha(255);
}

bool CZangekiCutBase::WipeFrame() {
  m_WipeCounter.Next();
  const int v = m_WipeCounter.GetValue();
  RECT r{0, 0, kW, kH};
  switch (m_Wipe) {
    case kFromTop: r.bottom = v; break;
    case kFromBottom: r.top = v; break;
    case kFromLeft: r.right = v; break;
    default: r.left = v; break;
  }
  m_Picture->SetSourceRect(r.left, r.top, r.right, r.bottom);
  m_Picture->SetDestRect(r.left, r.top, r.right, r.bottom);
  return m_WipeCounter.IsEnd();
}

void CZangekiCutBase::StartZoomOut(int x, int y, int frames) {
  m_ZoomX.Init(0, x, frames);
  m_ZoomY.Init(0, y, frames);
  m_ZoomAlpha.Init(255, 0, frames);
}

bool CZangekiCutBase::ZoomOutFrame() {
  m_ZoomX.Next();
  m_ZoomY.Next();
  m_ZoomAlpha.Next();
  const int a = m_ZoomX.GetValue(), b = m_ZoomY.GetValue();
  m_Picture->SetDestRect(-a, -b, kW + a, kH + b);
  m_Picture->SetAlpha(m_ZoomAlpha.GetValue());
  return m_ZoomX.IsEnd();
}

void CZangekiCutBase::DrawOver(DWORD background) {
  FillScreen(background);
  m_Picture->Draw();
}

// ---------------------------------------------------------------------------------------------------------
// Type 0: three strikes.

void CZangeki1::Start(int, int) {
  m_Step = 1;
  m_Sparks.Init(TakeDecoded(CSparkTexture::kLargePicture).get(), TakeDecoded(CSparkTexture::kSmallPicture).get());
  LoadAt(m_StrikeA, kStrikeA, 39, -11, 0);
  LoadAt(m_StrikeB, kStrikeB, 139, 339, 0);
  LoadAt(m_StrikeC, kStrikeC, 513, 49, 0);
  LoadAt(m_Cut, kFirstCut, 0, 0, 0);
  OpenSE(0, kClashSound);
  OpenSE(1, kLastClashSound);
  OpenSE(2, kCutSound);
  // Read while the strikes play.
  ReadAhead({"zanobj\\zan003-000.bmp"});
}

const GameBase::CSpriteTexture* CZangeki1::GetPicture(int index) const {
  const GameBase::CSpriteTexture* pictures[] = {m_StrikeA.get(), m_StrikeB.get(), m_StrikeC.get(), m_Cut.get(), m_Final.get()};
  return index >= 0 && index < 5 ? pictures[index] : nullptr;
}

void CZangeki1::UpdateObjects() {
  const POINT shake = GetShakeOffset();
  for (GameBase::CSpriteTexture* picture : {m_StrikeA.get(), m_StrikeB.get(), m_StrikeC.get(), m_Cut.get(), m_Final.get()})
    picture->SetOffset(shake.x, shake.y);
  m_Sparks.SetOffset(shake.x, shake.y);
  m_Sparks.Update();
}

void CZangeki1::Step() {
  // A strike: the clash, the sparks where the blade met, and the screen thrown sideways.
  auto strike = [this](int x, int y, int wait) {
    PlaySE(0, 50);
    m_Sparks.Emit(x, y);
    SetShake(kShakeDecaying);
    SetWait(wait);
  };
  for (bool again = true; again;) {
    again = false;
    switch (m_Step) {
      case 1: m_StrikeA->SetAlpha(255); break;
      case 2: case 5: case 8:
        SetFlash(2);
        SetWait(6);
        break;
      case 3: strike(200, 150, 14); break;
      case 4:
        m_StrikeA->SetAlpha(0);
        m_StrikeB->SetAlpha(255);
        break;
      case 6: strike(300, 500, 12); break;
      case 7:
        m_StrikeB->SetAlpha(0);
        m_StrikeC->SetAlpha(255);
        break;
      case 9: strike(650, 200, 14); break;
      case 10:
        m_StrikeC->SetAlpha(0);
        PlaySE(2, 100);
        SetShake(kShakeNone);
        m_Counter1.Init(0, kH, kWipeFrames);
        again = true;
        break;
      case 11:
        // The cut waited unseen through the strikes; it shows as far as the wipe has reached.
        m_Counter1.Next();
        RevealFromTop(m_Cut, m_Counter1.GetValue());
        m_Cut->SetAlpha(255);
        if (!m_Counter1.IsEnd()) return;
        break;
      case 12: SetWait(4); break;
      case 13:
        SetFlash(3);
        SetWait(12);
        break;
      case 14:
        PlaySE(1, 100);
        SetFlash(4);
        SetWait(12);
        break;
      case 15: again = true; break;
      case 16:
        // The last cut takes the first one's place, and zooms out on white alone.
        m_Cut->SetAlpha(0);
        LoadAt(m_Final, "zanobj\\zan003-000.bmp");
        SetShake(kShakeConstant);
        m_Counter1.Init(0, kW, 30);
        m_Counter2.Init(0, kH, 30);
        m_Counter3.Init(255, 0, 30);
        break;
      case 17: {
        m_Counter1.Next();
        m_Counter2.Next();
        m_Counter3.Next();
        const int a = m_Counter1.GetValue(), b = m_Counter2.GetValue();
        // The bottom edge grows from 800, not 600: the last cut zooms out taller than the screen.
        m_Final->SetDestRect(-a, -b, kW + a, kW + b);
        m_Final->SetAlpha(m_Counter3.GetValue());
        if (!m_Counter1.IsEnd()) return;
        break;
      }
      case 18: Stop(); return;
      default: return;
    }
    ++m_Step;
  }
}

void CZangeki1::DrawSequence() {
  if (m_Step == 17 || m_Step == 18) FillScreen(kWhite);
  m_StrikeA->Draw();
  m_StrikeB->Draw();
  m_StrikeC->Draw();
  m_Sparks.Draw();
  m_Cut->Draw();
  m_Final->Draw();
}

// ---------------------------------------------------------------------------------------------------------
// Type 1: one cut.

void CZangeki2::Start(int flag, int cutType) {
  m_Step = 1;
  OpenSE(0, FlagSound(flag));
  LoadCut(cutType);
}

void CZangeki2::Step() {
  for (bool again = true; again;) {
    again = false;
    switch (m_Step) {
      case 1:
        PlaySE(0, 100);
        SetShake(kShakeDecaying);
        again = true;
        break;
      case 2:
        if (!WipeFrame()) return;
        break;
      case 3:
        SetFlash(4);
        SetWait(6);
        break;
      case 4: Stop(); return;
      default: return;
    }
    ++m_Step;
  }
}

void CZangeki2::DrawSequence() { DrawOver(kBlack); }

// ---------------------------------------------------------------------------------------------------------
// Type 2: three cuts and a zoom-out.

void CZangeki3::Start(int flag, int) {
  m_Step = 1;
  ReadAhead({CutFile(3), CutFile(4), CutFile(2)});
  OpenSE(0, FlagSound(flag));
}

void CZangeki3::Step() {
  auto cut = [this](int type, int shake) {
    PlaySE(0, 100);
    LoadCut(type);
    SetShake(shake);
  };
  for (bool again = true; again;) {
    again = false;
    switch (m_Step) {
      case 1:
        cut(3, kShakeDecaying);
        again = true;
        break;
      case 4:
        cut(4, kShakeDecaying);
        again = true;
        break;
      case 7:
        cut(2, kShakeConstant);
        again = true;
        break;
      case 2: case 5: case 8:
        if (!WipeFrame()) return;
        break;
      case 3: case 6: case 9:
        SetFlash(4);
        SetWait(12);
        break;
      case 10: StartZoomOut(400, 300, 30); break;
      case 11:
        if (!ZoomOutFrame()) return;
        break;
      case 12: Stop(); return;
      default: return;
    }
    ++m_Step;
  }
}

void CZangeki3::DrawSequence() { DrawOver(m_Step == 10 || m_Step == 11 ? kWhite : kBlack); }

// ---------------------------------------------------------------------------------------------------------
// Type 3: a wipe, three blows and two zooms.

void CZangeki4::Start(int, int) {
  m_Step = 1;
  ReadAhead({kFirstCut, "zanobj\\zan002-000.bmp", "zanobj\\zan002-001.bmp", "zanobj\\zan002-002.bmp",
             "zanobj\\zan002-003.bmp", "zanobj\\zan001-003.bmp"});
  OpenSE(0, kLightCutSound);
  OpenSE(1, kCrushSound);
}

const GameBase::CSpriteTexture* CZangeki4::GetPicture(int index) const {
  return index == 0 ? m_A.get() : index == 1 ? m_B.get() : nullptr;
}

void CZangeki4::UpdateObjects() {
  const POINT shake = GetShakeOffset();
  m_A->SetOffset(shake.x, shake.y);
  m_B->SetOffset(shake.x, shake.y);
}

void CZangeki4::Step() {
  auto blow = [this](const char* file) {
    LoadAt(m_A, file);
    SetWait(10);
    SetShake(kShakeDecaying);
  };
  for (bool again = true; again;) {
    again = false;
    switch (m_Step) {
      case 1:
        PlaySE(0, 100);
        LoadAt(m_A, kFirstCut);
        m_Counter1.Init(0, kH, kWipeFrames);
        again = true;
        break;
      case 2:
        m_Counter1.Next();
        RevealFromTop(m_A, m_Counter1.GetValue());
        if (!m_Counter1.IsEnd()) return;
        break;
      case 3:
        SetWait(4);
        m_A->SetAlpha(0);
        break;
      case 4: case 5:
        SetFlash(4);
        SetWait(6);
        break;
      case 6: again = true; break;
      case 7:
        PlaySE(1, 100);
        blow("zanobj\\zan002-000.bmp");
        break;
      case 8: blow("zanobj\\zan002-001.bmp"); break;
      case 9: blow("zanobj\\zan002-002.bmp"); break;
      case 10:
        SetShake(kShakeNone);
        LoadAt(m_A, "zanobj\\zan002-003.bmp");
        LoadAt(m_B, "zanobj\\zan001-003.bmp");
        break;
      case 11:
        m_B->SetAlpha(0);
        m_Counter1.Init(0, 50, 84);
        m_Counter2.Init(0, 75, 84);
        break;
      case 12:
        m_Counter1.Next();
        m_Counter2.Next();
        m_A->SetDestRect(-m_Counter1.GetValue(), -m_Counter2.GetValue(), kW + m_Counter1.GetValue(), kH);
        if (!m_Counter1.IsEnd()) return;
        break;
      case 13:
        m_A->SetAlpha(0);
        m_B->SetAlpha(255);
        m_Counter1.Init(50, 210, 20);
        m_Counter2.Init(75, 200, 20);
        m_Counter3.Init(256, 0, 20);
        again = true;
        break;
      case 14:
        m_Counter1.Next();
        m_Counter2.Next();
        m_Counter3.Next();
        m_B->SetDestRect(-m_Counter1.GetValue(), -m_Counter2.GetValue(), kW + m_Counter1.GetValue(), kH);
        m_B->SetAlpha(m_Counter3.GetValue());
        if (!m_Counter1.IsEnd()) return;
        break;
      case 15: Stop(); return;
      default: return;
    }
    ++m_Step;
  }
}

void CZangeki4::DrawSequence() {
  FillScreen(m_Step == 7 || m_Step == 8 || m_Step == 12 ? kWhite : kBlack);
  m_A->Draw();
  m_B->Draw();
}

// ---------------------------------------------------------------------------------------------------------
// Type 4: a cut, a clash and a zoom-out.

void CZangeki5::Start(int, int cutType) {
  m_Step = 1;
  OpenSE(0, kCutSound);
  // Slot 1 would hold "se\se_bun02.ogg", which this sequence never plays: it is not opened.
  OpenSE(2, kBlowSound);
  m_CutType = cutType;
  if (const char* file = CutFile(cutType)) ReadAhead({file});
}

void CZangeki5::Step() {
  for (bool again = true; again;) {
    again = false;
    switch (m_Step) {
      case 1:
        PlaySE(0, 100);
        LoadCut(m_CutType);
        SetShake(kShakeDecaying);
        again = true;
        break;
      case 2:
        if (!WipeFrame()) return;
        break;
      case 3:
        m_Picture->SetAlpha(0);
        SetFlash(4);
        SetWait(6);
        break;
      case 4:
        PlaySE(2, 100);
        SetWait(6);
        break;
      case 5: SetFlash(12); break;
      case 6: again = true; break;
      case 7:
        SetShake(kShakeConstant);
        m_Picture->SetAlpha(255);
        StartZoomOut(400, 300, 30);
        break;
      case 8:
        if (!ZoomOutFrame()) return;
        break;
      case 9: Stop(); return;
      default: return;
    }
    ++m_Step;
  }
}

void CZangeki5::DrawSequence() { DrawOver(m_Step == 7 || m_Step == 8 ? kWhite : kBlack); }

// ---------------------------------------------------------------------------------------------------------

std::unique_ptr<CZangekiBase> MakeZangeki(int type, CConfigData* config, SoundFactory sounds) {
  switch (type) {
    case 0: return std::make_unique<CZangeki1>(config, std::move(sounds));
    case 1: return std::make_unique<CZangeki2>(config, std::move(sounds));
    case 2: return std::make_unique<CZangeki3>(config, std::move(sounds));
    case 3: return std::make_unique<CZangeki4>(config, std::move(sounds));
    case 4: return std::make_unique<CZangeki5>(config, std::move(sounds));
    default: return nullptr;
  }
}

}  // namespace VuskGameSDK4th::GameLibrary

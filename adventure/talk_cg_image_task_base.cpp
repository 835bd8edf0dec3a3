#include "adventure/talk_cg_image_task_base.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "adventure/talk_cg_image_manager.h"
#include "base/auxiliary/string_functions.h"
#include "base/file/script_reader.h"
#include "base/math/linear_counter.h"
#include "base/math/quadratic_counter.h"

namespace VuskGameSDK4th::GameLibrary {

using Base::Auxiliary::StringToFloat;
using Base::Auxiliary::StringToInt;

namespace {

constexpr int kTokensPerLine = 8;

// Which centre tokens follow the value on a key's line.
enum Centers { kNoCenter, kBothCenters, kCenterXOnly, kCenterYOnly };

struct KeySyntax {
  const char* m_Name;
  int m_Type;
  bool m_bRelative;
  Centers m_Centers;
};

constexpr KeySyntax kKeySyntax[] = {
    {"pos_x", ITalkCgImageTaskBase::kKeyPosX, false, kNoCenter},
    {"pos_y", ITalkCgImageTaskBase::kKeyPosY, false, kNoCenter},
    {"bright", ITalkCgImageTaskBase::kKeyBright, false, kNoCenter},
    {"blur", ITalkCgImageTaskBase::kKeyBlur, false, kNoCenter},
    {"rotate", ITalkCgImageTaskBase::kKeyRotate, false, kBothCenters},
    {"scale", ITalkCgImageTaskBase::kKeyScale, false, kBothCenters},
    {"scale_x", ITalkCgImageTaskBase::kKeyScaleX, false, kCenterXOnly},
    {"scale_y", ITalkCgImageTaskBase::kKeyScaleY, false, kCenterYOnly},
    {"relative_pos_x", ITalkCgImageTaskBase::kKeyPosX, true, kNoCenter},
    {"relative_pos_y", ITalkCgImageTaskBase::kKeyPosY, true, kNoCenter},
    {"relative_bright", ITalkCgImageTaskBase::kKeyBright, true, kNoCenter},
    {"relative_blur", ITalkCgImageTaskBase::kKeyBlur, true, kNoCenter},
    {"relative_rotate", ITalkCgImageTaskBase::kKeyRotate, true, kBothCenters},
    {"relative_scale", ITalkCgImageTaskBase::kKeyScale, true, kBothCenters},
    {"relative_scale_x", ITalkCgImageTaskBase::kKeyScaleX, true, kCenterXOnly},
    {"relative_scale_y", ITalkCgImageTaskBase::kKeyScaleY, true, kCenterYOnly},
};

const KeySyntax* FindKey(const std::string& name) {
  for (const KeySyntax& syntax : kKeySyntax) {
    if (name == syntax.m_Name) return &syntax;
  }
  return nullptr;
}

int ClampToInt(int64_t value) { return static_cast<int>(std::clamp<int64_t>(value, INT_MIN, INT_MAX)); }

// A scale factor as the curves carry it; a script's absurd factor saturates instead of overflowing.
int ScaleToCurve(double factor) {
  const double scaled = factor * ITalkCgImageTaskBase::kScaleUnit;
  if (!(scaled == scaled)) return 0;
  if (scaled >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (scaled <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(scaled);
}

// Every attribute a key can drive, followed from the layer's values through the text.
struct Trackers {
  POINT pos{0, 0};
  int bright = 0;
  int blur = 0;
  float sx = 1.0f;
  float sy = 1.0f;
  POINT scaleCenter{0, 0};
  int angle = 0;
  POINT rotateCenter{0, 0};
};

}  // namespace

ITalkCgImageTaskBase::~ITalkCgImageTaskBase() = default;

GameBase::CTexturePool* ITalkCgImageTaskBase::GetTexturePool() const {
  return m_pOwner != nullptr ? m_pOwner->GetTexturePool() : nullptr;
}

bool ITalkCgImageTaskBase::EffectsOn() const {
  return m_pConfig != nullptr && m_pConfig->GetSetting(kEffectsSetting) != 0;
}

void ITalkCgImageTaskBase::SetBaseAlpha(int alpha) { m_BaseAlpha = std::clamp(alpha, 0, 255); }

void ITalkCgImageTaskBase::ClearAnimation() {
  StopAnimation();
  m_Keys.clear();
}

void ITalkCgImageTaskBase::ParseAnimationText(const std::string& text) {
  ParseAnimation(text, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}

void ITalkCgImageTaskBase::ParseAnimation(const std::string& text, POINT* pos, int* bright, int* blur, float* sx,
                                          float* sy, POINT* scaleCenter, int* angle, POINT* rotateCenter) {
  ClearAnimation();

  Trackers t;
  t.pos = GetPos();
  t.bright = GetBright();
  t.blur = GetBlur();
  GetScale(&t.sx, &t.sy, &t.scaleCenter);
  GetRotate(&t.angle, &t.rotateCenter);
  const POINT size = GetSize();

  Base::File::CScriptReader reader;
  reader.OpenFromMemory(text.data(), static_cast<uint32_t>(text.size()));
  std::string tokens[kTokensPerLine];
  while (reader.ReadLine(kTokensPerLine, tokens)) {
    const KeySyntax* syntax = FindKey(tokens[0]);
    if (syntax == nullptr) continue;

    const bool isScale = syntax->m_Type == kKeyScale || syntax->m_Type == kKeyScaleX || syntax->m_Type == kKeyScaleY;
    int next = 1;
    const std::string& valueToken = tokens[next++];
    int cx = 0;
    int cy = 0;
    // "center" is the middle of what the layer shows now.
    auto centre = [](const std::string& token, int half) { return token == "center" ? half : StringToInt(token); };
    if (syntax->m_Centers == kBothCenters || syntax->m_Centers == kCenterXOnly) {
      cx = centre(tokens[next++], static_cast<int>(size.x / 2));
    }
    if (syntax->m_Centers == kBothCenters || syntax->m_Centers == kCenterYOnly) {
      cy = centre(tokens[next++], static_cast<int>(size.y / 2));
    }
    const int start = StringToInt(tokens[next++]);
    const int frames = StringToInt(tokens[next++]);
    const std::string& curveName = tokens[next++];

    auto key = std::make_unique<AnimationKey>();
    key->m_Type = syntax->m_Type;
    key->m_Start = start;
    key->m_CenterX = cx;
    key->m_CenterY = cy;
    // "bezier" names no curve of its own; like every unknown word it runs straight.
    if (curveName == "quadratic") {
      key->m_Curve = std::make_unique<Base::Math::CQuadraticCounter>();
    } else {
      key->m_Curve = std::make_unique<Base::Math::CLinearCounter>();
    }

    int from = 0;
    int to = 0;
    if (isScale) {
      const float delta = StringToFloat(valueToken);
      float& tracked = syntax->m_Type == kKeyScaleY ? t.sy : t.sx;
      const float target = syntax->m_bRelative ? tracked + delta : delta;
      from = ScaleToCurve(tracked);
      to = ScaleToCurve(target);
      switch (syntax->m_Type) {
        case kKeyScale:
          t.sx = t.sy = target;
          t.scaleCenter = POINT{cx, cy};
          break;
        case kKeyScaleX:
          t.sx = target;
          t.scaleCenter.x = cx;
          break;
        default:
          t.sy = target;
          t.scaleCenter.y = cy;
          break;
      }
    } else {
      int posX = static_cast<int>(t.pos.x);
      int posY = static_cast<int>(t.pos.y);
      int* tracked = nullptr;
      switch (syntax->m_Type) {
        case kKeyPosX: tracked = &posX; break;
        case kKeyPosY: tracked = &posY; break;
        case kKeyBright: tracked = &t.bright; break;
        case kKeyBlur: tracked = &t.blur; break;
        default: tracked = &t.angle; break;
      }
      const int value = StringToInt(valueToken);
      from = *tracked;
      to = syntax->m_bRelative ? ClampToInt(static_cast<int64_t>(from) + value) : value;
      *tracked = to;
      t.pos = POINT{posX, posY};
      if (syntax->m_Type == kKeyRotate) t.rotateCenter = POINT{cx, cy};
    }
    key->m_Curve->Init(from, to, frames);
    m_Keys.push_back(std::move(key));
  }

  if (pos != nullptr) *pos = t.pos;
  if (bright != nullptr) *bright = t.bright;
  if (blur != nullptr) *blur = t.blur;
  if (sx != nullptr) *sx = t.sx;
  if (sy != nullptr) *sy = t.sy;
  if (scaleCenter != nullptr) *scaleCenter = t.scaleCenter;
  if (angle != nullptr) *angle = t.angle;
  if (rotateCenter != nullptr) *rotateCenter = t.rotateCenter;
}

void ITalkCgImageTaskBase::StartAnimation(bool loop) {
  StopAnimation();
  m_AnimationFrame = 0;
  m_bAnimating = true;
  m_bLoop = loop;
}

void ITalkCgImageTaskBase::StopAnimation() {
  if (m_bAnimating && !m_bLoop) _FinishAnimation();
  m_bAnimating = false;
}

void ITalkCgImageTaskBase::_ApplyKey(const AnimationKey& key, int value) {
  switch (key.m_Type) {
    case kKeyPosX: SetPos(value, GetPos().y); break;
    case kKeyPosY: SetPos(GetPos().x, value); break;
    case kKeyScale:
    case kKeyScaleX:
    case kKeyScaleY: {
      const float s = static_cast<float>(value / kScaleUnit);
      float sx = 1.0f;
      float sy = 1.0f;
      POINT c{0, 0};
      GetScale(&sx, &sy, &c);
      if (key.m_Type == kKeyScale) {
        SetScale(s, s, key.m_CenterX, key.m_CenterY);
      } else if (key.m_Type == kKeyScaleX) {
        SetScale(s, sy, key.m_CenterX, c.y);
      } else {
        SetScale(sx, s, c.x, key.m_CenterY);
      }
      break;
    }
    case kKeyRotate: SetRotate(value, key.m_CenterX, key.m_CenterY); break;
    case kKeyBright: SetBright(value); break;
    case kKeyBlur: SetBlur(value); break;
    default: break;
  }
}

void ITalkCgImageTaskBase::StepAnimation() {
  // A looping round that ends restarts within the same frame, so this runs at most twice.
  for (int round = 0; round < 2 && m_bAnimating; ++round) {
    bool finished = true;
    const int64_t f = m_AnimationFrame;
    for (const auto& key : m_Keys) {
      if (f < key->m_Start) {
        finished = false;
        continue;
      }
      if (f > key->EndFrame()) continue;
      key->m_Curve->SetPos(static_cast<int>(f - key->m_Start));
      _ApplyKey(*key, key->m_Curve->GetValue());
      finished = false;
    }
    const int passed = m_AnimationFrame;
    if (m_AnimationFrame < INT_MAX) ++m_AnimationFrame;
    if (!finished) return;
    if (!m_bLoop) {
      m_bAnimating = false;
      return;
    }
    StartAnimation(true);
    if (passed < 1) return;
  }
}

void ITalkCgImageTaskBase::_FinishAnimation() {
  // Walking the frames up to the last key's end would take billions of steps for a script's absurd start
  // frame. Each key's last act is at its end frame with its end value and only ever rewrites its own
  // attributes, so applying the keys still to act in order of end frame (ties in text order) leaves the
  // layer exactly as that walk would.
  const int64_t now = m_AnimationFrame;
  std::vector<const AnimationKey*> pending;
  int64_t lastEnd = now - 1;
  for (const auto& key : m_Keys) {
    if (key->EndFrame() < now) continue;
    pending.push_back(key.get());
    lastEnd = std::max(lastEnd, key->EndFrame());
  }
  std::stable_sort(pending.begin(), pending.end(),
                   [](const AnimationKey* a, const AnimationKey* b) { return a->EndFrame() < b->EndFrame(); });
  for (const AnimationKey* key : pending) {
    key->m_Curve->SetPos(key->m_Curve->GetSteps());
    _ApplyKey(*key, key->m_Curve->GetValue());
  }
  // The walk ends one step past the first frame at which every key is over.
  m_AnimationFrame = ClampToInt(lastEnd + 2);
}

}  // namespace VuskGameSDK4th::GameLibrary

#pragma once
// What every transition that draws a scene shares: the edge rule (at progress 0 or below the old scene
// plain, from 1023 on the new scene plain, a missing device or scene refused) and the fade colours.

#include <cstdint>
#include <optional>

#include "platform/win_types.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics3D {

class CD3DDevice;
class ITexture;

/// The last progress value that still runs a transition's own effect; from the next one the new scene shows.
inline constexpr int32_t kTransLastEffectProgress = 1022;

inline constexpr DWORD kTransOpaque = 0xFFFFFFFF;
/// A scene fading in: alpha progress / 4.
inline DWORD TransFadeInColor(int32_t progress) {
  return static_cast<DWORD>((progress >> 2) & 0xFF) << 24 | 0x00FFFFFF;
}
/// A scene fading out: alpha 255 - progress / 4.
inline DWORD TransFadeOutColor(int32_t progress) {
  return static_cast<DWORD>((255 - (progress >> 2)) & 0xFF) << 24 | 0x00FFFFFF;
}

/// The edge rule of each drawing operation: a result when the edge rule settles the frame, nothing when
/// the progress lies inside 1..1022 and the effect must run.
std::optional<bool> TransEdgeOld(CD3DDevice* device, ITexture* oldScene, int32_t progress);
std::optional<bool> TransEdgeNew(CD3DDevice* device, ITexture* newScene, int32_t progress);
std::optional<bool> TransEdgeBoth(CD3DDevice* device, ITexture* oldScene, ITexture* newScene, int32_t progress);

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics3D

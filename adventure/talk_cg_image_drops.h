#pragma once
// The moving elements of the weather layers (sand grains, rain drops, spray drops) and the rules the
// layers share: how many an update adds, how fast each kind flies, and one step along a direction.

#include <vector>

#include "base/math/random.h"
#include "graphics/graphics3d/texture.h"

namespace VuskGameSDK4th::GameLibrary {

/// The screen the weather layers work in, whatever the window size.
inline constexpr int kEffectScreenWidth = 800;
inline constexpr int kEffectScreenHeight = 600;

/// One moving element of the sand and rain layers. Positions are in sixteenths of a pixel; directions in
/// 512ths of a turn, 0 moving right and 128 up.
struct EffectDrop {
  bool alive = true;
  int kind = 0;
  int x = 0, y = 0;
  int direction = 0;
  int speed = 0;
  /// Spray drops only: the alpha of the streak's two ends.
  int headAlpha = 0, tailAlpha = 0;
  /// Pixels: the position / 16, truncated; 9999 until the first move.
  int drawX = 9999, drawY = 9999;
  /// Sand grains only: 0 to below 20.
  float scale = 0.0f;
};

/// The weather layers' shared rules: how many elements an update adds, the three speed rules, a move along
/// the direction.
namespace EffectDropRules {

/// The largest maximum count a script or a save may ask for; larger ones are cut to it.
inline constexpr int kMaxCount = 8192;
/// The largest base speed (sixteenths of a pixel a frame); a negative one counts as 0.
inline constexpr int kMaxSpeed = 1 << 20;

/// With n elements alive and a maximum of m: none when n > m, else a random number below m / 128 (while
/// n < m / 3) or m / 24, and at least 5.
int EmitCount(int alive, int maximum, Base::Math::CRandom& random);
/// The speed of an element of the kind from the layer's speed s.
int KindSpeed(int kind, int speed, Base::Math::CRandom& random);
/// One step along the direction (16.16 sines; the products are formed wide), then the draw position.
void Move(EffectDrop& drop);
/// The part of the picture that can show anything: its texels with alpha above 0 and one texel around them
/// (what a linear filter still reaches), in picture pixels. Drawing only this part of a small element on a
/// large transparent canvas gives the same pixels for a fraction of the work. The whole picture when its
/// pixels cannot be read; false when nothing of it can show.
bool VisibleBounds(Base::Graphics::Graphics3D::ITexture& texture, Base::Graphics::Graphics3D::FRect* bounds);
/// Adds a quad given as a strip's four corners (top-left, top-right, bottom-left, bottom-right) to a triangle
/// list as the strip's two triangles.
void AppendQuad(std::vector<Base::Graphics::Graphics3D::TexturedVertex>& list,
                const Base::Graphics::Graphics3D::TexturedVertex quad[4]);
/// Draws the list's triangles with the tile in normal alpha blending, in order, as one call.
void DrawQuads(Base::Graphics::Graphics3D::CD3DTexture* tile,
               const std::vector<Base::Graphics::Graphics3D::TexturedVertex>& list);
/// Into 0..511.
inline int WrapDirection(int direction) { return direction & 511; }

}  // namespace EffectDropRules

}  // namespace VuskGameSDK4th::GameLibrary

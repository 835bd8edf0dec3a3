#include "game/game_picture.h"

#include <algorithm>

#include "base/auxiliary/debug_print.h"

using VuskGameSDK4th::Base::Graphics::Graphics3D::CTextureMulti;

namespace {
constexpr DWORD kPlaceholderFrame = 0xFF400040;
constexpr DWORD kPlaceholderFill = 0xFFFF00FF;
constexpr int kFrameWidth = 2;
}  // namespace

bool LoadGamePicture(CTextureMulti& texture, const char* fileName, int placeholderWidth, int placeholderHeight,
                     const VuskGameSDK4th::Base::Graphics::Graphics2D::IImageFile* decoded) {
  // A decoded image that fails to become a texture is no error yet: control falls through to
  // reading the file.
  if (decoded != nullptr && decoded->IsValid() &&
      texture.LoadImage(decoded, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false))
    return true;
  if (texture.Load(fileName, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false)) return true;
  VuskGameSDK4th::Base::Auxiliary::DebugPrint("画像 %s を読み込めません (代わりの枠を表示します)", fileName);
  texture.Release();
  // Clamped so that a zero or negative layout size still asks for a texture of at least one pixel.
  const int width = std::max(placeholderWidth, 1);
  const int height = std::max(placeholderHeight, 1);
  if (!texture.Create(width, height, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false)) return false;
  texture.Clear(kPlaceholderFrame);
  // For 40x20 the fill covers x 2 to 38 and y 2 to 18; at 4 pixels or fewer either way no inside
  // remains, so the box stays all frame colour.
  if (width > 2 * kFrameWidth && height > 2 * kFrameWidth)
    texture.FillRect(kPlaceholderFill, RECT{kFrameWidth, kFrameWidth, width - kFrameWidth, height - kFrameWidth});
  return false;
}

// Results are dropped, so one failed picture does not stop the rest; both arrays need at least
// `count` elements.
void LoadGamePictures(CTextureMulti* textures, const GamePicturePlace* places, int count) {
  for (int i = 0; i < count; ++i) LoadGamePicture(textures[i], places[i].file, places[i].width, places[i].height);
}

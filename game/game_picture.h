#pragma once
// How the game's scenes load their pictures: as A8R8G8B8 textures of the managed pool. A picture that is
// missing or damaged is reported in the log and replaced by a framed magenta box of the size the layout
// expects, so the screen still shows where it belongs and stays usable.

#include "graphics/graphics3d/texture_multi.h"

/// True when the file loaded; false when the placeholder stands in for it. `decoded`, when given and valid,
/// is the file already read and decoded (elsewhere, earlier), and only becomes the texture here.
bool LoadGamePicture(VuskGameSDK4th::Base::Graphics::Graphics3D::CTextureMulti& texture, const char* fileName,
                     int placeholderWidth, int placeholderHeight,
                     const VuskGameSDK4th::Base::Graphics::Graphics2D::IImageFile* decoded = nullptr);

/// A picture of a fixed screen: its file, where it is drawn, and the size the layout is drawn for (the
/// stand-in's, when the file is missing).
struct GamePicturePlace {
  const char* file;
  float x, y;
  int width, height;
};

/// Loads each of `count` pictures into the texture of the same index.
void LoadGamePictures(VuskGameSDK4th::Base::Graphics::Graphics3D::CTextureMulti* textures,
                      const GamePicturePlace* places, int count);

/// Draws picture `index` of `places` at its place.
inline void DrawGamePicture(VuskGameSDK4th::Base::Graphics::Graphics3D::CTextureMulti* textures,
                            const GamePicturePlace* places, int index, DWORD color) {
  textures[index].Draw(places[index].x, places[index].y, color);
}

#include "graphics/transition/trans3d_mosaic.h"

#include "graphics/graphics3d/d3d_device.h"
#include "graphics/graphics3d/d3d_surface.h"
#include "graphics/graphics3d/texture.h"
#include "graphics/transition/trans3d_common.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics3D {
namespace {

struct Shrunk {
  int width;
  int height;
};

Shrunk ShrunkSize(const MosaicMember& m, int w, int h, int n) { return {m.blocksWide ? w / n : w, m.blocksHigh ? h / n : h}; }

// The scene drawn shrunken onto the target and that block copied back into the scene's top-left corner,
// so the scene texture holds its own coarse copy for the stretch.
void Shrink(ITexture* scene, CD3DSurface* target, int w, int h, Shrunk s) {
  const float sw = static_cast<float>(s.width), sh = static_cast<float>(s.height);
  scene->DrawRect({0.0f, 0.0f, sw, sh}, {0.0f, 0.0f, static_cast<float>(w), static_cast<float>(h)}, kTransOpaque);
  scene->CopyFromD3DSurface(target, 0, 0, 0, 0, s.width, s.height);
}

void Stretch(ITexture* scene, int w, int h, Shrunk s, DWORD color) {
  scene->DrawRect({0.0f, 0.0f, static_cast<float>(w), static_cast<float>(h)},
                  {0.0f, 0.0f, static_cast<float>(s.width), static_cast<float>(s.height)}, color);
}

int AtLeastOne(int n) { return n > 0 ? n : 1; }

}  // namespace

bool DrawMosaic(const MosaicMember& m, CD3DDevice* device, ITexture* oldScene, ITexture* newScene, int32_t p) {
  if (const auto edge = TransEdgeBoth(device, oldScene, newScene, p)) return *edge;
  const SIZE size = newScene->GetSize();
  const int w = size.cx, h = size.cy;
  CD3DSurface target;
  if (!target.Attach(device->GetRenderTargetSurface())) return false;
  // Point sampling is left in place: the blocks must stay sharp, and the next effect sets its own.
  device->SetTextureFilter(0, D3DTEXF_POINT, D3DTEXF_POINT);
  if (!m.fade) {
    ITexture* scene = p < 512 ? oldScene : newScene;
    const Shrunk s = ShrunkSize(m, w, h, AtLeastOne((p < 512 ? p : 1024 - p) >> 3));
    Shrink(scene, &target, w, h, s);
    Stretch(scene, w, h, s, kTransOpaque);
    return true;
  }
  const Shrunk sOld = ShrunkSize(m, w, h, AtLeastOne(p >> 4));
  const Shrunk sNew = ShrunkSize(m, w, h, AtLeastOne((1024 - p) >> 4));
  // The old block is copied away before the new one is drawn over it on the target.
  Shrink(oldScene, &target, w, h, sOld);
  Shrink(newScene, &target, w, h, sNew);
  Stretch(oldScene, w, h, sOld, kTransOpaque);
  Stretch(newScene, w, h, sNew, TransFadeInColor(p));
  return true;
}

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics3D

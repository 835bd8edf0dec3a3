#include "graphics/transition/trans3d_zoom.h"

#include <initializer_list>

#include "base/math/sin_table.h"
#include "graphics/graphics3d/d3d_device.h"
#include "graphics/graphics3d/texture.h"
#include "graphics/transition/trans3d_common.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics3D {
namespace {

using Math::CMatrix;
using Math::GetSin;
using Math::GetSinF;

CMatrix Translate(float a, float b) { return CMatrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, a, b, 0, 1); }
CMatrix Scale(float s) { return CMatrix(s, 0, 0, 0, 0, s, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1); }
CMatrix RotateZ(int t) {
  const float s = GetSinF(t), c = GetSinF(t + 128);
  return CMatrix(c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
}
CMatrix RotateX(int t) {
  const float s = GetSinF(t), c = GetSinF(t + 128);
  return CMatrix(1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1);
}
// The tilt about the vertical axis; the triangle break's turn about that axis runs the other way.
CMatrix TiltY(int t) {
  const float s = GetSinF(t), c = GetSinF(t + 128);
  return CMatrix(c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1);
}

// An angle easing out like a quarter sine, from 0 to just short of two turns.
int SpinAngle(int v) { return (GetSin(v / 8) << 10) >> 16; }

// C x middle... x T(w/2, h/2), multiplied left to right so the first factor is applied first.
CMatrix AboutCentre(int w, int h, std::initializer_list<CMatrix> middle) {
  CMatrix result = Translate(static_cast<float>(-(w / 2)), static_cast<float>(-(h / 2)));
  for (const CMatrix& m : middle) result.Multiply(result, m);
  result.Multiply(result, Translate(static_cast<float>(w / 2), static_cast<float>(h / 2)));
  return result;
}

}  // namespace

CMatrix ZoomMatrix(const ZoomMember& m, int w, int h, int32_t p) {
  const int q = 1024 - p;
  // The coming scene grows with p, the going one shrinks with q; the tilts run the other way.
  const int grow = m.type == kTrans3DTypeNew ? p : q;
  const int tilt = m.type == kTrans3DTypeNew ? q : p;
  const float linear = static_cast<float>(grow) * 0.0009765625f;
  switch (m.motion) {
    case ZoomMotion::kZoom: return AboutCentre(w, h, {Scale(GetSinF(grow / 8))});
    case ZoomMotion::kRotate: return AboutCentre(w, h, {RotateZ(SpinAngle(grow)), Scale(linear)});
    case ZoomMotion::kTilt:
      return AboutCentre(w, h, {RotateX(tilt / 4), RotateZ(SpinAngle(grow)), TiltY(tilt / 6), Scale(linear)});
    case ZoomMotion::kZoomBoth: break;
  }
  return AboutCentre(w, h, {Scale(1.0f)});
}

bool DrawZoom(const ZoomMember& m, CD3DDevice* device, ITexture* oldScene, ITexture* newScene, int32_t p) {
  std::optional<bool> edge;
  switch (m.type) {
    case kTrans3DTypeOld: edge = TransEdgeOld(device, oldScene, p); break;
    case kTrans3DTypeNew: edge = TransEdgeNew(device, newScene, p); break;
    default: edge = TransEdgeBoth(device, oldScene, newScene, p); break;
  }
  if (edge) return *edge;

  if (m.motion == ZoomMotion::kZoomBoth) {
    const SIZE size = newScene->GetSize();
    const float sOld = GetSinF(p / 8) * 0.5f + 1.0f;
    const float sNew = 1.5f - GetSinF((1024 - p) / 8 + 128) * 0.5f;
    const CMatrix mOld = AboutCentre(size.cx, size.cy, {Scale(sOld)});
    const CMatrix mNew = AboutCentre(size.cx, size.cy, {Scale(sNew)});
    device->SetTextureFilter(0, D3DTEXF_LINEAR, D3DTEXF_LINEAR);
    oldScene->DrawTransform(&mOld, 0.0f, 0.0f, kTransOpaque);
    newScene->DrawTransform(&mNew, 0.0f, 0.0f, TransFadeInColor(p));
    device->SetTextureFilter(0, D3DTEXF_POINT, D3DTEXF_POINT);
    return true;
  }

  ITexture* scene = m.type == kTrans3DTypeNew ? newScene : oldScene;
  const SIZE size = scene->GetSize();
  const CMatrix matrix = ZoomMatrix(m, size.cx, size.cy, p);
  const DWORD color = !m.fade ? kTransOpaque : m.type == kTrans3DTypeNew ? TransFadeInColor(p) : TransFadeOutColor(p);
  switch (m.motion) {
    case ZoomMotion::kZoom:
      device->SetTextureFilter(0, D3DTEXF_POINT, D3DTEXF_POINT);
      scene->DrawTransform(&matrix, 0.0f, 0.0f, color);
      device->SetTextureFilter(0, D3DTEXF_POINT, D3DTEXF_POINT);
      break;
    case ZoomMotion::kRotate:
      device->SetTextureFilter(0, D3DTEXF_LINEAR, D3DTEXF_LINEAR);
      scene->DrawTransform(&matrix, 0.0f, 0.0f, color);
      device->SetTextureFilter(0, D3DTEXF_POINT, D3DTEXF_POINT);
      break;
    case ZoomMotion::kTilt:
      // A scene tilted past a quarter turn shows its back; depth plays no part in a single flat quad.
      device->SetRenderState(D3DCULL_NONE);
      device->EnableZBuffer(false, false);
      device->SetTextureFilter(0, D3DTEXF_LINEAR, D3DTEXF_LINEAR);
      scene->DrawTransform(&matrix, 0.0f, 0.0f, color);
      device->SetTextureFilter(0, D3DTEXF_POINT, D3DTEXF_POINT);
      device->SetRenderState(D3DCULL_CCW);
      device->EnableZBuffer(false, false);
      break;
    case ZoomMotion::kZoomBoth: break;
  }
  return true;
}

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics3D

#include "graphics/transition/trans3d_factory.h"

#include <cstring>
#include <new>

#include "graphics/graphics3d/app_window_link.h"
#include "graphics/graphics3d/d3d_device_caps.h"
#include "graphics/graphics3d/direct3d8.h"
#include "graphics/graphics3d/direct3d8_manager.h"
#include "graphics/transition/bitmap_fade.h"
#include "graphics/transition/gaussian_blur.h"
#include "graphics/transition/trans3d_basic.h"
#include "graphics/transition/trans3d_blind.h"
#include "graphics/transition/trans3d_mosaic.h"
#include "graphics/transition/trans3d_noise.h"
#include "graphics/transition/trans3d_triangle_break.h"
#include "graphics/transition/trans3d_wave.h"
#include "graphics/transition/trans3d_zoom.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics3D {
namespace {

// Effects that need extra render textures run only above this much texture memory (exactly 40 MiB is
// not enough).
constexpr DWORD kTransTextureMemory = 0x2800000;

enum class Needs {
  kNothing,
  kMemory,          // more texture memory than the threshold
  kMemoryOrTnL,     // that, or transform and lighting in hardware
};

using Maker = ITrans3DBase* (*)();

template <class T>
ITrans3DBase* Make() {
  return new (std::nothrow) T();
}

struct TransEntry {
  const char* scriptName;
  Maker make;
  Needs needs;
};

// Indexed by id + 1.
const TransEntry kTable[] = {
    {"Trans_Flush", Make<CTrans3DFlush>, Needs::kNothing},
    {"Trans_None", Make<CTrans3DNone>, Needs::kNothing},
    {"Trans_Fade", Make<CTrans3DFade>, Needs::kNothing},
    {"Trans_BitmapFade", Make<CTrans3DBitmapFade>, Needs::kMemory},
    {"Trans_Bit1", Make<CTrans3DBit1>, Needs::kNothing},
    {"Trans_Bit2", Make<CTrans3DBit2>, Needs::kNothing},
    {"Trans_Bit3", Make<CTrans3DBit3>, Needs::kNothing},
    {"Trans_Mosaic1", Make<CTrans3DMosaic1>, Needs::kMemoryOrTnL},
    {"Trans_MosaicFade1", Make<CTrans3DMosaicFade1>, Needs::kMemoryOrTnL},
    {"Trans_Mosaic2", Make<CTrans3DMosaic2>, Needs::kMemoryOrTnL},
    {"Trans_MosaicFade2", Make<CTrans3DMosaicFade2>, Needs::kMemoryOrTnL},
    {"Trans_Mosaic3", Make<CTrans3DMosaic3>, Needs::kMemoryOrTnL},
    {"Trans_MosaicFade3", Make<CTrans3DMosaicFade3>, Needs::kMemoryOrTnL},
    {"Trans_Wave1", Make<CTrans3DWave1>, Needs::kNothing},
    {"Trans_Wave2", Make<CTrans3DWave2>, Needs::kNothing},
    {"Trans_Wave3", Make<CTrans3DWave3>, Needs::kNothing},
    {"Trans_Wave4", Make<CTrans3DWave4>, Needs::kNothing},
    {"Trans_Wave5", Make<CTrans3DWave5>, Needs::kNothing},
    {"Trans_Wave6", Make<CTrans3DWave6>, Needs::kNothing},
    {"Trans_Zoom1", Make<CTrans3DZoom1>, Needs::kNothing},
    {"Trans_ZoomFade1", Make<CTrans3DZoomFade1>, Needs::kNothing},
    {"Trans_Zoom2", Make<CTrans3DZoom2>, Needs::kNothing},
    {"Trans_ZoomFade2", Make<CTrans3DZoomFade2>, Needs::kNothing},
    {"Trans_RotateZoom1", Make<CTrans3DRotateZoom1>, Needs::kNothing},
    {"Trans_RotateZoomFade1", Make<CTrans3DRotateZoomFade1>, Needs::kNothing},
    {"Trans_RotateZoom2", Make<CTrans3DRotateZoom2>, Needs::kNothing},
    {"Trans_RotateZoomFade2", Make<CTrans3DRotateZoomFade2>, Needs::kNothing},
    {"Trans_RotateZoom3", Make<CTrans3DRotateZoom3>, Needs::kNothing},
    {"Trans_RotateZoomFade3", Make<CTrans3DRotateZoomFade3>, Needs::kNothing},
    {"Trans_RotateZoom4", Make<CTrans3DRotateZoom4>, Needs::kNothing},
    {"Trans_RotateZoomFade4", Make<CTrans3DRotateZoomFade4>, Needs::kNothing},
    {"Trans_TriangleBreak1", Make<CTrans3DTriangleBreak1>, Needs::kNothing},
    {"Trans_TriangleBreakFade1", Make<CTrans3DTriangleBreakFade1>, Needs::kNothing},
    {"Trans_TriangleBreak2", Make<CTrans3DTriangleBreak2>, Needs::kNothing},
    {"Trans_TriangleBreakFade2", Make<CTrans3DTriangleBreakFade2>, Needs::kNothing},
    {"Trans_TriangleBreak3", Make<CTrans3DTriangleBreak3>, Needs::kNothing},
    {"Trans_TriangleBreakFade3", Make<CTrans3DTriangleBreakFade3>, Needs::kNothing},
    {"Trans_TriangleBreak4", Make<CTrans3DTriangleBreak4>, Needs::kNothing},
    {"Trans_TriangleBreakFade4", Make<CTrans3DTriangleBreakFade4>, Needs::kNothing},
    {"Trans_Blur1", Make<CTrans3DBlur1>, Needs::kMemoryOrTnL},
    {"Trans_Blur2", Make<CTrans3DBlur2>, Needs::kMemoryOrTnL},
    {"Trans_Blur3", Make<CTrans3DBlur3>, Needs::kMemoryOrTnL},
    {"Trans_Blind1", Make<CTrans3DBlind1>, Needs::kNothing},
    {"Trans_BlindFade1", Make<CTrans3DBlindFade1>, Needs::kNothing},
    {"Trans_Blind2", Make<CTrans3DBlind2>, Needs::kNothing},
    {"Trans_BlindFade2", Make<CTrans3DBlindFade2>, Needs::kNothing},
    {"Trans_Blind3", Make<CTrans3DBlind3>, Needs::kNothing},
    {"Trans_BlindFade3", Make<CTrans3DBlindFade3>, Needs::kNothing},
    {"Trans_Blind4", Make<CTrans3DBlind4>, Needs::kNothing},
    {"Trans_BlindFade4", Make<CTrans3DBlindFade4>, Needs::kNothing},
    {"Trans_Blind5", Make<CTrans3DBlind5>, Needs::kNothing},
    {"Trans_BlindFade5", Make<CTrans3DBlindFade5>, Needs::kNothing},
    {"Trans_Blind6", Make<CTrans3DBlind6>, Needs::kNothing},
    {"Trans_BlindFade6", Make<CTrans3DBlindFade6>, Needs::kNothing},
    {"Trans_Zoom3", Make<CTrans3DZoom3>, Needs::kNothing},
    {"Trans_ZyamiZyami1", Make<CTrans3DZyamiZyami1>, Needs::kMemory},
    {"Trans_ZyamiZyami2", Make<CTrans3DZyamiZyami2>, Needs::kMemory},
};
static_assert(sizeof(kTable) / sizeof(kTable[0]) == kTransIdLast - kTransIdFirst + 1, "one entry per id");

const TransEntry* EntryOf(int32_t id) {
  if (id < kTransIdFirst || id > kTransIdLast) return nullptr;
  return &kTable[id - kTransIdFirst];
}

// Without a Direct3D object there are no figures to ask; such a window fails both tests.
bool DeviceAllows(Needs needs) {
  if (needs == Needs::kNothing) return true;
  CDirect3D8* d3d = CDirect3D8Manager::GetInstance().Get(GetAppHWnd());
  const CD3DDeviceCaps* caps = d3d != nullptr ? d3d->GetDeviceCaps() : nullptr;
  if (caps == nullptr) return false;
  if (caps->GetAvailableTextureMem() > kTransTextureMemory) return true;
  return needs == Needs::kMemoryOrTnL && caps->IsHardwareTnL();
}

}  // namespace

ITrans3DBase* CTrans3DFactory::Create(int32_t id) {
  const TransEntry* entry = EntryOf(id);
  if (entry == nullptr) return Make<CTrans3DNone>();
  // A device short of what the id needs gets the cross-fade.
  if (!DeviceAllows(entry->needs)) return Make<CTrans3DFade>();
  return entry->make();
}

void CTrans3DFactory::Release(ITrans3DBase* transition) { delete transition; }

const char* GetTransScriptName(int32_t id) {
  const TransEntry* entry = EntryOf(id);
  return entry != nullptr ? entry->scriptName : nullptr;
}

bool FindTransId(const char* scriptName, int32_t* id) {
  if (scriptName == nullptr || id == nullptr) return false;
  for (int32_t i = kTransIdFirst; i <= kTransIdLast; ++i) {
    if (std::strcmp(EntryOf(i)->scriptName, scriptName) == 0) {
      *id = i;
      return true;
    }
  }
  return false;
}

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics3D

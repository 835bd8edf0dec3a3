// Picture loading: a BMP file and, when the first byte asks for one, an ".alp" plane cut from the end of the
// input; each picture that loads is also converted into a memory surface and an A8R8G8B8 buffer.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/fuzz_file.h"
#include "graphics/blit/pixel/pixel_format.h"
#include "graphics/graphics2d/convert_pixels.h"
#include "graphics/graphics2d/dib.h"
#include "graphics/graphics2d/image_file.h"

using namespace VuskGameSDK4th::Base::Graphics::Graphics2D;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  static const std::string bmp = fuzzfile::ProcessPath("picture_load_fuzz", ".bmp");
  static const std::string alp = fuzzfile::ProcessPath("picture_load_fuzz", ".alp");
  const bool withPlane = (data[0] & 1) != 0;
  size_t planeSize = withPlane ? data[1] : 0;
  if (planeSize > size - 2) planeSize = size - 2;
  fuzzfile::Write(bmp, data + 2, size - 2 - planeSize);
  if (withPlane) {
    fuzzfile::Write(alp, data + size - planeSize, planeSize);
  } else {
    std::remove(alp.c_str());
  }

  CImageFile picture;
  if (picture.Open(bmp.c_str())) {
    const SIZE s = picture.GetSize();
    std::vector<uint8_t> out(static_cast<size_t>(s.cx) * static_cast<size_t>(s.cy) * 4);
    BlitInfo info;
    info.dstBits = out.data();
    info.srcBits = picture.GetBits();
    info.dstFormat = kFormatA8R8G8B8;
    info.srcFormat = PictureFormatOfBitCount(picture.GetBitCount());
    info.srcAlphaBits = picture.GetAlphaBits();
    info.srcAlphaPitch = picture.GetAlphaPitch();
    info.srcWidth = s.cx;
    info.srcHeight = s.cy;
    info.dstPitch = s.cx * 4;
    info.srcPitch = picture.GetPitch();
    info.keyFlag = data[0] >> 1 & 1;
    info.colorKey = 0x00FF00;
    if (info.keyFlag) {
      ConvertPixelsKeyed(info);
    } else {
      ConvertPixelsAlphaBits(info);
    }
    CDIB dib;
    dib.Load(bmp.c_str(), 0, (data[0] & 4) ? kFormatR5G6B5 : kFormatX8R8G8B8, false);
  }
  return 0;
}

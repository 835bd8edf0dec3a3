#pragma once
// Pixel layouts of the surface formats the device stores, with Direct3D's widening to 8 bits per
// channel when a texture is sampled (n/31, n/63, n/15 of full scale, rounded; A1 is 0 or 255; formats
// without alpha read as opaque) and rounding narrowing when a render target is written.

#include <cstdint>

#include "platform/d3d8.h"

namespace platform::d3d8 {

/// Bytes per pixel of a format the device can store, 0 for any other.
int BytesPerPixel(D3DFORMAT format);
bool IsDepthFormat(D3DFORMAT format);

/// One pixel as 0xAARRGGBB.
uint32_t ReadPixel(D3DFORMAT format, const uint8_t* pixel);
void WritePixel(D3DFORMAT format, uint8_t* pixel, uint32_t argb);

/// Rows of n pixels between a surface layout and 0xAARRGGBB.
void UnpackRow(D3DFORMAT format, const uint8_t* source, uint32_t* dest, int n);
void PackRow(D3DFORMAT format, const uint32_t* source, uint8_t* dest, int n);

}  // namespace platform::d3d8

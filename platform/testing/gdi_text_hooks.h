#pragma once
// A test face of known metrics for the text tests: whatever FreeType's fonts do, sizes and margins can then
// be checked to the pixel. Only tests see this declaration; the hook is defined in platform/win_gdi_text.cpp
// beside the font table it adds to, which is private to it.

#include <string>

namespace platform {

/// From now on CreateFontA with this face name (Shift-JIS bytes) makes a box font: cell height |height|
/// (12 for 0), a single-byte character `width` pixels wide when a width is given, else 5/12 of the cell
/// (at least 1); a double-byte character twice that. The blank draws nothing; every other character covers
/// its whole advance by cell box except the bottom-right pixel, so averaging a supersampled rendering shows
/// a partly covered corner.
void RegisterBoxTestFace(const std::string& faceName);

}  // namespace platform

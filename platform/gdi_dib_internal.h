#pragma once
// Between the two halves of the GDI stand-in: window contexts (win_dc.cpp) and memory contexts with DIB
// sections (win_gdi_dib.cpp). SelectObject is one call for both kinds of context.

#include "platform/win_gdi_dib.h"

namespace platform::gdi {

/// True when `dc` is a memory context (the selection is then done, *previous set); false for any other
/// context, which the caller handles itself.
bool SelectIntoMemoryDC(HDC dc, HGDIOBJ object, HGDIOBJ* previous);

}  // namespace platform::gdi

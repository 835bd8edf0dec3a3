#pragma once
// Between the GDI text layer (win_gdi_text.cpp) and the context and object calls it shares with the rest of
// GDI (SelectObject, DeleteObject, DeleteDC, ReleaseDC).

#include "platform/win_gdi_dib.h"

namespace platform::gdi {

/// True when `object` is a font: it is then the context's font and *previous the font it replaced (null
/// when the context had none).
bool SelectFontIntoDC(HDC dc, HGDIOBJ object, HGDIOBJ* previous);
/// True when `object` was a live font, now deleted (a context that still has it selected keeps using it).
bool DeleteFontObject(HGDIOBJ object);
/// Forgets the text state of a context that is going, so a later context at the same address starts fresh.
void ForgetTextState(HDC dc);

}  // namespace platform::gdi

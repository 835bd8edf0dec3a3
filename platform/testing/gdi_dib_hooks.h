#pragma once
// What the GDI stand-in's memory contexts hold, for tests that check a painter gives back what it made.
// Only tests see this declaration; the count is defined in platform/win_gdi_dib.cpp beside the table of
// sections, which is private to it.

#include <cstddef>

namespace platform {

/// The DIB sections made and not yet deleted, in the whole process.
size_t LiveDibSectionCount();

}  // namespace platform

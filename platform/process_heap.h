#pragma once
// The C heap of the process, set up the way a long-running game needs it.

namespace platform {

/// Large blocks (pictures, texture levels, decoded sounds) are taken straight from the system and given
/// back the moment they are freed, as the Windows process heap does with its large blocks. Without this the
/// C library raises its threshold for such blocks each time one is freed, so later ones come out of the
/// heap's arenas, where the holes they leave stay part of the resident memory: a game that loads and drops
/// pictures scene after scene grows by megabytes it no longer uses. Call once, early in the program; what
/// the heap holds free from large blocks freed before the call is given back then.
void KeepLargeBlocksOutOfTheHeap();

/// Blocks of at least this many bytes are taken straight from the system once KeepLargeBlocksOutOfTheHeap
/// has run (the C library's own starting threshold, held there).
constexpr unsigned long kLargeBlockBytes = 128 * 1024;

}  // namespace platform

#include "platform/process_heap.h"

#include <malloc.h>

namespace platform {

void KeepLargeBlocksOutOfTheHeap() {
  // Setting either threshold also ends the adjustment of both on every free. A large block freed before
  // this call may already have raised them: the trim threshold is held at the same size, or the heap would
  // keep that much free memory resident for good.
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(kLargeBlockBytes));
  mallopt(M_TRIM_THRESHOLD, static_cast<int>(kLargeBlockBytes));
  // What such blocks left free at the heap's end goes back now; kept, it would serve the next large blocks
  // from the heap instead of the system.
  malloc_trim(0);
}

}  // namespace platform

#include "platform/process_heap.h"

#include <malloc.h>

namespace platform {

void KeepLargeBlocksOutOfTheHeap() {
  // Setting the threshold also ends its adjustment on every free.
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(kLargeBlockBytes));
}

}  // namespace platform

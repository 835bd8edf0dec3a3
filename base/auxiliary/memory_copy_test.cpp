#include "base/auxiliary/memory_copy.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace aux = VuskGameSDK4th::Base::Auxiliary;

TEST(MemoryCopy, CopiesExactlyTheBytesAtAnyAlignment) {
  std::mt19937 random(12345);
  const size_t sizes[] = {0, 1, 7, 63, 64, 65, 32768, 32769, 65536, 65537, 300000};
  for (size_t size : sizes) {
    for (int round = 0; round < 4; ++round) {
      size_t srcOffset = random() % 64, dstOffset = random() % 64;
      std::vector<unsigned char> source(size + 64 + 16), destination(size + 64 + 16, 0xA5);
      for (auto& b : source) b = static_cast<unsigned char>(random());
      aux::MemoryCopy(destination.data() + dstOffset, source.data() + srcOffset, size);
      for (size_t i = 0; i < destination.size(); ++i) {
        bool inside = i >= dstOffset && i < dstOffset + size;
        unsigned char expected = inside ? source[srcOffset + (i - dstOffset)] : 0xA5;
        ASSERT_EQ(destination[i], expected) << "size " << size << " byte " << i << " dst+" << dstOffset;
      }
    }
  }
}

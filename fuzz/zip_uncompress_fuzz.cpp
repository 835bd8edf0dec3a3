// CZip::Uncompress on any bytes: no read outside the input, no unbounded allocation.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/file/zip.h"

using VuskGameSDK4th::Base::File::CZip;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size copy, so a read past the end is caught.
  std::vector<uint8_t> input(data, data + size);
  CZip zip;
  zip.SetUncompressSource(input.data(), static_cast<uint32_t>(input.size()));
  if (zip.Uncompress()) {
    // Touch every inflated byte and the spare one.
    volatile uint8_t sum = 0;
    for (uint32_t i = 0; i <= zip.GetUncompressedSize(); ++i) sum = sum + zip.GetUncompressedData()[i];
  }
  return 0;
}

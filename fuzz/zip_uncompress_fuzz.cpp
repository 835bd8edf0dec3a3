// CZip::Uncompress on any bytes: no read outside the input, no unbounded allocation. With the first byte
// odd the rest is taken as the plain form and masked first, so zlib's own parser sees the fuzzer's bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/file/zip.h"

using VuskGameSDK4th::Base::File::CZip;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // An exact-size copy, so a read past the end is caught.
  std::vector<uint8_t> input(data + 1, data + size);
  if (data[0] & 1) CZip::ScrambleHead(input.data(), input.size());
  CZip zip;
  zip.SetUncompressSource(input.data(), static_cast<uint32_t>(input.size()));
  if (zip.Uncompress()) {
    // Touch every inflated byte and the spare one.
    volatile uint8_t sum = 0;
    for (uint32_t i = 0; i <= zip.GetUncompressedSize(); ++i) sum = sum + zip.GetUncompressedData()[i];
  }
  return 0;
}

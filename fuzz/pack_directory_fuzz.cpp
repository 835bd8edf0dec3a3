// The directory walk of a directory pack, on any bytes, looking for a fixed name in both separator forms.
#include <cstddef>
#include <cstdint>

#include "base/file/pack_format.h"

using namespace VuskGameSDK4th::Base::File;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PackEntryLocation entry;
  FindDirectoryPackEntry(data, size, "se\\click.ogg", "se/click.ogg", &entry);
  FindDirectoryPackEntry(data, size, "", "", &entry);
  return 0;
}

#pragma once
// Which loops the software rasteriser draws with (chosen by tests, see platform/testing/d3d8_hooks.h).

#include <cstdint>
#include <string>

namespace platform {

/// All it has (the default); only those every x86-64 processor runs (none of the wider vector instructions
/// chosen at run time); only its general interpreter, sampler and blend formula, which the specialised loops
/// for common programs, blend pairs and texel steps must match pixel for pixel; or the specialised loops
/// without those for AVX-512 (what a processor without it runs).
enum class RasterPaths { kAll, kBaseline, kGeneral, kWide256 };

/// What drawing each batch of draws again by every path found (see CompareRasterPathsForTesting), indexed by
/// the RasterPaths value.
struct RasterPathComparison {
  uint64_t batches = 0;          // batches drawn by every path the processor runs
  uint64_t compared[4] = {};     // batches each path drew
  uint64_t differing[4] = {};    // of those, the ones whose pixels differ from the general path's
  uint64_t pixels[4] = {};       // the pixels that differ, in all
  std::string firstDifference;   // the first batch that differed: the path, the pixel and the draw
};

}  // namespace platform

#pragma once
// Which loops the software rasteriser draws with (chosen by tests, see platform/testing/d3d8_hooks.h).

namespace platform {

/// All it has (the default); only those every x86-64 processor runs (none of the wider vector instructions
/// chosen at run time); only its general interpreter, sampler and blend formula, which the specialised loops
/// for common programs, blend pairs and texel steps must match pixel for pixel; or the specialised loops
/// without those for AVX-512 (what a processor without it runs).
enum class RasterPaths { kAll, kBaseline, kGeneral, kWide256 };

}  // namespace platform

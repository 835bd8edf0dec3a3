#pragma once
// Test hooks of the Direct3D stand-in beyond the profile (platform/profile.h), which already gives the
// caps (shader versions, texture limits, stages, refused formats) and failure injection. Only tests see these
// declarations; the hooks are defined in platform/d3d8/ beside the state they set or read (device.cpp,
// frame_repeat.cpp, raster/draw_batch.cpp), which is private to those files.

#include <cstdint>
#include <vector>

#include "platform/d3d8.h"
#include "platform/d3d8/raster_paths.h"

namespace platform {

/// What TestCooperativeLevel of every device answers from now on: D3D_OK (the default),
/// D3DERR_DEVICELOST or D3DERR_DEVICENOTRESET. While lost, Present answers D3DERR_DEVICELOST and Reset
/// answers D3DERR_DEVICELOST; a successful Reset on D3DERR_DEVICENOTRESET ends the loss.
void ForceCooperativeLevel(HRESULT result);

/// Which loops the software rasteriser draws with (see RasterPaths), for tests that draw each way.
void UseRasterPathsForTesting(RasterPaths paths);

/// Each path a player's processor may take, named for a test's trace: all (with AVX-512; on a processor
/// without it, the AVX2 loops), AVX2 and baseline. A test that looks at the screen looks once on each.
struct NamedRasterPaths {
  RasterPaths paths;
  const char* name;
};
inline constexpr NamedRasterPaths kEveryRasterPath[] = {
    {RasterPaths::kAll, "all"}, {RasterPaths::kWide256, "AVX2"}, {RasterPaths::kBaseline, "baseline"}};

/// Puts the rasteriser back on all its paths when it goes, however the test leaves its scope.
struct RasterPathsPutBack {
  RasterPathsPutBack() = default;
  RasterPathsPutBack(const RasterPathsPutBack&) = delete;
  RasterPathsPutBack& operator=(const RasterPathsPutBack&) = delete;
  ~RasterPathsPutBack() { UseRasterPathsForTesting(RasterPaths::kAll); }
};

/// The paths that draw with loops of their own on this processor: the general and the baseline loops
/// everywhere, the AVX2 ones (kWide256) where the processor has AVX2, and all (kAll, with AVX-512) where it has
/// AVX-512 too. On a processor without one, the paths that would use it run the narrower loops instead.
std::vector<RasterPaths> RasterPathsThisProcessorRuns();

/// From now on, until called with false, every batch of draws the rasteriser runs (whatever device, target or
/// thread) is also drawn by each of RasterPathsThisProcessorRuns from the same target pixels, and what each
/// path drew is compared with what the general path drew; the target is left as the path in use draws it.
/// Each call with true starts a new tally.
void CompareRasterPathsForTesting(bool on);

/// The tally of the comparisons since CompareRasterPathsForTesting(true).
RasterPathComparison RasterPathComparisonForTesting();

/// How many clears and draws into back buffers every device has carried out so far (a frame that repeats
/// the last one is not drawn again; calls held back and then drawn count when they are drawn).
uint64_t BackBufferOpsDrawnForTesting();

/// The bytes every device keeps of the last frames' calls into its back buffer (their vertices and
/// indices), as of each device's last Present.
uint64_t BackBufferCallBytesKeptForTesting();

/// How many batches of held-back draws every device has drawn so far (each time draws it held were drawn
/// together).
uint64_t HeldDrawBatchesDrawnForTesting();

/// The bytes the device that drew the last batch of held-back draws keeps for the triangles of the next
/// ones, as of that batch.
uint64_t HeldDrawBytesKeptForTesting();

}  // namespace platform

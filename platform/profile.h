#pragma once
// The profile: every figure the platform reports that selects a quality level or a code path, in one table.
// Defaults describe a capable machine; tests and environment variables override single entries, inject a
// failure into a named call, and so steer the engine down each of its paths.
//
// Environment overrides (read once, on first use):
//   ENGINE_TEXTURE_MEMORY   available texture memory in bytes          (default 268435456)
//   ENGINE_REFRESH_HZ       display refresh rate                        (default 60)
//   ENGINE_DESKTOP_BITS     desktop colour depth in bits                (default 32)
//   ENGINE_WINDOWS_VERSION  Windows version code of the engine's table  (default 11)
//   ENGINE_PIXEL_SHADER     pixel shader version, major*256+minor       (default 0x104)
//   ENGINE_VERTEX_SHADER    vertex shader version, major*256+minor      (default 0x101)
//   ENGINE_CPU_FEATURES     processor feature bits (1 MMX, 2 SSE, 4 SSE2, 8 3DNow!, 16 ext. 3DNow!);
//                           unset = the processor's own
//   ENGINE_LOSE_DEVICE_AT_PRESENT  a Direct3D device is lost at that Present of its own (1 = the first),
//                           once, and is resettable at once: the engine's recovery under a real run
//                           (default 0: never)
//   ENGINE_LOSE_DEVICE_EVERY_PRESENTS  a Direct3D device is lost at every n-th Present of its own, each loss
//                           resettable at once: long runs through many restores (default 0: never)
//   ENGINE_FAIL             comma-separated names of calls that fail (see FailurePoint)

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct Profile {
  uint64_t textureMemoryBytes = 256ull * 1024 * 1024;
  uint32_t refreshHz = 60;
  uint32_t desktopBits = 32;
  uint32_t windowsVersionCode = 11;
  uint32_t pixelShaderVersion = 0x104;
  uint32_t vertexShaderVersion = 0x101;
  int64_t cpuFeatures = -1;  // -1: ask the processor
  // Direct3D device answers (tests lower them to steer the engine's fallbacks).
  uint32_t maxTextureWidth = 4096;
  uint32_t maxTextureHeight = 4096;
  bool squareTexturesOnly = false;
  uint32_t textureBlendStages = 8;
  bool hardwareTnL = true;
  std::vector<uint32_t> refusedTextureFormats;  // D3DFORMAT codes CheckDeviceFormat/CreateTexture refuse
  uint32_t loseDeviceAtPresent = 0;      // 0: never
  uint32_t loseDeviceEveryPresents = 0;  // 0: never
  // false: every frame is drawn in full, even one that repeats the last (for benchmarks of drawing).
  bool repeatFrames = true;
};

/// The process profile. Tests may change fields directly; ResetProfile restores defaults and environment.
Profile& GetProfile();
void ResetProfile();

/// Failure injection. A call the engine checks asks ShouldFail with its name ("CreateDevice",
/// "Reset", "CreateTexture", "LockRect", "CopyRects", "AssembleShader", "OpenAudio", "OpenMovie", ...);
/// a point armed with a count fails that many times (a negative count: always) and then succeeds again.
bool ShouldFail(const std::string& point);
void InjectFailure(const std::string& point, int count = -1);
void ClearFailures();

}  // namespace platform

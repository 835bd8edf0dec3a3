#include "platform/profile.h"

#include <cstdlib>
#include <map>
#include <mutex>
#include <sstream>

namespace platform {
namespace {

std::mutex g_mutex;
std::map<std::string, int> g_failures;

bool ReadEnv(const char* name, uint64_t& out) {
  const char* text = std::getenv(name);
  if (!text || !*text) return false;
  char* end = nullptr;
  unsigned long long value = std::strtoull(text, &end, 0);
  if (end == text) return false;
  out = value;
  return true;
}

template <typename T>
void Override(const char* name, T& field) {
  uint64_t value = 0;
  if (ReadEnv(name, value)) field = static_cast<T>(value);
}

Profile FromEnvironment() {
  Profile p;
  Override("ENGINE_TEXTURE_MEMORY", p.textureMemoryBytes);
  Override("ENGINE_REFRESH_HZ", p.refreshHz);
  Override("ENGINE_DESKTOP_BITS", p.desktopBits);
  Override("ENGINE_WINDOWS_VERSION", p.windowsVersionCode);
  Override("ENGINE_PIXEL_SHADER", p.pixelShaderVersion);
  Override("ENGINE_VERTEX_SHADER", p.vertexShaderVersion);
  Override("ENGINE_CPU_FEATURES", p.cpuFeatures);
  Override("ENGINE_LOSE_DEVICE_AT_PRESENT", p.loseDeviceAtPresent);
  Override("ENGINE_LOSE_DEVICE_EVERY_PRESENTS", p.loseDeviceEveryPresents);
  return p;
}

void FailuresFromEnvironment() {
  const char* text = std::getenv("ENGINE_FAIL");
  if (!text) return;
  std::stringstream list(text);
  std::string name;
  while (std::getline(list, name, ','))
    if (!name.empty()) g_failures[name] = -1;
}

Profile& Storage() {
  static Profile profile = [] {
    FailuresFromEnvironment();
    return FromEnvironment();
  }();
  return profile;
}

}  // namespace

Profile& GetProfile() { return Storage(); }

void ResetProfile() {
  Storage() = FromEnvironment();
  ClearFailures();
  std::lock_guard<std::mutex> lock(g_mutex);
  FailuresFromEnvironment();
}

bool ShouldFail(const std::string& point) {
  Storage();
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = g_failures.find(point);
  if (it == g_failures.end()) return false;
  if (it->second > 0 && --it->second == 0) g_failures.erase(it);
  return true;
}

void InjectFailure(const std::string& point, int count) {
  Storage();
  std::lock_guard<std::mutex> lock(g_mutex);
  if (count == 0)
    g_failures.erase(point);
  else
    g_failures[point] = count;
}

void ClearFailures() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_failures.clear();
}

}  // namespace platform

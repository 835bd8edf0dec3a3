#include "platform/kernel_object.h"

#include <cerrno>
#include <ctime>
#include <mutex>
#include <unordered_map>

namespace platform {
namespace {

struct HandleTable {
  std::mutex mutex;
  std::unordered_map<uintptr_t, std::shared_ptr<KernelObject>> objects;
  // Like Windows, values are multiples of 4; they are not reused, so a stale handle never finds a new object.
  uintptr_t next = 0x1000;
};

HandleTable& Table() {
  // Never destroyed: threads may still close handles while the process exits.
  static HandleTable* table = new HandleTable;
  return *table;
}

constexpr long kNanosPerSecond = 1000000000L;

}  // namespace

DWORD KernelObject::Wait(DWORD) {
  SetLastError(ERROR_INVALID_HANDLE);
  return WAIT_FAILED;
}

HANDLE RegisterHandle(std::shared_ptr<KernelObject> object) {
  HandleTable& table = Table();
  std::lock_guard<std::mutex> lock(table.mutex);
  uintptr_t key = table.next;
  table.next += 4;
  table.objects.emplace(key, std::move(object));
  return reinterpret_cast<HANDLE>(key);
}

std::shared_ptr<KernelObject> LookupHandle(HANDLE handle) {
  HandleTable& table = Table();
  std::lock_guard<std::mutex> lock(table.mutex);
  auto it = table.objects.find(reinterpret_cast<uintptr_t>(handle));
  if (it == table.objects.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return it->second;
}

bool UnregisterHandle(HANDLE handle) {
  std::shared_ptr<KernelObject> object;  // released after the table lock, so destructors may use the table
  HandleTable& table = Table();
  {
    std::lock_guard<std::mutex> lock(table.mutex);
    auto it = table.objects.find(reinterpret_cast<uintptr_t>(handle));
    if (it == table.objects.end()) return false;
    object = std::move(it->second);
    table.objects.erase(it);
  }
  return true;
}

Monitor::Monitor() {
  pthread_mutex_init(&m_mutex, nullptr);
  pthread_condattr_t attr;
  pthread_condattr_init(&attr);
  pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
  pthread_cond_init(&m_cond, &attr);
  pthread_condattr_destroy(&attr);
}

Monitor::~Monitor() {
  pthread_cond_destroy(&m_cond);
  pthread_mutex_destroy(&m_mutex);
}

void Monitor::Lock() { pthread_mutex_lock(&m_mutex); }
void Monitor::Unlock() { pthread_mutex_unlock(&m_mutex); }
void Monitor::NotifyAll() { pthread_cond_broadcast(&m_cond); }

Monitor::Deadline::Deadline(DWORD ms) : m_infinite(ms == INFINITE) {
  if (m_infinite) return;
  clock_gettime(CLOCK_MONOTONIC, &m_at);
  m_at.tv_sec += ms / 1000;
  m_at.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
  if (m_at.tv_nsec >= kNanosPerSecond) {
    m_at.tv_nsec -= kNanosPerSecond;
    ++m_at.tv_sec;
  }
}

DWORD Monitor::Deadline::RemainingMs() const {
  if (m_infinite) return INFINITE;
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  int64_t left = (static_cast<int64_t>(m_at.tv_sec) - now.tv_sec) * 1000 + (m_at.tv_nsec - now.tv_nsec) / 1000000;
  return left > 0 ? static_cast<DWORD>(left) : 0;
}

bool Monitor::Deadline::Passed() const {
  if (m_infinite) return false;
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec > m_at.tv_sec || (now.tv_sec == m_at.tv_sec && now.tv_nsec >= m_at.tv_nsec);
}

bool Monitor::WaitOnce(const Deadline& deadline) {
  if (deadline.infinite()) {
    pthread_cond_wait(&m_cond, &m_mutex);
    return true;
  }
  if (deadline.Passed()) return false;
  int rc = pthread_cond_timedwait(&m_cond, &m_mutex, &deadline.at());
  return rc != ETIMEDOUT || !deadline.Passed();
}

}  // namespace platform

#include "base/input/virtual_key.h"

namespace VuskGameSDK4th::Base::Input {
namespace {
bool InRange(int number) { return number >= 0 && number < CVirtualKey::kCount; }
}  // namespace

void CVirtualKey::Bind(int number, IKeyBase* device, int code) {
  if (!InRange(number) || !device) return;
  for (const KEY_BINDING& b : m_Lists[number])
    if (b.device == device && b.code == code) return;
  m_Lists[number].push_back(KEY_BINDING{device, code});
}

bool CVirtualKey::IsDown(int number) {
  if (!InRange(number)) return false;
  for (const KEY_BINDING& b : m_Lists[number])
    if (b.device->IsDown(b.code)) return true;
  return false;
}

bool CVirtualKey::IsPressed(int number) {
  if (!InRange(number)) return false;
  for (const KEY_BINDING& b : m_Lists[number])
    if (b.device->IsPressed(b.code)) return true;
  return false;
}

bool CVirtualKey::IsReleased(int number) {
  if (!InRange(number)) return false;
  for (const KEY_BINDING& b : m_Lists[number])
    if (b.device->IsReleased(b.code)) return true;
  return false;
}

const std::vector<KEY_BINDING>& CVirtualKey::GetBindings(int number) const {
  static const std::vector<KEY_BINDING> none;
  return InRange(number) ? m_Lists[number] : none;
}

}  // namespace VuskGameSDK4th::Base::Input

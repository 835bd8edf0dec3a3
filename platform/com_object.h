#pragma once
// The reference count every DirectX stand-in keeps, written once. An object starts with one reference
// (its creator's); AddRef and Release may be called from any thread; the Release that takes the count to
// zero deletes the object, so whatever must happen when the last reference goes belongs in the object's
// destructor. Release returns the count left, as on Windows (callers log it, never rely on it otherwise).

#include <atomic>

#include "platform/com_types.h"

namespace platform {

template <class Interface>
class ComObject : public Interface {
 public:
  ULONG AddRef() override { return m_refs.fetch_add(1) + 1; }
  ULONG Release() override {
    const ULONG left = m_refs.fetch_sub(1) - 1;
    if (left == 0) delete this;
    return left;
  }

 protected:
  ComObject() = default;

 private:
  std::atomic<ULONG> m_refs{1};
};

}  // namespace platform

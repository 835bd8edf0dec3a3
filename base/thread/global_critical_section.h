#pragma once
// The process-wide rule for lazily created singletons: the global section is held only while a
// singleton's own section is built; the singleton itself is built under its own section. Function-local
// statics give destruction at exit in the reverse order of first use, each singleton before its section.

#include "base/thread/critical_section.h"

namespace VuskGameSDK4th::Base::Thread {

/// Built on first use (during static initialisation, on the main thread) and destroyed at exit.
CCriticalSection& GetGlobalCriticalSection();

/// The singleton of T, built on first use by T's default constructor (which may be private if T
/// befriends this function).
template <class T>
T& GetLazySingleton() {
  static CCriticalSection* const own = [] {
    CCriticalLock global(&GetGlobalCriticalSection());
    static CCriticalSection section;
    return &section;
  }();
  CCriticalLock lock(own);
  static T instance;
  return instance;
}

}  // namespace VuskGameSDK4th::Base::Thread

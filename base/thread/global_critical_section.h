#pragma once
// The process-wide rule for lazily created singletons: the global section is held only while a
// singleton's own section is built; the singleton itself is built under its own section. Function-local
// statics give destruction at exit in the reverse order of first use, each singleton before its section.
//
// The one order of the engine's long-lived objects: a long-lived object (a singleton, or any object that
// may have static storage) asks, in its constructor, for every singleton it will still call when it ends,
// directly or through what it owns. That singleton is then complete first and so ends later, whatever
// order the program first uses them in. Today's pairs, each "built first, ends last":
//   the restore registry      before the Direct3D manager and every restorable resource
//   the surface manager       before every memory surface
//   the debug output          (guarded separately: output after its end is dropped)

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

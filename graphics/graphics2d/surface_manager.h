#pragma once
// The process-wide list of surfaces that asked for automatic restore: a surface enters at the end of a
// successful creation or load and leaves at the start of its Release.

#include <vector>

#include "base/thread/critical_section.h"
#include "platform/win_types.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics2D {

class ISurface;

class CSurfaceManager {
 public:
  static CSurfaceManager& GetInstance();

  /// A surface already listed is not added twice.
  void Add(ISurface* surface, HWND window);
  void Remove(ISurface* surface);
  bool Contains(const ISurface* surface);

 private:
  struct Entry {
    ISurface* surface;
    HWND window;
    bool alive;
  };
  Thread::CCriticalSection m_Section;
  std::vector<Entry> m_Entries;
};

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics2D

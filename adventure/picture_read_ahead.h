#pragma once
// Pictures read and decoded ahead, on a thread of their own, for a user that will show them later, in the
// order of its list: the file reads and the inflating of packed pictures happen there; making the textures
// (the device's work) stays with the user, on the game thread, when it takes each picture. A window may
// bound how many decoded pictures wait to be taken: the reader then waits for a take before it reads on.

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/thread/thread.h"
#include "graphics/graphics2d/image_file.h"

namespace VuskGameSDK4th::GameLibrary {

class CPictureReadAhead {
 public:
  /// No bound: every file of the list is read as fast as the reader goes.
  static constexpr size_t kWholeList = 0;

  /// `window`: decoded pictures not yet taken, at most (kWholeList: no bound); `priority`: the reader's.
  explicit CPictureReadAhead(size_t window = kWholeList, int priority = THREAD_PRIORITY_BELOW_NORMAL)
      : m_Window(window), m_Priority(priority), m_Thread(this) {}
  ~CPictureReadAhead() { Stop(); }
  CPictureReadAhead(const CPictureReadAhead&) = delete;
  CPictureReadAhead& operator=(const CPictureReadAhead&) = delete;

  /// Ends an earlier run, then begins reading `files` in order.
  void Start(std::vector<std::string> files);
  /// The decoded picture of the first untaken `file` of the run, waiting while it is still being read;
  /// null when the run does not hold it (not asked for, taken already, could not be read, or beyond the
  /// window: the reader would first need earlier pictures taken): the caller loads it itself.
  std::unique_ptr<Base::Graphics::Graphics2D::CImageFile> Take(const std::string& file);
  /// Ends the reading; pictures not taken are dropped.
  void Stop();

 private:
  class CReader : public Base::Thread::CThread {
   public:
    explicit CReader(CPictureReadAhead* owner) : m_pOwner(owner) {}
    ~CReader() override { Join(); }
    void ThreadProc() override { m_pOwner->_Read(); }
    void OnStop() override;

   private:
    CPictureReadAhead* m_pOwner;
  };

  struct Entry {
    std::string file;
    std::unique_ptr<Base::Graphics::Graphics2D::CImageFile> picture;  // null: not read, unreadable or taken
    bool taken = false;
  };

  void _Read();

  const size_t m_Window;
  const int m_Priority;
  std::mutex m_Mutex;
  std::condition_variable m_Changed;
  std::vector<Entry> m_Entries;  // the run's files, in reading order
  size_t m_Read = 0;             // files read so far
  size_t m_Waiting = 0;          // read and not yet taken
  DWORD m_OwnerThreadId = 0;
  CReader m_Thread;  // last: it ends before anything it uses goes
};

}  // namespace VuskGameSDK4th::GameLibrary

#pragma once
// Pictures read and decoded ahead, on a thread of their own, for a scene that will show them later: the
// file reads and the inflating of packed pictures happen there; making the textures (the device's work)
// stays with the scene, on the game thread, when it takes each picture.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/thread/thread.h"
#include "graphics/graphics2d/image_file.h"

class CPictureReadAhead {
 public:
  CPictureReadAhead() : m_Thread(this) {}
  ~CPictureReadAhead() { Stop(); }
  CPictureReadAhead(const CPictureReadAhead&) = delete;
  CPictureReadAhead& operator=(const CPictureReadAhead&) = delete;

  /// Ends an earlier run, then begins reading `files` in order.
  void Start(std::vector<std::string> files);
  /// The decoded picture of `file`, waiting while it is still being read; null when the run does not hold it
  /// (not asked for, taken already, or it could not be read): the caller loads it itself.
  std::unique_ptr<VuskGameSDK4th::Base::Graphics::Graphics2D::CImageFile> Take(const std::string& file);
  /// Ends the reading; pictures not taken are dropped.
  void Stop();

 private:
  class CReader : public VuskGameSDK4th::Base::Thread::CThread {
   public:
    explicit CReader(CPictureReadAhead* owner) : m_pOwner(owner) {}
    ~CReader() override { Join(); }
    void ThreadProc() override { m_pOwner->_Read(); }
    void OnStop() override;

   private:
    CPictureReadAhead* m_pOwner;
  };

  void _Read();

  std::mutex m_Mutex;
  std::condition_variable m_Changed;
  std::vector<std::string> m_Files;  // the run's files
  // One per file: the decoded picture once read (null when it could not be read, or once taken).
  std::vector<std::unique_ptr<VuskGameSDK4th::Base::Graphics::Graphics2D::CImageFile>> m_Pictures;
  size_t m_Read = 0;  // files read so far, in order
  DWORD m_OwnerThreadId = 0;
  CReader m_Thread;  // last: it ends before anything it uses goes
};

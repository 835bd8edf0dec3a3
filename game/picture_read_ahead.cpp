#include "game/picture_read_ahead.h"

#include <utility>

#include "base/thread/application_attacher.h"

using VuskGameSDK4th::Base::Graphics::Graphics2D::CImageFile;

void CPictureReadAhead::CReader::OnStop() {
  // The running flag is already down: taking the lock first means a reader about to look at it sees it.
  std::lock_guard<std::mutex> lock(m_pOwner->m_Mutex);
  m_pOwner->m_Changed.notify_all();
}

void CPictureReadAhead::Start(std::vector<std::string> files) {
  Stop();
  if (files.empty()) return;
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Pictures.clear();
    m_Pictures.resize(files.size());
    m_Files = std::move(files);
    m_OwnerThreadId = GetCurrentThreadId();
  }
  // A step below the game thread, which the pictures are read for, so that it is never kept waiting for a
  // processor by them; not lower, since it may take one before it is read. Without a thread every picture
  // is loaded where it is taken.
  if (!m_Thread.Start(THREAD_PRIORITY_BELOW_NORMAL)) Stop();
}

void CPictureReadAhead::Stop() {
  m_Thread.Stop();
  m_Thread.Join();
  std::lock_guard<std::mutex> lock(m_Mutex);
  m_Files.clear();
  m_Pictures.clear();
  m_Read = 0;
}

std::unique_ptr<CImageFile> CPictureReadAhead::Take(const std::string& file) {
  std::unique_lock<std::mutex> lock(m_Mutex);
  for (size_t i = 0; i < m_Files.size(); ++i) {
    if (m_Files[i] != file) continue;
    // The reader goes through every file unless stopped, and only the owner stops it.
    m_Changed.wait(lock, [&] { return m_Read > i || !m_Thread.IsRunning(); });
    if (m_Read <= i) return nullptr;
    return std::move(m_Pictures[i]);
  }
  return nullptr;
}

void CPictureReadAhead::_Read() {
  // Attached as the engine's other loader threads are: what looks the application up by thread (the debug
  // output of a picture that cannot be read) finds the game's.
  VuskGameSDK4th::Base::Thread::AttachToApplicationOf(m_OwnerThreadId);
  for (;;) {
    std::string file;
    {
      std::lock_guard<std::mutex> lock(m_Mutex);
      if (!m_Thread.IsRunning() || m_Read >= m_Files.size()) break;
      file = m_Files[m_Read];
    }
    auto decoded = std::make_unique<CImageFile>();
    if (!decoded->Open(file.c_str())) decoded.reset();
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Pictures[m_Read] = std::move(decoded);
    ++m_Read;
    m_Changed.notify_all();
  }
  std::lock_guard<std::mutex> lock(m_Mutex);
  m_Changed.notify_all();
}

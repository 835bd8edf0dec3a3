#include "adventure/picture_read_ahead.h"

#include <utility>

#include "base/thread/application_attacher.h"

namespace VuskGameSDK4th::GameLibrary {

using Base::Graphics::Graphics2D::CImageFile;

void CPictureReadAhead::CReader::OnStop() {
  // The running flag is already down: taking the lock first means a reader or a taker about to wait sees
  // it or the wake-up.
  std::lock_guard<std::mutex> lock(m_pOwner->m_Mutex);
  m_pOwner->m_Changed.notify_all();
}

void CPictureReadAhead::Start(std::vector<std::string> files) {
  Stop();
  if (files.empty()) return;
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    for (std::string& file : files) m_Entries.push_back({std::move(file), nullptr, false});
    m_OwnerThreadId = GetCurrentThreadId();
  }
  // Without a thread every picture is loaded where it is taken.
  if (!m_Thread.Start(m_Priority)) Stop();
}

void CPictureReadAhead::Stop() {
  m_Thread.Stop();
  m_Thread.Join();
  std::lock_guard<std::mutex> lock(m_Mutex);
  m_Entries.clear();
  m_Read = m_Waiting = 0;
}

std::unique_ptr<CImageFile> CPictureReadAhead::Take(const std::string& file) {
  std::unique_lock<std::mutex> lock(m_Mutex);
  for (size_t i = 0; i < m_Entries.size(); ++i) {
    Entry& entry = m_Entries[i];
    if (entry.taken || entry.file != file) continue;
    // Not yet read: waited for only when the reader gets to it without further takes.
    if (i >= m_Read && m_Window != kWholeList && m_Waiting + (i - m_Read) >= m_Window) return nullptr;
    // The reader goes through every file unless stopped, and only the owner stops it.
    m_Changed.wait(lock, [&] { return m_Read > i || !m_Thread.IsRunning(); });
    if (m_Read <= i) return nullptr;
    entry.taken = true;
    --m_Waiting;
    m_Changed.notify_all();
    return std::move(entry.picture);
  }
  return nullptr;
}

void CPictureReadAhead::_Read() {
  // Attached as the engine's other loader threads are: what looks the application up by thread (the debug
  // output of a picture that cannot be read) finds the game's.
  Base::Thread::AttachToApplicationOf(m_OwnerThreadId);
  for (;;) {
    std::string file;
    {
      std::unique_lock<std::mutex> lock(m_Mutex);
      const auto done = [this] { return !m_Thread.IsRunning() || m_Read >= m_Entries.size(); };
      m_Changed.wait(lock, [&] { return done() || m_Window == kWholeList || m_Waiting < m_Window; });
      if (done()) break;
      file = m_Entries[m_Read].file;
    }
    auto decoded = std::make_unique<CImageFile>();
    if (!decoded->Open(file.c_str())) decoded.reset();
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Entries[m_Read].picture = std::move(decoded);
    ++m_Read;
    ++m_Waiting;
    m_Changed.notify_all();
  }
  // A taker waiting for a file that will not be read now sees the end.
  std::lock_guard<std::mutex> lock(m_Mutex);
  m_Changed.notify_all();
}

}  // namespace VuskGameSDK4th::GameLibrary

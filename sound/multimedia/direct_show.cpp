#include "sound/multimedia/direct_show.h"

#include <algorithm>
#include <memory>

#include "base/file/file_impl.h"
#include "base/file/file_pool.h"
#include "base/thread/com_initialize.h"
#include "base/thread/global_critical_section.h"
#include "sound/sound_file.h"

namespace VuskGameSDK4th::Base::Multimedia {

namespace {

// A movie's bytes read through one of the engine's file objects (a sound file or a file the pool opened).
template <class TFile>
class FileMovieReader : public platform::IMovieReader {
 public:
  size_t Read(void* buffer, size_t size) override {
    const auto chunk = static_cast<uint32_t>(std::min<size_t>(size, 1u << 30));
    return m_Reading->Read(buffer, 1, chunk);
  }
  bool Seek(uint64_t position) override {
    return position <= static_cast<uint64_t>(INT32_MAX) && m_Reading->Seek(static_cast<int32_t>(position), 0);
  }
  uint64_t Size() override { return m_Reading->GetSize(); }

 protected:
  explicit FileMovieReader(TFile* file) : m_Reading(file) {}

 private:
  TFile* m_Reading;
};

// A movie's bytes through the engine's file layer (loose files, then packs), as the sound files are read.
class EngineMovieReader : public FileMovieReader<Sound::ISoundFile> {
 public:
  explicit EngineMovieReader(std::unique_ptr<Sound::ISoundFile> file)
      : FileMovieReader(file.get()), m_File(std::move(file)) {}
  ~EngineMovieReader() override { m_File->Close(); }

 private:
  std::unique_ptr<Sound::ISoundFile> m_File;
};

// A movie the file pool has already read (and inflated, from a pack) ahead of its open, read from the pool's
// copy, which goes back to the pool with the reader.
class PooledMovieReader : public FileMovieReader<File::CFileImpl> {
 public:
  explicit PooledMovieReader(File::CFileImpl* file) : FileMovieReader(file), m_File(file) {}
  ~PooledMovieReader() override { File::CFilePool::GetInstance().Return(m_File); }

 private:
  File::CFileImpl* m_File;
};

// The longest wait for a movie the file pool is still reading and inflating. The pool's whole read takes
// about 11 ms when it has a processor, and reading it here about 30 ms of the game thread's own time; on a
// busy machine the pool's read stretches to 40-200 ms, and a longer wait would mostly end in reading the
// movie here all the same.
constexpr uint32_t kPooledMovieWaitMs = 15;

}  // namespace

CDirectShow::CDirectShow(HWND window) : m_hWnd(window) { m_bComInitialized = Thread::ComInitialize(); }

CDirectShow::~CDirectShow() {
  if (m_bComInitialized) Thread::ComUninitialize();
}

IGraphBuilder* CDirectShow::CreateGraphBuilder() {
  IGraphBuilder* graph = nullptr;
  if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                              reinterpret_cast<void**>(&graph))))
    return nullptr;
  return graph;
}

void CDirectShow::ReleaseGraphBuilder(IGraphBuilder* graph) {
  if (graph) graph->Release();
}

// Gives GetLazySingleton the private constructor.
struct CDirectShowManagerAccess : CDirectShowManager {
  CDirectShowManagerAccess() = default;
};

CDirectShowManager& CDirectShowManager::GetInstance() {
  return Thread::GetLazySingleton<CDirectShowManagerAccess>();
}

CDirectShowManager::CDirectShowManager() {
  // Movies are read as every other data file is, so they may come from packs; a movie's name is never
  // handed to the decoders as a URL.
  platform::SetMovieOpener([](const std::string& name) -> std::unique_ptr<platform::IMovieReader> {
    // The story's look-ahead asks the file pool for a movie before the command that plays it. An open the
    // pool is in the middle of is waited for, a little.
    if (File::CFileImpl* pooled = File::CFilePool::GetInstance().Take(name.c_str(), kPooledMovieWaitMs))
      return std::make_unique<PooledMovieReader>(pooled);
    std::unique_ptr<Sound::ISoundFile> file = Sound::OpenSoundFile(name.c_str());
    if (!file || !file->IsOpen()) return nullptr;
    return std::make_unique<EngineMovieReader>(std::move(file));
  });
}

CDirectShowManager::~CDirectShowManager() {
  Thread::CCriticalLock lock(&m_Section);
  for (CDirectShow* entry : m_List) delete entry;
  m_List.clear();
  platform::SetMovieOpener({});
}

bool CDirectShowManager::Initialize(HWND window) {
  Thread::CCriticalLock lock(&m_Section);
  for (CDirectShow* entry : m_List)
    if (entry->GetHWnd() == window) return true;
  m_List.push_back(new CDirectShow(window));
  return true;
}

CDirectShow* CDirectShowManager::Get(HWND window) {
  Thread::CCriticalLock lock(&m_Section);
  for (CDirectShow* entry : m_List)
    if (entry->GetHWnd() == window) return entry;
  return nullptr;
}

}  // namespace VuskGameSDK4th::Base::Multimedia

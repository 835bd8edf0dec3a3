#pragma once

#include <string>

#include "base/file/file.h"
#include "base/file/file_win32.h"

namespace VuskGameSDK4th::Base::File {

/// Chooses and owns the real implementation of a CFile and carries the lookup order.
class CFileImpl : public IFile {
 public:
  CFileImpl() = default;
  ~CFileImpl() override;
  CFileImpl(const CFileImpl&) = delete;
  CFileImpl& operator=(const CFileImpl&) = delete;

  /// A loose file only; there is no pack step for writing. Logs a failure with the path given.
  bool Create(const char* path, bool truncate) override;
  /// Loose file, else single-file pack, else the nearest directory pack. A pack found without the entry
  /// ends the search. 1 or 0.
  int Load(const char* path) override;
  void Close() override;
  uint32_t Read(void* buffer, uint32_t size, uint32_t count) override;
  uint32_t Write(const void* buffer, uint32_t size, uint32_t count) override;
  uint32_t GetSize() override;
  bool Seek(int32_t offset, int origin) override;
  uint32_t Tell() override;
  void Rewind() override;
  bool IsOpen() override;
  const uint8_t* GetMemory() override;

  /// Replaces the implementation by the one for `fullPath`, without opening anything.
  void SelectSource(const std::string& fullPath);
  /// Pushes written data of a loose file to the disk.
  bool Flush();

  /// How CFile::Close hands back an implementation that came from the file pool.
  static void ReturnToPool(CFileImpl* impl);

 private:
  IFile* m_Impl = nullptr;
};

/// The walk up the folders of `path` for the nearest "<folder>.pak": the pack and the request relative to the
/// folder it replaces. The walk stays inside the data root: a pack that would stand for the root itself or
/// for anything above it is never used, so files outside the game cannot inject data or scripts.
bool FindArchivePak(const char* path, std::string* packPath, std::string* innerName);

/// The folder that bounds the pack walk; empty (the default) means the current directory at each lookup,
/// which start-up makes the program folder.
void SetDataRoot(const std::string& root);
std::string GetDataRoot();

/// Opens a file of the game's data for reading at `path` (full and dot-free, as the lookup built it). Where
/// the open file lies on the disk is checked first: a file reached through a symbolic link that leads out of
/// every folder data may come from (the game folder, each resolved with its own links, and the save folder),
/// or one the system cannot place, is refused as a name that is nowhere. The refusal is told in the log: a
/// loose file's as CFileImpl::Load()'s line at each refusal; a pack's (`packReader` names the pack's reader,
/// "CZipArchiveFile::_Load()" say) once a pack, as a pack's other faults are, since every lookup under the
/// pack's folder opens it again.
bool OpenDataFile(CFileWin32& file, const std::string& path, const char* packReader = nullptr);

/// Asks the file pool to open the file in the background.
bool PreloadFile(const char* path);

}  // namespace VuskGameSDK4th::Base::File

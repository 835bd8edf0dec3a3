#pragma once
// Builds the two pack kinds the engine reads. Names are stored in Shift-JIS with '\' separators, as the data
// made on Windows has them; every entry is one compressed buffer (level 9).

#include <cstdint>
#include <string>
#include <vector>

namespace packwriter {

struct PackInput {
  std::string storedName;  // bytes as stored: Shift-JIS, '\' separators, relative to the packed folder
  std::vector<uint8_t> data;
};

/// A directory pack of `entries`, written to a temporary file beside `outPath` and renamed over it.
bool WriteDirectoryPack(const std::vector<PackInput>& entries, const std::string& outPath, std::string* error);
/// Every file below `folder` (UTF-8 names on disk), in byte order of the stored names.
bool WriteDirectoryPackFromFolder(const std::string& folder, const std::string& outPath, std::string* error);

/// The single-file pack's file name for a file name (Shift-JIS): base name, the extension's bytes as decimal
/// numbers, ".pak" ("01.ogg" gives "01111103103.pak").
std::string SingleFilePackFileName(const std::string& sjisFileName);
/// A single-file pack holding `data` under `storedName` (file name only, Shift-JIS), at `outPath`.
bool WriteSingleFilePack(const std::string& storedName, const std::vector<uint8_t>& data, const std::string& outPath,
                         std::string* error);
/// The pack of one file on disk, written into `outFolder` under its pack name; the path written goes to
/// *written.
bool WriteSingleFilePackFromFile(const std::string& file, const std::string& outFolder, std::string* written,
                                 std::string* error);

}  // namespace packwriter

#include "tools/pack_writer.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "base/auxiliary/little_endian.h"
#include "base/auxiliary/path_functions.h"
#include "base/auxiliary/string_functions.h"
#include "base/file/pack_format.h"
#include "base/file/zip.h"
#include "platform/durable_file.h"
#include "platform/text_encoding.h"

namespace packwriter {

namespace fs = std::filesystem;
using namespace VuskGameSDK4th::Base::File;
namespace Auxiliary = VuskGameSDK4th::Base::Auxiliary;

namespace {

bool Fail(std::string* error, const std::string& message) {
  if (error != nullptr) *error = message;
  return false;
}

bool Compress(const std::vector<uint8_t>& data, std::vector<uint8_t>* out, std::string* error) {
  if (data.size() > UINT32_MAX / 2) return Fail(error, "file too large for a pack");
  CZip zip;
  // The compressed form cannot hold zero bytes, so an empty file has no pack form.
  if (data.empty()) return Fail(error, "empty files cannot be packed");
  zip.SetCompressSource(data.data(), static_cast<uint32_t>(data.size()));
  if (!zip.Compress(9)) return Fail(error, "compression failed");
  out->assign(zip.GetCompressedData(), zip.GetCompressedData() + zip.GetCompressedSize());
  return true;
}

// The pack replaces any old one only when complete and on the disk (the engine's one durable replace). The
// path is the host's (UTF-8); the platform takes engine paths, which are Shift-JIS.
bool WriteReplacing(const std::string& outPath, const std::vector<uint8_t>& bytes, std::string* error) {
  if (!platform::ReplaceFileDurably(platform::Utf8ToSjis(outPath), bytes.data(), bytes.size()))
    return Fail(error, "cannot write " + outPath);
  return true;
}

bool ReadWhole(const fs::path& path, std::vector<uint8_t>* data) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  data->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace

bool WriteDirectoryPack(const std::vector<PackInput>& entries, const std::string& outPath, std::string* error) {
  std::vector<std::vector<uint8_t>> buffers(entries.size());
  uint64_t directorySize = 4;
  for (size_t i = 0; i < entries.size(); ++i) {
    const std::string& name = entries[i].storedName;
    if (name.empty() || name.size() + 1 > kMaxDirectoryEntryName || name.find('\0') != std::string::npos)
      return Fail(error, "bad entry name: " + platform::SjisToUtf8(name));
    if (!Compress(entries[i].data, &buffers[i], error)) return false;
    directorySize += 4 + name.size() + 1 + 8;
  }
  uint64_t offset = kPackHeaderSize + directorySize;
  std::vector<uint8_t> out(kDirectoryPackMagic, kDirectoryPackMagic + kPackMagicSize);
  if (directorySize > kMaxPackDirectorySize) return Fail(error, "directory too large");
  Auxiliary::AppendLE32(out, static_cast<uint32_t>(directorySize));
  for (size_t i = 0; i < entries.size(); ++i) {
    const std::string& name = entries[i].storedName;
    if (offset + buffers[i].size() > UINT32_MAX) return Fail(error, "pack larger than 4 GiB");
    const uint32_t key = PackEntryKey(name);
    Auxiliary::AppendLE32(out, static_cast<uint32_t>(name.size() + 1));
    out.insert(out.end(), name.begin(), name.end());
    out.push_back(0);
    Auxiliary::AppendLE32(out, static_cast<uint32_t>(offset) ^ key);
    Auxiliary::AppendLE32(out, static_cast<uint32_t>(buffers[i].size()) ^ key);
    offset += buffers[i].size();
  }
  Auxiliary::AppendLE32(out, 0);
  for (const auto& buffer : buffers) out.insert(out.end(), buffer.begin(), buffer.end());
  return WriteReplacing(outPath, out, error);
}

bool WriteDirectoryPackFromFolder(const std::string& folder, const std::string& outPath, std::string* error) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return Fail(error, "not a folder: " + folder);
  std::vector<PackInput> entries;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    PackInput entry;
    std::string relative = fs::relative(it->path(), folder).generic_string();
    entry.storedName = Auxiliary::SlashToBackslash(platform::Utf8ToSjis(relative));
    if (!ReadWhole(it->path(), &entry.data)) return Fail(error, "cannot read " + it->path().string());
    entries.push_back(std::move(entry));
  }
  if (ec) return Fail(error, "cannot list " + folder + ": " + ec.message());
  std::sort(entries.begin(), entries.end(),
            [](const PackInput& a, const PackInput& b) { return a.storedName < b.storedName; });
  return WriteDirectoryPack(entries, outPath, error);
}

std::string SingleFilePackFileName(const std::string& sjisFileName) {
  std::string base, extension;
  Auxiliary::SplitFileName(sjisFileName, base, extension);
  return base + SingleFilePackSuffix(extension) + ".pak";
}

bool WriteSingleFilePack(const std::string& storedName, const std::vector<uint8_t>& data, const std::string& outPath,
                         std::string* error) {
  if (storedName.empty() || storedName.size() > kMaxSingleFileName ||
      storedName.find_first_of(std::string("\\/\0", 3)) != std::string::npos)
    return Fail(error, "bad file name: " + platform::SjisToUtf8(storedName));
  std::vector<uint8_t> buffer;
  if (!Compress(data, &buffer, error)) return false;
  std::vector<uint8_t> out(kSingleFilePackMagic, kSingleFilePackMagic + kPackMagicSize);
  Auxiliary::AppendLE32(out, static_cast<uint32_t>(storedName.size()));
  out.insert(out.end(), storedName.begin(), storedName.end());
  const uint64_t offset = out.size() + 8;
  if (offset + buffer.size() > UINT32_MAX) return Fail(error, "pack larger than 4 GiB");
  const uint32_t key = PackEntryKey(storedName);
  Auxiliary::AppendLE32(out, static_cast<uint32_t>(offset) ^ key);
  Auxiliary::AppendLE32(out, static_cast<uint32_t>(buffer.size()) ^ key);
  out.insert(out.end(), buffer.begin(), buffer.end());
  return WriteReplacing(outPath, out, error);
}

bool WriteSingleFilePackFromFile(const std::string& file, const std::string& outFolder, std::string* written,
                                 std::string* error) {
  std::vector<uint8_t> data;
  if (!ReadWhole(file, &data)) return Fail(error, "cannot read " + file);
  const std::string sjisName = platform::Utf8ToSjis(fs::path(file).filename().string());
  const std::string outPath = (fs::path(outFolder) / platform::SjisToUtf8(SingleFilePackFileName(sjisName))).string();
  if (!WriteSingleFilePack(sjisName, data, outPath, error)) return false;
  if (written != nullptr) *written = outPath;
  return true;
}

}  // namespace packwriter

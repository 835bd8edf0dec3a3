#pragma once
// The two pack layouts, shared by the readers and the pack writer. All integers are u32 little-endian
// (base/auxiliary/little_endian.h).
//
// Directory pack (a folder X replaced by X.pak beside it):
//   "VUSKPACK4A" | D | entries { L (name bytes + the terminating zero) | name | offset ^ key | size ^ key }
//   | a zero L (counted in D) | entry data (one compressed buffer each)
// Single-file pack (<folder>\<base><K>.pak, K = the extension's bytes as decimal numbers):
//   "VUSKPACK4S" | N | name (N bytes, no terminator) | offset ^ key | size ^ key | data (one compressed buffer)
// Offsets are absolute file offsets. The key masks offset and size so a pack does not list them in the clear;
// it is not protection.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace VuskGameSDK4th::Base::File {

inline constexpr char kDirectoryPackMagic[10] = {'V', 'U', 'S', 'K', 'P', 'A', 'C', 'K', '4', 'A'};
inline constexpr char kSingleFilePackMagic[10] = {'V', 'U', 'S', 'K', 'P', 'A', 'C', 'K', '4', 'S'};
inline constexpr size_t kPackMagicSize = 10;
inline constexpr size_t kPackHeaderSize = 14;
/// Longest directory-pack name, terminator included, and longest single-file pack name.
inline constexpr uint32_t kMaxDirectoryEntryName = 260;
inline constexpr uint32_t kMaxSingleFileName = 263;
/// A directory larger than this is taken for a damaged pack rather than allocated.
inline constexpr uint32_t kMaxPackDirectorySize = 64u * 1024 * 1024;

/// The entry key of a stored name (its bytes as stored, without a terminator).
uint32_t PackEntryKey(std::string_view storedName);

/// The K part of a single-file pack name: each byte of the extension as a signed decimal number ("%d"),
/// one after the other ("ogg" gives "111103103").
std::string SingleFilePackSuffix(std::string_view extension);


struct PackEntryLocation {
  uint32_t offset = 0;
  uint32_t size = 0;
};

enum class PackDirectoryResult { Found, Missing, Damaged };

/// Walks a directory-pack directory (the D bytes after the header) for the first entry whose name, taken up
/// to its first zero byte and with ASCII letters lower-cased, equals `name` or `altName`. Damaged: an entry
/// runs past the directory, a name is longer than the limit, or the directory has no terminating zero length.
/// Never reads outside [directory, directory + size).
PackDirectoryResult FindDirectoryPackEntry(const uint8_t* directory, size_t size, std::string_view name,
                                           std::string_view altName, PackEntryLocation* found);

/// The first entry name of a directory-pack directory that climbs out of the pack's folder with a ".."
/// part ("..\..\main.txt"); no request can reach such an entry (requests are looked up with their dots
/// resolved). Empty when there is none; the walk stops where FindDirectoryPackEntry's would.
std::string FirstEntryLeavingThePack(const uint8_t* directory, size_t size);

}  // namespace VuskGameSDK4th::Base::File

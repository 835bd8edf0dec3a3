#pragma once
// Text at the Linux boundary. In memory the engine's text is Shift-JIS (code page 932); file names, window
// titles, message boxes, standard error and the files written for people are UTF-8.

#include <string>
#include <string_view>

namespace platform {

/// Shift-JIS to UTF-8. Bytes that are not valid Shift-JIS come out as U+FFFD; plain ASCII is unchanged.
std::string SjisToUtf8(std::string_view sjis);
/// UTF-8 to Shift-JIS. Characters without a Shift-JIS form come out as '?'.
std::string Utf8ToSjis(std::string_view utf8);
/// True for the first byte of a two-byte Shift-JIS character (0x81-0x9F and 0xE0-0xFC); the byte after it
/// may look like '\', '/', ':' or a letter and is never one.
constexpr bool IsSjisLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

}  // namespace platform

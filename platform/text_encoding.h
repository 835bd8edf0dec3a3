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

}  // namespace platform

#pragma once
// Shift-JIS-safe text helpers. Every scanner steps over the second byte of a double-byte character
// (lead bytes 0x81-0x9F and 0xE0-0xFC): that byte may look like '\', '/', ':' or a letter and is never
// examined or changed. None of them changes its argument.

#include <cstdarg>
#include <string>

namespace VuskGameSDK4th::Base::Auxiliary {

/// True for 0x81-0x9F and 0xE0-0xFC.
bool IsSJISLeadByte(unsigned char c);

/// Only ASCII letters change.
std::string StringToLower(const std::string& text);
std::string StringToUpper(const std::string& text);

/// Every '/' to '\' (a '/' is never a trail byte), and back.
std::string SlashToBackslash(const std::string& path);
std::string BackslashToSlash(const std::string& path);

/// A run of backslashes becomes one; two backslashes at the very start stay (a network path).
std::string CollapseBackslashes(const std::string& path);

/// Every CR removed.
std::string RemoveCarriageReturns(const std::string& text);

/// "%d".
std::string IntToString(int value);
/// The number at the start of the text (after blanks) as "%d" reads it; 0 when there is none. Values
/// beyond the 32-bit range saturate.
int StringToInt(const std::string& text);
/// The number at the start of the text as "%f" reads it, always with '.' as the decimal point; 0 when
/// there is none.
float StringToFloat(const std::string& text);

/// printf-style, cut at 1024 characters like the window system's formatter; one trailing LF removed.
std::string FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
/// The same with the arguments already gathered (what the debug output formats with).
std::string FormatStringV(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

}  // namespace VuskGameSDK4th::Base::Auxiliary

#include "base/auxiliary/string_functions.h"

#include <cctype>
#include <charconv>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>

#include "platform/text_encoding.h"

namespace VuskGameSDK4th::Base::Auxiliary {
namespace {

// Calls f(index) for every single-byte character and skips both bytes of a double-byte one.
template <class F>
std::string MapSingleBytes(const std::string& text, F f) {
  std::string out = text;
  for (size_t i = 0; i < out.size(); ++i) {
    if (IsSJISLeadByte(static_cast<unsigned char>(out[i]))) {
      ++i;
      continue;
    }
    out[i] = f(out[i]);
  }
  return out;
}

// The blanks that the scanf family skips before a number.
bool IsScanBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

bool IsSJISLeadByte(unsigned char c) { return platform::IsSjisLeadByte(c); }

std::string StringToLower(const std::string& text) {
  return MapSingleBytes(text, [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; });
}

std::string StringToUpper(const std::string& text) {
  return MapSingleBytes(text, [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; });
}

std::string SlashToBackslash(const std::string& path) {
  return MapSingleBytes(path, [](char c) { return c == '/' ? '\\' : c; });
}

std::string BackslashToSlash(const std::string& path) {
  return MapSingleBytes(path, [](char c) { return c == '\\' ? '/' : c; });
}

std::string CollapseBackslashes(const std::string& path) {
  std::string out;
  out.reserve(path.size());
  bool previousBackslash = false;
  for (size_t i = 0; i < path.size(); ++i) {
    char c = path[i];
    if (IsSJISLeadByte(static_cast<unsigned char>(c))) {
      out += c;
      if (i + 1 < path.size()) out += path[++i];
      previousBackslash = false;
      continue;
    }
    if (c == '\\' && previousBackslash && i >= 2) continue;
    out += c;
    previousBackslash = c == '\\';
  }
  return out;
}

std::string RemoveCarriageReturns(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c != '\r') out += c;
  return out;
}

std::string IntToString(int value) { return std::to_string(value); }

int StringToInt(const std::string& text) {
  const char* p = text.c_str();
  const char* end = p + text.size();
  while (p < end && IsScanBlank(*p)) ++p;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  if (p == end || *p < '0' || *p > '9') return 0;
  // Digits are accumulated with saturation, so an overlong number cannot overflow.
  long long value = 0;
  for (; p < end && *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 + (*p - '0');
    if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

float StringToFloat(const std::string& text) {
  // from_chars never looks at the locale, so "1.5" reads the same under any locale the process runs in.
  const char* p = text.c_str();
  const char* end = p + text.size();
  while (p < end && IsScanBlank(*p)) ++p;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  if (p < end && *p == '-') return 0.0f;  // "+-1" is not a number
  std::chars_format format = std::chars_format::general;
  if (end - p >= 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    const char* digits = p + 2;
    if (digits < end && (std::isxdigit(static_cast<unsigned char>(*digits)) ||
                         (*digits == '.' && digits + 1 < end &&
                          std::isxdigit(static_cast<unsigned char>(digits[1]))))) {
      p = digits;
      format = std::chars_format::hex;
    }
  }
  float value = 0.0f;
  auto result = std::from_chars(p, end, value, format);
  if (result.ec == std::errc::invalid_argument) return 0.0f;
  if (result.ec == std::errc::result_out_of_range) {
    // Out of the float range: infinity when too large, zero when too small, as scanf gives.
    double wide = 0.0;
    bool tiny = false;
    if (std::from_chars(p, end, wide, format).ec == std::errc{}) {
      tiny = wide < 1.0 && wide > -1.0;
    } else {
      for (const char* q = p; q + 1 < result.ptr; ++q)
        if ((*q == 'e' || *q == 'E' || *q == 'p' || *q == 'P') && q[1] == '-') tiny = true;
    }
    value = tiny ? 0.0f : std::numeric_limits<float>::infinity();
  }
  return negative ? -value : value;
}

std::string FormatString(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = FormatStringV(format, args);
  va_end(args);
  return text;
}

std::string FormatStringV(const char* format, va_list args) {
  if (!format) return {};
  char buffer[4096] = {};
  std::vsnprintf(buffer, 1024 + 1, format, args);
  size_t length = std::strlen(buffer);
  if (length > 0 && buffer[length - 1] == '\n') --length;
  return std::string(buffer, length);
}

}  // namespace VuskGameSDK4th::Base::Auxiliary

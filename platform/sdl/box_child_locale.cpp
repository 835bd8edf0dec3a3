/*
 * Turns a list of NAME=value strings into the one a message box's child starts with, changing
 * neither environ nor this process's locale. The overload without arguments copies environ and
 * passes it to the other, which works out the effective character type, tries it with the C
 * library, and returns the list as it came or with its LC_* entries rewritten.
 */
#include "platform/sdl/box_child_locale.h"

#include <langinfo.h>
#include <locale.h>

#include <cstring>

extern char** environ;

namespace platform::sdl {
namespace {

constexpr const char* kUtf8Locale = "C.UTF-8";
// The categories an LC_ALL stands for, LC_CTYPE apart.
constexpr const char* kOtherCategories[] = {"LC_COLLATE",   "LC_MESSAGES", "LC_MONETARY",   "LC_NUMERIC",
                                            "LC_TIME",      "LC_PAPER",    "LC_NAME",       "LC_ADDRESS",
                                            "LC_TELEPHONE", "LC_MEASUREMENT", "LC_IDENTIFICATION"};

// The value of `name` in the entries, "" when it is absent.
std::string ValueOf(const std::vector<std::string>& entries, const std::string& name) {
  // The '=' test keeps LANG from matching "LANGUAGE=ja". An empty value reads the same as an
  // absent entry.
  for (const std::string& e : entries)
    if (e.size() > name.size() && e.compare(0, name.size(), name) == 0 && e[name.size()] == '=')
      return e.substr(name.size() + 1);
  return "";
}

bool IsEntryOf(const std::string& entry, const char* name) {
  const size_t n = std::strlen(name);
  return entry.size() >= n + 1 && entry.compare(0, n, name) == 0 && entry[n] == '=';
}

// Whether the locale `name` exists here with a UTF-8 character type.
bool IsUtf8Locale(const char* name) {
  locale_t l = newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(0));
  if (l == static_cast<locale_t>(0)) return false;
  // The codeset name may belong to the locale object, so it is compared before freelocale.
  const bool utf8 = std::strcmp(nl_langinfo_l(CODESET, l), "UTF-8") == 0;
  freelocale(l);
  return utf8;
}

}  // namespace

std::vector<std::string> BoxChildEnvironment(const std::vector<std::string>& environment) {
  // The character type a locale taken from this environment would get, as the C library picks it.
  std::string ctype = ValueOf(environment, "LC_ALL");
  // An empty value counts as unset: "LC_ALL=" falls through to LC_CTYPE, then LANG.
  if (ctype.empty()) ctype = ValueOf(environment, "LC_CTYPE");
  if (ctype.empty()) ctype = ValueOf(environment, "LANG");
  if (IsUtf8Locale(ctype.empty() ? "C" : ctype.c_str()) || !IsUtf8Locale(kUtf8Locale)) return environment;
  const std::string all = ValueOf(environment, "LC_ALL");
  std::vector<std::string> result;
  for (const std::string& e : environment) {
    if (IsEntryOf(e, "LC_ALL") || IsEntryOf(e, "LC_CTYPE")) continue;
    bool replaced = false;
    // LC_ALL was overriding these entries, so they must not come back to life when it goes:
    // LC_ALL=C with LC_TIME=ja_JP.UTF-8 ends as LC_TIME=C. Without LC_ALL they stay.
    if (!all.empty())
      for (const char* category : kOtherCategories) replaced = replaced || IsEntryOf(e, category);
    if (!replaced) result.push_back(e);
  }
  if (!all.empty())
    for (const char* category : kOtherCategories) {
      std::string entry = category;
      entry += '=';
      entry += all;
      result.push_back(entry);
    }
  std::string ctypeEntry = "LC_CTYPE=";
  ctypeEntry += kUtf8Locale;
  result.push_back(ctypeEntry);
  return result;
}

std::vector<std::string> BoxChildEnvironment() {
  std::vector<std::string> current;
  // environ itself can be null, for instance after clearenv.
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) current.emplace_back(*e);
  return BoxChildEnvironment(current);
}

}  // namespace platform::sdl

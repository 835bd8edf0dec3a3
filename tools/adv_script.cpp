#include "tools/adv_script.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>

#include "base/auxiliary/little_endian.h"
#include "platform/text_encoding.h"

namespace advscript {

using VuskGameSDK4th::Base::Auxiliary::AppendLE32;

namespace {

constexpr char kMagic[] = "VURERAZ_ADVSCRIPT2";
constexpr uint32_t kStartId = 1;
constexpr uint32_t kLargestId = 0xFFFFFFFDu;  // 0xFFFFFFFE is the read record's end mark

void PutText(std::vector<uint8_t>& out, const std::string& text) {
  AppendLE32(out, static_cast<uint32_t>(text.size() + 1));
  out.insert(out.end(), text.begin(), text.end());
  out.push_back(0);
}

// The command names: the engine's command classes without their prefix.
const std::map<std::string, int>& Names() {
  static const std::map<std::string, int> names = [] {
    const std::pair<const char*, int> table[] = {
        {"start", 0}, {"comment", 0}, {"wait", 2}, {"showmsgwindow", 3}, {"hidemsgwindow", 4}, {"showmsg", 5},
        {"showballoon", 6}, {"hideballoon", 7}, {"hideallballoon", 8}, {"updatecg", 9}, {"loadbg", 10},
        {"loadcg", 11}, {"deletebg", 12}, {"loadsc", 13}, {"deletesc", 14}, {"loadsprite", 15},
        {"loadspriteanime", 16}, {"deletesprite", 17}, {"changespriteinfo", 18},
        {"beginchangespriteinfoanime", 19}, {"endchangespriteinfoanime", 20}, {"deletescall", 21},
        {"deletecgall", 22}, {"playbgm", 30}, {"stopbgm", 31}, {"stopallbgm", 32}, {"setbgmvolume", 33},
        {"setbgmpan", 34}, {"playse", 35}, {"stopse", 36}, {"stopallse", 37}, {"setsevolume", 38},
        {"setsepan", 39}, {"stopallsound", 40}, {"playvoice", 41}, {"stopvoice", 42}, {"stopallvoice", 43},
        {"setvoicevolume", 44}, {"setvoicepan", 45}, {"multiplaybgm", 46}, {"multiplayse", 47},
        {"multiplayvoice", 48}, {"flushcmd", 50}, {"beginnoise", 51}, {"endnoise", 52}, {"beginshake", 53},
        {"endshake", 54}, {"isplayview", 60}, {"zangeki", 71}, {"delzangeki", 72}, {"iszangekiwait", 73},
        {"beginmotionblur", 74}, {"endmotionblur", 75}, {"beginfog", 80}, {"endfog", 81}, {"beginsand", 82},
        {"endsand", 83}, {"beginrain", 84}, {"endrain", 85}, {"beginrainex", 86}, {"endrainex", 87},
        {"loadspriteaura", 88}, {"pushmessagelog", 89}, {"loadscrollx", 90}, {"loadscrolly", 91},
        {"loadsprite2", 92}, {"loadtext", 93}, {"beginnoise2", 94}, {"beginparticle1", 95},
        {"endparticle1", 96}, {"loadanime2", 97}, {"beginwave", 98}, {"endwave", 99}, {"beginmovie", 100},
        {"endmovie", 101},
    };
    std::map<std::string, int> out;
    for (const auto& [name, code] : table) out.emplace(name, code);
    return out;
  }();
  return names;
}

// Named parameters of the message and flow commands: "i<n>", "s<n>" or "b<n>" behind a readable name.
const std::map<std::string, std::string>& Aliases(int code) {
  static const std::map<int, std::map<std::string, std::string>> aliases = {
      {2, {{"ms", "i0"}, {"fixed", "i1"}, {"hold", "i2"}, {"click", "i3"}, {"rclick", "i4"}}},
      {5, {{"name", "s0"}, {"text", "s1"}, {"voice", "s2"}, {"volume", "i0"}, {"pan", "i1"}}},
      {89, {{"name", "s0"}, {"text", "s1"}, {"voice", "s2"}, {"volume", "i0"}, {"pan", "i1"}}},
      {60, {{"replay", "b0"}}},
  };
  static const std::map<std::string, std::string> none;
  auto found = aliases.find(code);
  return found != aliases.end() ? found->second : none;
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// One line's tokens: words, "key=value" pairs whose value is a number, a word or quoted parts, and "->".
class LineScanner {
 public:
  explicit LineScanner(const std::string& line) : m_line(line) {}
  void SkipBlanks() {
    while (m_pos < m_line.size() && (m_line[m_pos] == ' ' || m_line[m_pos] == '\t' || m_line[m_pos] == '\r')) ++m_pos;
    if (m_line.compare(m_pos, 2, "//") == 0) m_pos = m_line.size();
  }
  bool AtEnd() {
    SkipBlanks();
    return m_pos >= m_line.size();
  }
  bool Peek(const char* s) {
    SkipBlanks();
    return m_line.compare(m_pos, std::char_traits<char>::length(s), s) == 0;
  }
  void Take(size_t n) { m_pos += n; }
  // A run of characters up to a blank, '=', ':' or a quote.
  std::string Word() {
    SkipBlanks();
    size_t start = m_pos;
    while (m_pos < m_line.size() && !std::isspace(static_cast<unsigned char>(m_line[m_pos])) &&
           m_line[m_pos] != '=' && m_line[m_pos] != ':' && m_line[m_pos] != '"' &&
           m_line.compare(m_pos, 2, "->") != 0 && m_line.compare(m_pos, 2, "//") != 0)
      ++m_pos;
    return m_line.substr(start, m_pos - start);
  }
  // One or more quoted parts, joined with line feeds. Inside quotes "" is one quote; nothing else is special.
  std::optional<std::string> Quoted(std::string* error) {
    std::string out;
    bool first = true;
    while (Peek("\"")) {
      ++m_pos;
      std::string part;
      for (;;) {
        if (m_pos >= m_line.size()) {
          *error = "a text is not closed with '\"'";
          return std::nullopt;
        }
        if (m_line[m_pos] == '"') {
          if (m_pos + 1 < m_line.size() && m_line[m_pos + 1] == '"') {
            part += '"';
            m_pos += 2;
            continue;
          }
          ++m_pos;
          break;
        }
        part += m_line[m_pos++];
      }
      if (!first) out += '\n';
      out += part;
      first = false;
    }
    if (first) {
      *error = "a text in double quotes is expected";
      return std::nullopt;
    }
    return out;
  }

 private:
  const std::string& m_line;
  size_t m_pos = 0;
};

// A whole number of 32 bits: decimal with an optional sign, or hexadecimal after "0x".
std::optional<int64_t> Number(const std::string& word) {
  if (word.empty()) return std::nullopt;
  size_t pos = 0;
  bool negative = false;
  if (word[0] == '-' || word[0] == '+') {
    negative = word[0] == '-';
    pos = 1;
  }
  int base = 10;
  if (word.compare(pos, 2, "0x") == 0 || word.compare(pos, 2, "0X") == 0) {
    base = 16;
    pos += 2;
  }
  if (pos >= word.size()) return std::nullopt;
  int64_t value = 0;
  for (; pos < word.size(); ++pos) {
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(word[pos])));
    int digit = c >= '0' && c <= '9' ? c - '0' : (base == 16 && c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1);
    if (digit < 0) return std::nullopt;
    value = value * base + digit;
    if (value > 0xFFFFFFFFll) return std::nullopt;
  }
  return negative ? -value : value;
}

// The line number of an error "<file>:<line>: ...".
int LineOf(const std::string& error, const std::string& fileName) {
  return std::atoi(error.c_str() + fileName.size() + 1);
}

struct PendingTarget {
  size_t record;
  int slot;  // -1 the next id, else a branch
  uint32_t id;
  int line;
};

}  // namespace

int CommandCode(const std::string& name) {
  auto found = Names().find(Lower(name));
  return found != Names().end() ? found->second : -1;
}

std::vector<std::pair<std::string, int>> CommandNames() {
  return std::vector<std::pair<std::string, int>>(Names().begin(), Names().end());
}

std::vector<uint8_t> WriteScript(const std::vector<Record>& records) {
  std::vector<uint8_t> out(kMagic, kMagic + sizeof(kMagic));
  AppendLE32(out, static_cast<uint32_t>(records.size()));
  for (const Record& r : records) {
    AppendLE32(out, r.id);
    AppendLE32(out, r.extra[0]);
    AppendLE32(out, r.extra[1]);
    AppendLE32(out, static_cast<uint32_t>(r.code));
    for (int32_t a : r.args) AppendLE32(out, static_cast<uint32_t>(a));
    AppendLE32(out, r.next);
    for (uint32_t b : r.branch) AppendLE32(out, b);
    PutText(out, r.text);
    for (const std::string& s : r.strings) PutText(out, s);
  }
  return out;
}

bool Compile(const std::string& text, const std::string& fileName, std::vector<Record>* records, std::string* error) {
  records->clear();
  std::vector<int> lines;  // the text line of each record
  std::vector<bool> explicitNext;
  std::vector<PendingTarget> targets;
  std::map<uint32_t, int> idLines;
  uint32_t largest = kStartId;
  int lineNumber = 0;
  // Every error of the file is reported, one line each; a line with an error adds no command.
  std::vector<std::string> errors;
  auto fail = [&](const std::string& what) {
    errors.push_back(fileName + ":" + std::to_string(lineNumber) + ": " + what);
    return false;
  };

  auto CompileLine = [&](LineScanner& scan) -> bool {
    Record record;
    std::string word = scan.Word();
    std::optional<uint32_t> id;
    if (scan.Peek(":")) {
      scan.Take(1);
      auto number = Number(word);
      // A command stored with id 0 could never be followed to: the engine numbers it only when it loads
      // the script, so no line can name it as its next command.
      if (number && *number == 0)
        return fail("0 is not a command id: a command needs an id from 1 (a line without one gets the next)");
      if (!number || *number < 0 || *number > kLargestId)
        return fail("'" + word + "' is not a command id (1 to 4294967293)");
      id = static_cast<uint32_t>(*number);
      word = scan.Word();
    }
    // The id is taken before anything else of the line is read, so that an error further on does not
    // also make every line that goes to this command an error.
    record.id = id ? *id : largest + 1;
    if (!id && record.id > kLargestId) return fail("no command id is left after " + std::to_string(largest));
    {
      auto [previous, added] = idLines.emplace(record.id, lineNumber);
      if (!added)
        return fail("command id " + std::to_string(record.id) + " is already used on line " +
                    std::to_string(previous->second));
      largest = std::max(largest, record.id);
    }
    if (word.empty()) return fail("a command name is expected");
    int code = CommandCode(word);
    if (code < 0) {
      auto number = Number(word);
      if (!number || *number < INT32_MIN || *number > INT32_MAX) return fail("unknown command '" + word + "'");
      code = static_cast<int>(*number);
    }
    record.code = code;
    std::vector<PendingTarget> lineTargets;

    bool hasNext = false;
    std::set<std::string> seen;
    while (!scan.AtEnd()) {
      if (scan.Peek("->")) {
        scan.Take(2);
        const std::string target = scan.Word();
        if (hasNext) return fail("the next command is given twice");
        hasNext = true;
        if (Lower(target) == "end") continue;
        auto number = Number(target);
        if (!number || *number <= 0 || *number > kLargestId)
          return fail("'" + target + "' is not a command id or 'end'");
        lineTargets.push_back({records->size(), -1, static_cast<uint32_t>(*number), lineNumber});
        continue;
      }
      std::string key = Lower(scan.Word());
      if (key.empty() || !scan.Peek("=")) return fail("'key=value' or '-> target' is expected");
      scan.Take(1);
      const auto& aliases = Aliases(code);
      std::string field = aliases.count(key) ? aliases.at(key) : key;
      if (!seen.insert(field).second) return fail("'" + key + "' is given twice");

      auto index = [&](size_t prefix, int limit) -> int {
        auto n = Number(field.substr(prefix));
        return n && *n >= 0 && *n < limit && field.substr(prefix).find_first_not_of("0123456789") == std::string::npos
                   ? static_cast<int>(*n)
                   : -1;
      };
      if (field[0] == 's' || field == "note") {
        std::string quoteError;
        auto value = scan.Quoted(&quoteError);
        if (!value) return fail(quoteError);
        // The engine's text is Shift-JIS; a character without a Shift-JIS form cannot be stored.
        std::string sjis = platform::Utf8ToSjis(*value);
        if (platform::SjisToUtf8(sjis) != *value) return fail("'" + key + "' holds a character without a Shift-JIS form");
        if (field == "note") {
          record.text = sjis;
        } else {
          const int n = index(1, 32);
          if (n < 0) return fail("unknown parameter '" + key + "'");
          record.strings[static_cast<size_t>(n)] = sjis;
        }
        continue;
      }
      const std::string valueWord = scan.Word();
      if (field[0] == 'b') {
        const int n = index(1, 16);
        if (n < 0) return fail("unknown parameter '" + key + "'");
        if (Lower(valueWord) == "end") continue;
        auto number = Number(valueWord);
        if (!number || *number <= 0 || *number > kLargestId)
          return fail("'" + valueWord + "' is not a command id or 'end'");
        lineTargets.push_back({records->size(), n, static_cast<uint32_t>(*number), lineNumber});
        continue;
      }
      auto number = Number(valueWord);
      if (field[0] == 'i') {
        const int n = index(1, 32);
        if (n < 0) return fail("unknown parameter '" + key + "'");
        if (!number || *number < INT32_MIN || *number > 0xFFFFFFFFll)
          return fail("'" + valueWord + "' is not a 32-bit number");
        record.args[static_cast<size_t>(n)] = static_cast<int32_t>(static_cast<uint32_t>(*number & 0xFFFFFFFF));
        continue;
      }
      if (field == "x1" || field == "x2") {
        if (!number || *number < 0 || *number > 0xFFFFFFFFll) return fail("'" + valueWord + "' is not a 32-bit number");
        record.extra[field == "x1" ? 0 : 1] = static_cast<uint32_t>(*number);
        continue;
      }
      return fail("unknown parameter '" + key + "'");
    }
    records->push_back(record);
    lines.push_back(lineNumber);
    explicitNext.push_back(hasNext);
    targets.insert(targets.end(), lineTargets.begin(), lineTargets.end());
    return true;
  };

  // Editors may put a byte-order mark in front of UTF-8; it is not part of the first command.
  size_t start = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    ++lineNumber;
    LineScanner scan(line);
    if (scan.AtEnd()) {
      if (end == text.size()) break;
      continue;
    }
    CompileLine(scan);
    if (end == text.size()) break;
  }

  // Without a first command of id 1 the script gets one: every script starts at id 1, whose record never
  // runs.
  if (idLines.count(kStartId) == 0) {
    Record entry;
    entry.id = kStartId;
    entry.next = records->empty() ? 0 : (*records)[0].id;
    records->insert(records->begin(), entry);
    lines.insert(lines.begin(), 0);
    explicitNext.insert(explicitNext.begin(), true);
    for (PendingTarget& t : targets) ++t.record;
  }
  // A command goes on with the command written after it unless it says otherwise.
  for (size_t i = 0; i < records->size(); ++i)
    if (!explicitNext[i]) (*records)[i].next = i + 1 < records->size() ? (*records)[i + 1].id : 0;
  for (const PendingTarget& t : targets) {
    if (idLines.count(t.id) == 0) {
      lineNumber = t.line;
      fail("no command has the id " + std::to_string(t.id));
      continue;
    }
    Record& r = (*records)[t.record];
    if (t.slot < 0) r.next = t.id;
    else r.branch[static_cast<size_t>(t.slot)] = t.id;
  }
  if (errors.empty()) return true;
  // In the order of the lines (a missing target is found only after the whole file is read).
  std::stable_sort(errors.begin(), errors.end(), [&](const std::string& a, const std::string& b) {
    return LineOf(a, fileName) < LineOf(b, fileName);
  });
  error->clear();
  for (const std::string& e : errors) *error += (error->empty() ? "" : "\n") + e;
  records->clear();
  return false;
}

}  // namespace advscript

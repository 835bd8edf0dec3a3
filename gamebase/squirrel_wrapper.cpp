#include "gamebase/squirrel_wrapper.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstring>

#include "base/auxiliary/debug_print.h"
#include "base/auxiliary/path_functions.h"
#include "base/auxiliary/string_functions.h"
#include "base/file/file.h"
#include "base/file/file_impl.h"
#include "platform/win_time.h"
#include "squirrel/sqstdaux.h"
#include "squirrel/vm.h"

namespace VuskGameSDK4th::GameBase {

using Base::Auxiliary::CollapseBackslashes;
using Base::Auxiliary::DebugPrint;
using Base::Auxiliary::GetFullPath;
using Base::Auxiliary::IsAbsolutePath;
using Base::Auxiliary::IsSJISLeadByte;

namespace {

bool IsLead(char c) { return IsSJISLeadByte(static_cast<unsigned char>(c)); }

// Whether a full path lies inside the folder (also a full path).
bool IsInside(const std::string& fullPath, const std::string& folder) {
  if (folder.empty() || fullPath.size() <= folder.size()) return false;
  if (fullPath.compare(0, folder.size(), folder) != 0) return false;
  return folder.back() == '\\' || fullPath[folder.size()] == '\\';
}

// The full form of a path with every "." and ".." segment resolved (the file layer's full form keeps them in
// a path that is already absolute). Separators are found Shift-JIS-safely: a trail byte may be a backslash.
std::string NormalFullPath(const std::string& path) {
  const std::string full = Base::Auxiliary::SlashToBackslash(GetFullPath(path));
  size_t start = 0;
  std::string prefix;
  if (full.compare(0, 2, "\\\\") == 0) {
    prefix = "\\\\";
    start = 2;
  } else if (!full.empty() && full[0] == '\\') {
    prefix = "\\";
    start = 1;
  }
  std::vector<std::string> parts;
  std::string part;
  auto flush = [&] {
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    part.clear();
  };
  for (size_t i = start; i < full.size(); ++i) {
    const char c = full[i];
    if (IsLead(c) && i + 1 < full.size()) {
      part.push_back(c);
      part.push_back(full[++i]);
    } else if (c == '\\') {
      flush();
    } else {
      part.push_back(c);
    }
  }
  flush();
  std::string out = prefix;
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k > 0) out.push_back('\\');
    out += parts[k];
  }
  return out;
}

// Backward jumps and calls between two looks at the clock: cheap enough to leave a tight loop unslowed,
// frequent enough to stop it within a fraction of a millisecond of its deadline.
constexpr SQInteger kStepsBetweenClockChecks = 1 << 16;
std::atomic<uint32_t> g_RunTimeLimitMs{5000};
std::atomic<int64_t> g_MemoryHeadroom{0};


}  // namespace

// ---- free functions ------------------------------------------------------------------------------------

void SquirrelPrint(HSQUIRRELVM, const SQChar* format, ...) {
  if (format == nullptr || !Base::Auxiliary::IsDebugWindowEnabled()) return;
  va_list args;
  va_start(args, format);
  const std::string text = Base::Auxiliary::FormatStringV(format, args);
  va_end(args);
  Base::Auxiliary::DebugOutput(text.c_str());
}

SQInteger CallSqFuncObj(HSQUIRRELVM v) {
  const SQInteger top = sq_gettop(v);
  if (sq_gettype(v, top) != OT_USERPOINTER) return sq_throwerror(v, "invalid this pointer");
  SQUserPointer p = nullptr;
  if (SQ_FAILED(sq_getuserpointer(v, top, &p)) || p == nullptr) return sq_throwerror(v, "invalid get this pointer");
  return static_cast<ISqFuncObj*>(p)->Call();
}

// ---- machine -------------------------------------------------------------------------------------------

bool CSquirrel::Open(int stackSize) {
  Close();
  m_pVM = sq_open(stackSize);
  if (m_pVM == nullptr) return false;
  if (const int64_t headroom = g_MemoryHeadroom.load(); headroom > 0)
    m_pVM->heap.memoryLimit = sq::ScriptBytes() + headroom;
  // The error reports are the engine's own: they always reach the debug output, with their places in
  // the script files, whatever the debug window's state.
  sq_setforeignptr(m_pVM, this);
  sq_setcompilererrorhandler(m_pVM, &CSquirrel::_OnCompileError);
  sq_newclosure(m_pVM, &CSquirrel::_OnRuntimeError, 0);
  sq_setnativeclosurename(m_pVM, -1, "errorhandler");
  sq_seterrorhandler(m_pVM);
  sq_setprintfunc(m_pVM, SquirrelPrint);
  m_BaseTop = -1;
  return true;
}

void CSquirrel::Close() {
  if (m_pVM != nullptr) {
    sq_close(m_pVM);
    m_pVM = nullptr;
  }
  // The functors go with the machine whose closures point at them.
  for (ISqFuncObj* f : m_Functors) delete f;
  m_Functors.clear();
  m_LineMaps.clear();
  m_BaseTop = -1;
  m_RunDepth = 0;
}

void CSquirrel::_Bind(const char* name, ISqFuncObj* functor) {
  sq_pushroottable(m_pVM);
  sq_pushstring(m_pVM, name, -1);
  sq_pushuserpointer(m_pVM, functor);
  sq_newclosure(m_pVM, CallSqFuncObj, 1);
  sq_newslot(m_pVM, -3, SQFalse);
  sq_pop(m_pVM, 1);
}

void CSquirrel::_Settle() {
  // What a finished call left on the stack (its closure, the root table of a failed lookup, a woken run's
  // return value) goes, so a scene that runs for hours does not grow the stack. A suspended run keeps its
  // values until it ends.
  if (m_pVM == nullptr || m_BaseTop < 0 || sq_getvmstate(m_pVM) != SQ_VMSTATE_IDLE) return;
  if (sq_gettop(m_pVM) > m_BaseTop) sq_settop(m_pVM, m_BaseTop);
  m_BaseTop = -1;
}

// ---- runaway guard -------------------------------------------------------------------------------------

void CSquirrel::SetRunTimeLimit(uint32_t milliseconds) { g_RunTimeLimitMs = milliseconds; }

void CSquirrel::SetMemoryHeadroom(int64_t bytes) { g_MemoryHeadroom = bytes > 0 ? bytes : 0; }

void CSquirrel::_ReleaseIfStoppedForMemory(SQRESULT result) {
  if (SQ_SUCCEEDED(result) || m_pVM == nullptr || m_RunDepth > 0 || sq_getvmstate(m_pVM) != SQ_VMSTATE_IDLE)
    return;
  // Only the bound itself closes the machine: a script that throws an error of the same text keeps it.
  if (!sq_islasterrormemorybound(m_pVM)) return;
  // Nothing calls into the machine again once the bound stopped it: what its globals hold would stay until
  // the scene ends, which a stopped scene may never do.
  const std::string why = "スクリプトがメモリの上限に達したので止めました";
  const std::string line = "CSquirrel " + why + "。その持っていたものを解放しました";
  Base::Auxiliary::DebugOutput(line.c_str());
  _Fail({ScriptFailure::kStopped, why, {}, line});
  Close();
  sq::ReturnFreeMemoryToSystem();
}

void CSquirrel::_BeginRun() {
  if (m_RunDepth++ > 0) return;
  // The real clock, not the game's (which tests drive by hand): the limit is about a process that answers.
  m_RunDeadline = platform::MonotonicMs() + g_RunTimeLimitMs.load();
  sq_setrunawayguard(m_pVM, kStepsBetweenClockChecks, &CSquirrel::_RunawayHook, this);
}

void CSquirrel::_EndRun() {
  if (m_RunDepth > 0 && --m_RunDepth > 0) return;
  if (m_pVM != nullptr) sq_setrunawayguard(m_pVM, 0, nullptr, nullptr);
}

SQBool CSquirrel::_RunawayHook(HSQUIRRELVM v, SQUserPointer self) {
  auto* squirrel = static_cast<CSquirrel*>(self);
  if (platform::MonotonicMs() < squirrel->m_RunDeadline) return SQTrue;
  // The innermost frame of script code is where the run is stuck.
  SQStackInfos where{"?", "?", -1, 0};
  SQStackInfos si;
  for (SQInteger level = 0; SQ_SUCCEEDED(sq_stackinfos(v, level, &si)); ++level) {
    if (si.line >= 0) {
      where = si;
      break;
    }
  }
  const ScriptPlace place = squirrel->_LocatePlace(where.source != nullptr ? where.source : "?",
                                                   static_cast<int>(where.line), 0, true);
  squirrel->_Report("CSquirrel ",
                    {ScriptFailure::kStopped,
                     "スクリプトが" + std::to_string((g_RunTimeLimitMs.load() + 999) / 1000) +
                         "秒たっても戻らないので止めました (" +
                         std::string(where.funcname != nullptr ? where.funcname : "?") + "() " + place.ToString() + ")",
                     place,
                     {}});
  return SQFalse;
}

bool CSquirrel::RunScript(const char* path) {
  m_LastFailure = {};
  if (m_pVM == nullptr || path == nullptr) return false;
  // A new script's errors are its own: one it shares with the script before is reported again.
  m_RuntimeErrors.Flush();
  m_Buffer.clear();
  m_Included.clear();
  m_Building = LineMap();
  const bool preprocessed = _Preprocess(path);
  m_Included.clear();
  if (!preprocessed) {
    m_Buffer.clear();
    return false;
  }
  // The map of the text is kept under the name the compiler is given, for the reports of its errors
  // (a compile error while compiling, a runtime error whenever the script runs).
  LineMap& map = m_LineMaps[path];
  map = std::move(m_Building);
  map.text.assign(m_Buffer.begin(), m_Buffer.end());
  map.lineStarts.assign(1, 0);
  for (size_t k = 0; k < map.text.size(); ++k)
    if (map.text[k] == '\n') map.lineStarts.push_back(k + 1);
  const bool idle = sq_getvmstate(m_pVM) == SQ_VMSTATE_IDLE;
  const SQInteger top = sq_gettop(m_pVM);
  const SQRESULT compiled =
      sq_compilebuffer(m_pVM, m_Buffer.data(), static_cast<SQInteger>(m_Buffer.size()), path, SQTrue);
  m_Buffer.clear();
  if (SQ_FAILED(compiled)) return false;
  if (idle) m_BaseTop = top;
  sq_pushroottable(m_pVM);
  _BeginRun();
  const SQRESULT result = sq_call(m_pVM, 1, SQFalse, SQTrue);
  _EndRun();
  _Settle();
  // A top level stopped by the bound closes the machine as a stopped call does: no entry function is called
  // on what is left of it.
  _ReleaseIfStoppedForMemory(result);
  return true;
}

bool CSquirrel::CallFunction(const char* name) {
  m_LastFailure = {};
  if (m_pVM == nullptr) return false;
  if (name == nullptr) return true;
  const bool idle = sq_getvmstate(m_pVM) == SQ_VMSTATE_IDLE;
  const SQInteger top = sq_gettop(m_pVM);
  if (idle) m_BaseTop = top;
  sq_pushroottable(m_pVM);
  sq_pushstring(m_pVM, name, -1);
  if (SQ_SUCCEEDED(sq_get(m_pVM, -2))) {
    sq_pushroottable(m_pVM);
    _BeginRun();
    const SQRESULT result = sq_call(m_pVM, 1, SQFalse, SQTrue);
    _EndRun();
    _Settle();
    _ReleaseIfStoppedForMemory(result);
    return true;
  }
  _Settle();
  return true;
}

bool CSquirrel::HasRootValue(const char* name) {
  if (m_pVM == nullptr || name == nullptr) return false;
  const SQInteger top = sq_gettop(m_pVM);
  sq_pushroottable(m_pVM);
  sq_pushstring(m_pVM, name, -1);
  const bool found = SQ_SUCCEEDED(sq_get(m_pVM, -2));
  sq_settop(m_pVM, top);
  return found;
}

// ---- error reports -------------------------------------------------------------------------------------

void CSquirrel::_Report(const char* who, ScriptFailure failure) {
  // Whole, whatever its length: the formatted debug print would cut a long message (a script's path, a
  // compiler's words quoting the script).
  failure.logged = who + failure.message;
  Base::Auxiliary::DebugOutput(failure.logged.c_str());
  _Fail(std::move(failure));
}

std::string ScriptPlace::ToString() const {
  if (lastLine > line) return file + " lines " + std::to_string(line) + "-" + std::to_string(lastLine);
  return file + " line " + std::to_string(line) + (column > 0 ? " column " + std::to_string(column) : "");
}

std::string CSquirrel::DescribePlace(const std::string& source, int line, int column) const {
  return _LocatePlace(source, line, column, true).ToString();
}

std::string CSquirrel::DescribeStatementPlace(const std::string& source, int line, int column) const {
  return _LocatePlace(source, line, column, false).ToString();
}

ScriptPlace CSquirrel::_LocatePlace(const std::string& source, int line, int column, bool withColumn) const {
  const ScriptPlace unknown{source, line, line, 0};
  auto found = m_LineMaps.find(source);
  if (found == m_LineMaps.end() || line < 1) return unknown;
  const LineMap& map = found->second;
  if (static_cast<size_t>(line) > map.lineStarts.size() || map.stretches.empty()) return unknown;
  const size_t start = map.lineStarts[static_cast<size_t>(line) - 1];
  const size_t end = static_cast<size_t>(line) < map.lineStarts.size() ? map.lineStarts[static_cast<size_t>(line)]
                                                                     : map.text.size();
  // The stretch holding an output offset.
  auto stretchAt = [&map](size_t offset) {
    size_t k = 0;
    while (k + 1 < map.stretches.size() && map.stretches[k + 1].out <= offset) ++k;
    return k;
  };
  if (column > 0) {
    const size_t offset = std::min(start + static_cast<size_t>(column) - 1, end > start ? end - 1 : start);
    const Stretch& s = map.stretches[stretchAt(offset)];
    return {map.files[static_cast<size_t>(s.file)], s.line, s.line,
            withColumn ? s.column + static_cast<int>(offset - s.out) : 0};
  }
  // Without a column: the lines of the files whose code (not blanks) is on this line of the text.
  int file = -1, first = 0, last = 0;
  for (size_t offset = start; offset < end; ++offset) {
    const char c = map.text[offset];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    const Stretch& s = map.stretches[stretchAt(offset)];
    if (file < 0) {
      file = s.file;
      first = last = s.line;
    } else if (s.file == file) {
      last = std::max(last, s.line);
    }
  }
  if (file < 0) {
    const Stretch& s = map.stretches[stretchAt(start)];
    file = s.file;
    first = last = s.line;
  }
  return {map.files[static_cast<size_t>(file)], first, last, 0};
}

void CSquirrel::_OnCompileError(HSQUIRRELVM v, const SQChar* desc, const SQChar* source, SQInteger line,
                                SQInteger column) {
  auto* self = static_cast<CSquirrel*>(sq_getforeignptr(v));
  const std::string src = source != nullptr ? source : "?";
  const ScriptPlace place = self != nullptr
                                ? self->_LocatePlace(src, static_cast<int>(line), static_cast<int>(column), true)
                                : ScriptPlace{src, static_cast<int>(line), static_cast<int>(line), 0};
  const std::string message = desc != nullptr ? desc : "";
  const std::string error = "Script compile error: " + message + " (" + place.ToString() + ")";
  // Whole, as every failure is logged.
  Base::Auxiliary::DebugOutput(error.c_str());
  if (self != nullptr) self->_Fail({ScriptFailure::kCompile, message, place, error});
}


SQInteger CSquirrel::_OnRuntimeError(HSQUIRRELVM v) {
  auto* self = static_cast<CSquirrel*>(sq_getforeignptr(v));
  std::string message = "unknown";
  if (sq_gettop(v) >= 2) {
    if (sq_gettype(v, 2) == OT_STRING) {
      const SQChar* text = nullptr;
      sq_getstring(v, 2, &text);
      message = text != nullptr ? text : "";
    } else {
      message = sqstd_describevalue(v, 2);
    }
  }
  auto locate = [self](const SQStackInfos& si) {
    const std::string source = si.source != nullptr ? si.source : "?";
    return self != nullptr ? self->_LocatePlace(source, static_cast<int>(si.line), static_cast<int>(si.column), false)
                           : ScriptPlace{source, static_cast<int>(si.line), static_cast<int>(si.line), 0};
  };
  auto place = [&locate](const SQStackInfos& si) { return locate(si).ToString(); };
  // Level 0 is this handler; the failing code starts at level 1. The place is the innermost script frame.
  SQStackInfos si;
  ScriptPlace at;
  for (SQInteger level = 1; SQ_SUCCEEDED(sq_stackinfos(v, level, &si)); ++level)
    if (si.line >= 0) {
      at = locate(si);
      break;
    }
  // A script that fails at every call (a frame function, say) is reported once, with its stack; the same
  // error again is only counted.
  const std::string error =
      "Script runtime error: " + message + (at.file.empty() ? std::string() : " (" + at.ToString() + ")");
  if (self != nullptr) self->_Fail({ScriptFailure::kRuntime, message, at, error});
  if (self != nullptr) {
    if (!self->m_RuntimeErrors.Output(error)) return 0;
  } else {
    Base::Auxiliary::DebugOutput(error.c_str());
  }
  // A runaway recursion has thousands of frames; the innermost ones tell what went wrong.
  constexpr SQInteger kMaxLevels = 30;
  DebugPrint("Call stack:");
  for (SQInteger level = 1; SQ_SUCCEEDED(sq_stackinfos(v, level, &si)); ++level) {
    if (level > kMaxLevels) {
      DebugPrint("  ...");
      break;
    }
    const std::string name = si.funcname != nullptr ? si.funcname : "?";
    DebugPrint("  %s() %s", name.c_str(), si.line >= 0 ? place(si).c_str() : "(native)");
  }
  // The locals are for whoever debugs the script with the debug window on.
  if (Base::Auxiliary::IsDebugWindowEnabled()) {
    DebugPrint("Locals:");
    for (SQInteger level = 1; level <= kMaxLevels && SQ_SUCCEEDED(sq_stackinfos(v, level, &si)); ++level) {
      for (SQUnsignedInteger n = 0;; ++n) {
        const SQChar* local = sq_getlocal(v, static_cast<SQUnsignedInteger>(level), n);
        if (local == nullptr) break;
        const std::string name = si.funcname != nullptr ? si.funcname : "?";
        DebugPrint("  [%s] %s = %s", name.c_str(), local, sqstd_describevalue(v, -1).c_str());
        sq_pop(v, 1);
      }
    }
  }
  return 0;
}

// ---- preprocessor --------------------------------------------------------------------------------------

bool CSquirrel::_Include(const std::string& includer, const std::string& name) {
  // Scripts are data: an include may only reach files of the game folder, never an absolute path (a
  // network share or anything else on the machine) nor a path that climbs out of the folder.
  if (IsAbsolutePath(name)) {
    _ReportLoad("絶対パスのインクルードは拒否しました: " + name + " (" + includer + ")");
    return false;
  }
  std::string folder, file;
  Base::Auxiliary::SplitDirectory(GetFullPath(includer), folder, file);
  const std::string composed = CollapseBackslashes(folder + "\\" + name);
  const std::string gameFolder = NormalFullPath(".");
  if (!IsInside(NormalFullPath(composed), gameFolder)) {
    _ReportLoad("ゲームフォルダの外のインクルードは拒否しました: " + name + " (" + includer + ")");
    return false;
  }
  return _Preprocess(composed);
}

bool CSquirrel::_Preprocess(const std::string& path) {
  const std::string full = NormalFullPath(path);
  for (const std::string& seen : m_Included)
    if (seen == full) return true;
  m_Included.push_back(full);

  Base::File::CFile file;
  if (file.Load(path.c_str()) != 1) {
    // A loose file is read before a pack; without one, the pack of its folder was asked.
    std::string pack, inner;
    if (Base::File::FindArchivePak(path.c_str(), &pack, &inner))
      _ReportLoad("ファイルが開けません: " + path + " (パック " + Base::Auxiliary::PathForPeople(pack) +
                  " の中にないか、パックが壊れています)");
    else
      _ReportLoad("ファイルが見つかりません: " + path);
    return false;
  }
  const uint32_t size = file.GetSize();
  if (size == 0xFFFFFFFFu) {
    _ReportLoad("ファイルが大きすぎます: " + path);
    return false;
  }
  if (size == 0) return true;
  std::vector<char> text(size);
  const uint32_t got = file.Read(text.data(), 1, size);
  file.Close();
  text.resize(got);

  const size_t n = text.size();
  std::vector<char>& out = m_Buffer;
  // The line map: where in this file each copied byte came from. The file's line and the offset at which
  // that line begins follow the scan; a copied byte that does not follow the last copied one of this file,
  // or that begins a new line of it, starts a new stretch.
  const int fileIndex = static_cast<int>(m_Building.files.size());
  m_Building.files.push_back(path);
  int line = 1;
  size_t lineStart = 0;
  size_t nextCopied = SIZE_MAX;
  auto copy = [&](size_t at) {
    if (at != nextCopied || m_Building.stretches.empty() || m_Building.stretches.back().file != fileIndex ||
        m_Building.stretches.back().line != line)
      m_Building.stretches.push_back({out.size(), fileIndex, line, static_cast<int>(at - lineStart) + 1});
    out.push_back(text[at]);
    nextCopied = at + 1;
  };
  // Moves the scan to `to`, counting the lines it passes.
  size_t i = 0;
  auto advance = [&](size_t to) {
    for (; i < to; ++i)
      if (text[i] == '\n') {
        ++line;
        lineStart = i + 1;
      }
  };
  while (i < n) {
    const char c = text[i];
    const char c1 = i + 1 < n ? text[i + 1] : '\0';
    if (IsLead(c)) {
      // The trail byte is never looked at; a lead byte at the very end stands alone.
      copy(i);
      if (i + 1 < n) copy(i + 1);
      advance(std::min(i + 2, n));
    } else if (c == '/' && c1 == '/') {
      // The line comment takes its line feed with it.
      size_t j = i + 2;
      while (j < n && text[j] != '\n') j += IsLead(text[j]) ? 2 : 1;
      advance(j < n ? j + 1 : n);
    } else if (c == '/' && c1 == '*') {
      // The search for the end starts at the star, so "/*/" is a whole comment.
      size_t j = i + 1;
      while (j < n && !(text[j] == '*' && j + 1 < n && text[j + 1] == '/')) j += IsLead(text[j]) ? 2 : 1;
      advance(j < n ? j + 2 : n);
    } else if (c == '#') {
      static const char kWord[] = "include";
      const size_t word = sizeof(kWord) - 1;
      if (!(i + 1 + word < n && std::memcmp(&text[i + 1], kWord, word) == 0)) {
        advance(i + 1);  // any other '#' is dropped alone
        continue;
      }
      size_t j = i + 1 + word;
      while (j < n && text[j] != '"' && text[j] != '<') j += IsLead(text[j]) ? 2 : 1;
      if (j < n) ++j;
      std::string name;
      while (j < n && text[j] != '"' && text[j] != '>') {
        name.push_back(text[j]);
        if (IsLead(text[j]) && j + 1 < n) name.push_back(text[j + 1]), ++j;
        ++j;
      }
      // The directive goes through its closing quote and the byte after it (the line's end, as a rule).
      advance(std::min(j + 2, n));
      if (name.empty()) {
        _ReportLoad("インクルードするファイル名がありません: " + path);
        return false;
      }
      if (!_Include(path, name)) return false;
    } else {
      copy(i);
      advance(i + 1);
    }
  }
  return true;
}

// ---- native-call access --------------------------------------------------------------------------------

bool CSquirrel::GetBool(int n) {
  if (m_pVM == nullptr || n < 0 || n + 2 > sq_gettop(m_pVM) || sq_gettype(m_pVM, n + 2) != OT_BOOL) return false;
  SQBool b = SQFalse;
  sq_getbool(m_pVM, n + 2, &b);
  return b != SQFalse;
}

int CSquirrel::GetInt(int n) {
  if (m_pVM == nullptr || n < 0 || n + 2 > sq_gettop(m_pVM) || sq_gettype(m_pVM, n + 2) != OT_INTEGER) return 0;
  SQInteger i = 0;
  sq_getinteger(m_pVM, n + 2, &i);
  return i;
}

float CSquirrel::GetFloat(int n) {
  if (m_pVM == nullptr || n < 0 || n + 2 > sq_gettop(m_pVM) || sq_gettype(m_pVM, n + 2) != OT_FLOAT) return 0.0f;
  SQFloat f = 0.0f;
  sq_getfloat(m_pVM, n + 2, &f);
  return f;
}

std::string CSquirrel::GetString(int n) {
  if (m_pVM == nullptr || n < 0 || n + 2 > sq_gettop(m_pVM) || sq_gettype(m_pVM, n + 2) != OT_STRING) return "";
  const SQChar* s = nullptr;
  if (SQ_FAILED(sq_getstring(m_pVM, n + 2, &s)) || s == nullptr) return "";
  // The length of the string value, so that a zero byte inside it does not cut it.
  return std::string(s, static_cast<size_t>(std::max<SQInteger>(sq_getsize(m_pVM, n + 2), 0)));
}

void CSquirrel::PushBool(bool b) {
  if (m_pVM) sq_pushbool(m_pVM, b ? SQTrue : SQFalse);
}
void CSquirrel::PushInt(int i) {
  if (m_pVM) sq_pushinteger(m_pVM, i);
}
void CSquirrel::PushFloat(float f) {
  if (m_pVM) sq_pushfloat(m_pVM, f);
}
void CSquirrel::PushString(const char* text) {
  if (m_pVM) sq_pushstring(m_pVM, text ? text : "", -1);
}

// ---- coroutine -----------------------------------------------------------------------------------------

bool CSquirrel::IsSuspended() { return m_pVM != nullptr && sq_getvmstate(m_pVM) == SQ_VMSTATE_SUSPENDED; }

int CSquirrel::Suspend() {
  if (m_pVM == nullptr) return -1;
  if (IsSuspended()) return 0;
  return sq_suspendvm(m_pVM);
}

int CSquirrel::WakeUp() {
  if (m_pVM == nullptr) return -1;
  if (!IsSuspended()) return 0;
  m_LastFailure = {};
  _BeginRun();
  const int result = sq_wakeupvm(m_pVM, SQTrue, SQTrue, SQTrue);
  _EndRun();
  _Settle();
  _ReleaseIfStoppedForMemory(result);
  return result;
}

}  // namespace VuskGameSDK4th::GameBase

#pragma once
// One virtual machine of the scene-script language. It loads a script through a small preprocessor of its
// own (comments removed, "#include" files inserted once a run), compiles and runs it, calls global
// functions by name, gives bound native functions typed access to their arguments and a way to hand back a
// value, and lets a script run as a coroutine that gives up control with a suspend and is woken once a
// frame. Native functions reach the script through ISqFuncObj functors and one trampoline, CallSqFuncObj,
// which finds its functor as the closure's only free variable.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/auxiliary/debug_print.h"
#include "squirrel/squirrel.h"

namespace VuskGameSDK4th::GameBase {

class CSquirrel;

/// One bound native function: Call returns what the native hands back to the machine, the number of
/// values it pushed (0 or 1) or the result of CSquirrel::Suspend.
class ISqFuncObj {
 public:
  virtual int Call() = 0;
  virtual ~ISqFuncObj() = default;
};

template <class T>
class CSqMemberFuncObj : public ISqFuncObj {
 public:
  using Member = int (T::*)(CSquirrel*);
  CSqMemberFuncObj(Member member, T* object, CSquirrel* squirrel)
      : m_Member(member), m_pObject(object), m_pSquirrel(squirrel) {}
  int Call() override { return (m_pObject->*m_Member)(m_pSquirrel); }

 private:
  Member m_Member;
  T* m_pObject;
  CSquirrel* m_pSquirrel;
};

/// The native closure behind every bound function.
SQInteger CallSqFuncObj(HSQUIRRELVM v);
/// The machine's print function (a script's own print): formats as the debug output does and writes only
/// while the debug window is on. Error reports do not go through it: a runtime error (with its place and
/// call stack) and a compile error (with its place) always reach the debug output, and so the run log.
void SquirrelPrint(HSQUIRRELVM v, const SQChar* format, ...) __attribute__((format(printf, 2, 3)));

/// A place in the script files: the file and its line, a range of lines where the machine's one line was
/// joined from several lines of the file (lastLine above line), and the column, 0 when not known. An empty
/// file: no place.
struct ScriptPlace {
  std::string file;
  int line = 0;
  int lastLine = 0;
  int column = 0;
  /// As the run log writes it: "main.nut line 4 column 7", "main.nut lines 4-5".
  std::string ToString() const;
};

/// What stopped a call from the host into the machine, kept as data for whoever tells it (the log has its own
/// line, `logged`). For a compile or runtime error `message` is the machine's own description or the value
/// the script threw, and `place` where it happened; for the other kinds `message` is the whole reason in the
/// player's words (Shift-JIS), and `place` is set where there is one.
struct ScriptFailure {
  enum Kind {
    kNone,
    kLoad,     // a file or an include that was not read or was refused
    kCompile,  // a compile error
    kRuntime,  // an error the script ran into and did not catch
    kStopped,  // the host stopped the run: it did not return in time, or it reached the memory bound
  };
  Kind kind = kNone;
  std::string message;
  ScriptPlace place;
  std::string logged;
  bool empty() const { return kind == kNone; }
};

class CSquirrel {
 public:
  CSquirrel() = default;
  virtual ~CSquirrel() { Close(); }
  CSquirrel(const CSquirrel&) = delete;
  CSquirrel& operator=(const CSquirrel&) = delete;

  /// Closes a previous machine and opens a new one; always true.
  bool Open(int stackSize);
  /// Closes the machine and deletes every functor bound to it.
  void Close();
  bool IsOpen() const { return m_pVM != nullptr; }
  HSQUIRRELVM GetVM() const { return m_pVM; }

  /// Preprocesses, compiles and runs the file's top level. False for a missing file or include, a refused
  /// include or a compile error; what the script does when it runs does not change the result, but a top
  /// level the memory bound stopped closes the machine (IsOpen is then false).
  bool RunScript(const char* path);
  /// Calls the root-table function of that name with no arguments; true whenever a machine is open, also
  /// when there is no such function (then nothing is called).
  bool CallFunction(const char* name);

  /// Argument n (from 0) of the running native function; false, 0, 0.0 or "" when it is missing or of
  /// another type (no conversion between integers and floats).
  bool GetBool(int n);
  int GetInt(int n);
  float GetFloat(int n);
  std::string GetString(int n);
  void PushBool(bool b);
  void PushInt(int i);
  void PushFloat(float f);
  void PushString(const char* text);

  bool IsSuspended();
  /// -1 without a machine, 0 when already suspended, else the value the asking native must return.
  int Suspend();
  /// -1 without a machine, 0 when not suspended, else the machine's result of resuming.
  int WakeUp();

  /// Whether the root table holds a value of that name (a function the script defined, as a rule).
  bool HasRootValue(const char* name);

  /// Why the host's last RunScript, CallFunction or WakeUp failed (the file that did not open, the compile
  /// error or the error the script ran into, with its place; `logged` holds the run log's words), or a
  /// failure of kind kNone when it went through. A script error that the script caught itself is no failure.
  const ScriptFailure& GetLastFailure() const { return m_LastFailure; }

  /// The place in the script files of a line of the compiled text of `source` (the path a script was run
  /// under): the file and its line, also inside an included file and below comment lines, whose line feeds
  /// the preprocessor drops. A line the preprocessor joined from several lines of a file gives them as a
  /// range ("main.nut lines 4-5"). With a column, the exact line. The source and line unchanged when the
  /// text is not known.
  std::string DescribePlace(const std::string& source, int line, int column = 0) const;
  /// The place of a runtime error: the file and the line of the statement that holds `column` of the text
  /// line (one of the lines joined onto it), without the column, which names a token of the statement
  /// rather than the failing one. Without a column, as DescribePlace.
  std::string DescribeStatementPlace(const std::string& source, int line, int column) const;
  /// How long one call from the host into the machine (a file's top level, a function, a woken turn) may
  /// run without returning or suspending. Past it the run is stopped with an error, as a script error ends
  /// it, and the run log names the script, the function and the line it was at: a script caught in a loop
  /// must not take the game with it. Five seconds unless changed (process-wide).
  static void SetRunTimeLimit(uint32_t milliseconds);
  /// The room a machine opened from now on leaves its scripts' data above what the process's scripts hold
  /// when it opens, in bytes; 0 (the start) keeps the machine's own bound of 512 MB across the process. For
  /// the tests of the bound, which cannot fill 512 MB. A run that would pass the bound is stopped with "out
  /// of memory"; when that stops a function the host called or a woken turn (the scene's script will not run
  /// again), the machine is closed and what the script held is given back at once.
  static void SetMemoryHeadroom(int64_t bytes);

  /// Binds the name in the root table to the member function of the object; the functor lives until Close.
  /// Nothing without a machine.
  template <class T>
  void RegisterMemberFunction(const char* name, int (T::*member)(CSquirrel*), T* object) {
    if (m_pVM == nullptr || name == nullptr) return;
    auto* functor = new CSqMemberFuncObj<T>(member, object, this);
    m_Functors.push_back(functor);
    _Bind(name, functor);
  }

 private:
  void _Bind(const char* name, ISqFuncObj* functor);
  bool _Preprocess(const std::string& path);
  ScriptPlace _LocatePlace(const std::string& source, int line, int column, bool withColumn) const;
  bool _Include(const std::string& includer, const std::string& name);
  void _Settle();
  // After a host call into the machine ended: closes a machine whose run the memory bound stopped (the
  // interpreter says so; a script's own error never closes it, whatever it reads).
  void _ReleaseIfStoppedForMemory(SQRESULT result);
  // Arm and disarm the machine's runaway guard around a call from the host; nested calls keep the outer
  // run's deadline.
  void _BeginRun();
  void _EndRun();
  static SQBool _RunawayHook(HSQUIRRELVM v, SQUserPointer self);

  // Where each stretch of the preprocessed text came from: the output offset at which it starts, the file
  // (an index into the map's files) and the line and column there. A new stretch starts wherever the
  // copied bytes stop being consecutive bytes of one line of one file.
  struct Stretch {
    size_t out;
    int file;
    int line;
    int column;
  };
  struct LineMap {
    std::vector<std::string> files;
    std::vector<Stretch> stretches;
    std::vector<size_t> lineStarts;  // output offset of each line of the compiled text
    std::string text;                // the compiled text, to tell code from blanks on a joined line
  };

  static void _OnCompileError(HSQUIRRELVM v, const SQChar* desc, const SQChar* source, SQInteger line,
                              SQInteger column);
  static SQInteger _OnRuntimeError(HSQUIRRELVM v);

  HSQUIRRELVM m_pVM = nullptr;
  std::vector<char> m_Buffer;
  LineMap m_Building;
  std::map<std::string, LineMap> m_LineMaps;
  std::vector<std::string> m_Included;
  std::vector<ISqFuncObj*> m_Functors;
  // The stack height before the host's last call into the machine; restored once the machine is idle.
  SQInteger m_BaseTop = -1;
  int m_RunDepth = 0;
  uint64_t m_RunDeadline = 0;  // monotonic milliseconds
  // The runtime errors reported so far: one that comes again is counted, not reported again.
  mutable Base::Auxiliary::CRepeatedLine m_RuntimeErrors;
  // What stopped the host's last call into the machine (GetLastFailure); the first reason a call met.
  ScriptFailure m_LastFailure;
  void _Fail(ScriptFailure failure) {
    if (m_LastFailure.empty()) m_LastFailure = std::move(failure);
  }
  // A failure found here, made once: written whole to the log after `who` (the part reporting it), and kept
  // as the host's failure with that line.
  void _Report(const char* who, ScriptFailure failure);
  // A file or an include the preprocessor did not read or refused.
  void _ReportLoad(const std::string& why) {
    _Report("CSquirrel::_Preprocess() ", {ScriptFailure::kLoad, why, {}, {}});
  }
};

}  // namespace VuskGameSDK4th::GameBase

// Random scripts over the whole expression and statement grammar, and a runner that compares a script's
// optimised run with its plain one (the compiler's translation without fused or specialised instructions and
// rewrites). Used by the unit tests (seeded) and by a fuzz target (the fuzzer's bytes pick every choice).
//
// Every program ends: loops carry a guard that breaks them after a few turns, a function calls only
// functions made before it, and each top-level statement runs under a try that prints what it caught, so an
// error does not end the rest. Values the runs cannot share (object addresses) must not reach what is
// compared: the objects an expression can name turn into fixed texts, and addresses in error texts are masked.
#ifndef SQUIRREL_TESTING_RANDOM_PROGRAM_H
#define SQUIRREL_TESTING_RANDOM_PROGRAM_H

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "squirrel/squirrel.h"
#include "squirrel/vm.h"

namespace sq::testing {

// Where the choices come from: a seeded generator, or a fuzzer's bytes (zeros once they run out, which
// always pick the shortest form, so every input gives a finished program).
class Choices {
 public:
  explicit Choices(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
  Choices(const uint8_t* data, size_t size) : data_(data), size_(size), fromBytes_(true) {}

  uint32_t Below(uint32_t n) {
    if (n <= 1) return 0;
    if (fromBytes_) {
      uint32_t v = 0;
      if (pos_ < size_) v = data_[pos_++];
      if (n > 256 && pos_ < size_) v = v << 8 | data_[pos_++];
      return v % n;
    }
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return static_cast<uint32_t>((state_ * 0x2545F4914F6CDD1Dull) >> 33) % n;
  }
  bool Percent(uint32_t p) { return Below(100) < p; }
  bool Exhausted() const { return fromBytes_ && pos_ >= size_; }

 private:
  uint64_t state_ = 0;
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t pos_ = 0;
  bool fromBytes_ = false;
};

class ProgramWriter {
 public:
  explicit ProgramWriter(Choices& c) : c_(c) {}

  std::string Program(int statements) {
    out_ =
        "function show(x) {\n"
        "  local t = typeof x;\n"
        "  if (t == \"integer\" || t == \"float\" || t == \"string\" || t == \"bool\" || t == \"null\") return \"\" + x;\n"
        "  return t;\n"
        "}\n"
        "function clip(x) { return typeof x == \"string\" && x.len() > 40 ? x.slice(0, 40) : x; }\n"
        "class K {\n"
        "  a = 1; b = \"k\";\n"
        "  function m(x) { a += x; return a; }\n"
        "  function _add(o) { return a + 100; }\n"
        "  function _sub(o) { return a - 100; }\n"
        "  function _tostring() { return \"K\"; }\n"
        "}\n"
        "class L extends K { c = 2; function m(x) { c -= x; return base.m(x) + c; } }\n"
        "::gl <- 0;\n"
        "local v0 = 3, v1 = -2, v2 = \"s\", v3 = 1.5, v4 = 0;\n"
        "local t = { f = 1, g = \"t\", h = 2.5 };\n"
        "t.setdelegate({ _tostring = function() { return \"T\"; } });\n"
        "local arr = [1, 2, 3];\n"
        "local o = K(), ol = L();\n"
        "local f0 = function(p, q) : (v0) { return p + q - v0; };\n";
    for (int i = 0; i < statements; ++i) {
      // The integer locals come up more often than the string and the float one.
      scope_ = {"v0", "v1", "v2", "v3", "v4", "v0", "v1", "v4", "v0", "v4"};
      assignable_ = scope_;
      funcs_ = {"f0"};
      out_ += "try {\n";
      depth_ = 0;
      loopDepth_ = 0;
      inSwitch_ = 0;
      Statement();
      out_ += "} catch (e) { print(\"caught \" + show(e) + \"\\n\"); }\n";
      // Strings may have doubled in the loops of the statement: they are cut back so that memory stays small.
      out_ += "v0 = clip(v0); v1 = clip(v1); v2 = clip(v2); v3 = clip(v3); v4 = clip(v4);\n";
      if (c_.Exhausted() && i >= 1) break;
    }
    out_ += "print(show(v0) + \" \" + show(v1) + \" \" + show(v2) + \" \" + show(v3) + \" \" + show(v4) + \" \" +"
            " show(t.f) + \" \" + show(arr[0]) + \" \" + show(o.a) + \"\\n\");\n";
    return out_;
  }

 private:
  Choices& c_;
  std::string out_;
  std::vector<std::string> scope_;       // locals any expression may use
  std::vector<std::string> assignable_;  // of those, the ones that may be assigned (not free variables)
  std::vector<std::string> funcs_;  // functions made so far (a function calls only these: no recursion)
  int depth_ = 0;
  int loopDepth_ = 0;
  int inSwitch_ = 0;
  int guards_ = 0;
  int names_ = 0;

  std::string Pick(const std::vector<std::string>& v) { return v[c_.Below(static_cast<uint32_t>(v.size()))]; }

  std::string IntLiteral() {
    static const char* const kInts[] = {"0", "1", "2", "3", "-1", "7", "100", "2147483647", "-2147483648", "31",
                                        "0x10", "5"};
    return kInts[c_.Below(12)];
  }

  // Mostly integers, so that most expressions run to the end rather than stop at a type error.
  std::string Literal() {
    uint32_t k = c_.Below(40);
    if (k < 30) return IntLiteral();
    if (k < 34) { static const char* const f[] = {"0.5", "2.25", "-1.0", "0.0"}; return f[c_.Below(4)]; }
    if (k < 37) { static const char* const t[] = {"\"a\"", "\"\"", "\"xy\"", "\"f\""}; return t[c_.Below(4)]; }
    if (k < 39) return c_.Percent(50) ? "true" : "false";
    return "null";
  }

  // Something that can be assigned: a local, a field, an element, a global, a slot of `this`.
  std::string LValue() {
    switch (c_.Below(7)) {
      case 0: case 1: case 2: return Pick(assignable_);
      case 3: { static const char* const k[] = {"t.f", "t.g", "t.h", "t[\"f\"]"}; return k[c_.Below(4)]; }
      case 4: return "arr[" + std::to_string(c_.Below(3)) + "]";
      case 5: return c_.Percent(50) ? "o.a" : "ol.c";
      default: return c_.Percent(50) ? "::gl" : "gl";
    }
  }

  // Three in four are arithmetic, whose result can go on into more arithmetic.
  std::string BinaryOp() {
    static const char* const kArith[] = {"+", "-", "*", "/", "%", "&", "|", "^", "<<", ">>", ">>>", "+", "-", "*"};
    static const char* const kOther[] = {"==", "!=", "<", "<=", ">", ">=", "<=>", "&&", "||"};
    return c_.Percent(75) ? kArith[c_.Below(14)] : kOther[c_.Below(9)];
  }

  std::string CompoundOp() {
    static const char* const kOps[] = {"=", "+=", "-=", "*=", "/=", "%="};
    return kOps[c_.Below(6)];
  }

  std::string Expr() {
    if (++depth_ > 5 || c_.Exhausted()) {
      --depth_;
      return c_.Percent(50) ? Pick(scope_) : Literal();
    }
    std::string r;
    switch (c_.Below(22)) {
      case 0: case 1: r = Pick(scope_); break;
      case 2: r = Literal(); break;
      case 3: case 4: case 5: case 6: r = Expr() + " " + BinaryOp() + " " + Expr(); break;
      case 7: r = "(" + Expr() + " " + BinaryOp() + " " + Expr() + ")"; break;
      case 8: {
        static const char* const k[] = {"-", "!", "~", "typeof ", "-", "~"};
        r = std::string(k[c_.Below(6)]) + "(" + Expr() + ")";
        break;
      }
      case 9: {
        std::string lv = LValue();
        static const char* const k[] = {"++", "--"};
        r = c_.Percent(50) ? "(" + std::string(k[c_.Below(2)]) + lv + ")" : "(" + lv + k[c_.Below(2)] + ")";
        break;
      }
      case 10: r = "(" + Expr() + " ? " + Expr() + " : " + Expr() + ")"; break;
      case 11: r = "(" + LValue() + " " + CompoundOp() + " " + Expr() + ")"; break;
      case 12: r = Pick(funcs_) + "(" + Expr() + ", " + Expr() + ")"; break;
      case 13: r = (c_.Percent(50) ? "o" : "ol") + std::string(".m(") + Expr() + ")"; break;
      case 14: r = "(" + Expr() + ", " + Expr() + ")"; break;
      case 15: {
        static const char* const k[] = {"\"f\" in t", "\"zz\" in t", "0 in arr", "o instanceof K",
                                        "ol instanceof K", "o instanceof L"};
        r = "(" + std::string(k[c_.Below(6)]) + ")";
        break;
      }
      case 16: r = "(" + Expr() + " in t)"; break;
      case 17: {
        static const char* const k[] = {"t.f", "t.g", "arr[1]", "arr[2]", "o.a", "ol.c", "t.h", "o.b"};
        r = k[c_.Below(8)];
        break;
      }
      case 18: r = "(" + (c_.Percent(50) ? std::string("o") : std::string("ol")) + " + " + Expr() + ")"; break;
      case 19: r = c_.Percent(30) ? "arr[" + Expr() + "]" : "arr[" + std::to_string(c_.Below(3)) + "]"; break;
      case 20: r = "(" + Expr() + " " + BinaryOp() + " " + Expr() + " " + BinaryOp() + " " + Expr() + ")"; break;
      default: r = "(" + Expr() + ")"; break;
    }
    --depth_;
    return r;
  }

  // A condition: mostly comparisons joined by && and || or chosen by ?:, the forms the compiler fuses.
  std::string Cond(const std::string& loopVar) {
    auto cmp = [&]() {
      static const char* const kCmp[] = {"<", "<=", ">", ">=", "==", "!="};
      std::string lhs = !loopVar.empty() && c_.Percent(60) ? loopVar : Pick(scope_);
      std::string rhs = c_.Percent(60) ? IntLiteral() : Expr();
      return lhs + " " + kCmp[c_.Below(6)] + " " + rhs;
    };
    switch (c_.Below(7)) {
      case 0: return cmp();
      case 1: return cmp() + " || " + cmp();
      case 2: return cmp() + " && " + cmp();
      case 3: return cmp() + " && " + cmp() + " ? " + cmp() + " : " + cmp();
      case 4: return "(" + cmp() + " || " + cmp() + ") && " + cmp();
      case 5: return "!(" + cmp() + ")";
      default: return Expr();
    }
  }

  std::string NewName(const char* prefix) { return prefix + std::to_string(names_++); }

  // The guard that ends a loop after a few turns, first in its body.
  std::string Guard(std::string& decl) {
    std::string g = "g" + std::to_string(guards_++);
    decl = "local " + g + " = 0;\n";
    return "if (++" + g + " > 3) break;\n";
  }

  // Statements in a scope of their own: the locals they declare are forgotten after them.
  void Statements(int n) {
    std::vector<std::string> scope = scope_, assignable = assignable_, funcs = funcs_;
    for (int i = 0; i < n; ++i) Statement();
    scope_ = scope;
    assignable_ = assignable;
    funcs_ = funcs;
  }

  void Block() {
    out_ += "{\n";
    Statements(1 + static_cast<int>(c_.Below(3)));
    out_ += "}\n";
  }

  void LoopBody(const std::string& guard) {
    out_ += "{\n" + guard;
    ++loopDepth_;
    Statements(1 + static_cast<int>(c_.Below(3)));
    --loopDepth_;
    out_ += "}\n";
  }

  void Statement() {
    if (++depth_ > 4 || c_.Exhausted()) {
      out_ += "print(show(" + Pick(scope_) + ") + \"\\n\");\n";
      --depth_;
      return;
    }
    switch (c_.Below(24)) {
      case 0: case 1: case 2:
        out_ += "print(show(" + Expr() + ") + \"\\n\");\n";
        break;
      case 3: case 4:
        out_ += LValue() + " " + CompoundOp() + " " + Expr() + ";\n";
        break;
      case 5: {
        out_ += "if (" + Cond("") + ") ";
        Block();
        if (c_.Percent(50)) {
          out_ += "else ";
          Block();
        }
        break;
      }
      case 6: case 7: {
        std::string decl, guard = Guard(decl);
        out_ += decl + "while (" + Cond("") + ") ";
        LoopBody(guard);
        break;
      }
      case 8: {
        std::string decl, guard = Guard(decl);
        out_ += decl + "do ";
        LoopBody(guard);
        out_ += "while (" + Cond("") + ");\n";
        break;
      }
      case 9: case 10: {
        std::string decl, guard = Guard(decl);
        std::string i = NewName("i");
        static const char* const kSteps[] = {"++", "--", " += 2", " -= 1"};
        std::string step = kSteps[c_.Below(4)];
        step = step[0] == '+' || step[0] == '-' ? (c_.Percent(50) ? i + step : step + i) : i + step;
        out_ += decl + "for (local " + i + " = " + IntLiteral() + "; " + Cond(i) + "; " + step + ") ";
        scope_.push_back(i);
        assignable_.push_back(i);
        LoopBody(guard);
        scope_.pop_back();
        assignable_.pop_back();
        break;
      }
      case 11: {
        std::string k = NewName("k"), v = NewName("x");
        static const char* const kIn[] = {"arr", "t", "\"abc\"", "[1, \"b\", 2.5]"};
        std::string decl, guard = Guard(decl);
        out_ += decl + "foreach (" + k + ", " + v + " in " + kIn[c_.Below(4)] + ") ";
        scope_.push_back(k);
        scope_.push_back(v);
        assignable_.push_back(v);
        LoopBody(guard);
        scope_.resize(scope_.size() - 2);
        assignable_.pop_back();
        break;
      }
      case 12: {
        out_ += "switch (" + Expr() + ") {\n";
        ++inSwitch_;
        int n = 1 + static_cast<int>(c_.Below(3));
        for (int i = 0; i < n; ++i) {
          out_ += "case " + Literal() + ":\n";
          Statements(1);
          if (c_.Percent(60)) out_ += "break;\n";
        }
        if (c_.Percent(50)) {
          out_ += "default:\n";
          Statements(1);
        }
        --inSwitch_;
        out_ += "}\n";
        break;
      }
      case 13: {
        out_ += "try ";
        Block();
        out_ += "catch (err) { print(\"inner \" + show(err) + \"\\n\"); }\n";
        break;
      }
      case 14:
        out_ += "if (" + Cond("") + ") throw " + Expr() + ";\n";
        break;
      case 15: {
        std::string name = NewName("l");
        out_ += "local " + name + " = " + Expr() + ";\n";
        scope_.push_back(name);
        assignable_.push_back(name);
        break;
      }
      case 16: {
        // A closure with free variables, which it reads and works on as temporaries.
        std::string name = NewName("fn");
        std::string a = Pick(scope_), b = Pick(scope_);
        out_ += "local " + name + " = function(p, q) : (" + a + (a == b ? "" : ", " + b) + ") {\n";
        std::vector<std::string> saved = scope_, savedAssignable = assignable_;
        scope_ = {"p", "q", a};
        if (a != b) scope_.push_back(b);
        assignable_ = {"p", "q"};
        int savedLoop = loopDepth_, savedSwitch = inSwitch_;
        loopDepth_ = 0;
        inSwitch_ = 0;
        // A compound assignment to a free variable works on a temporary (`=` does not compile: "==" it is).
        if (c_.Percent(50)) out_ += a + " " + CompoundOp().substr(0, 1) + "= " + Expr() + ";\n";
        Statements(1);
        out_ += "return " + Expr() + ";\n};\n";
        loopDepth_ = savedLoop;
        inSwitch_ = savedSwitch;
        scope_ = saved;
        assignable_ = savedAssignable;
        out_ += "print(show(" + name + "(" + Expr() + ", " + Expr() + ")) + \"\\n\");\n";
        funcs_.push_back(name);
        break;
      }
      case 17: {
        // A generator, resumed and iterated.
        std::string name = NewName("gen");
        out_ += "local " + name + " = (function(n) { for (local j = 0; j < n; j++) { yield j * " + IntLiteral() +
                "; } return \"end\"; })(" + std::to_string(c_.Below(4)) + ");\n";
        out_ += "print(show(resume " + name + ") + \"\\n\");\n";
        std::string x = NewName("y");
        out_ += "foreach (" + x + " in " + name + ") print(show(" + x + ") + \"\\n\");\n";
        break;
      }
      case 18:
        if (loopDepth_ > 0 && c_.Percent(70)) {
          out_ += "if (" + Cond("") + ") " + (c_.Percent(50) ? "break;\n" : "continue;\n");
        } else if (inSwitch_ > 0) {
          out_ += "break;\n";
        } else {
          out_ += "print(show(" + Expr() + ") + \"\\n\");\n";
        }
        break;
      case 19: {
        static const char* const k[] = {"t.n <- ", "t[\"m\"] <- ", "::gl <- ", "t.f <- "};
        out_ += std::string(k[c_.Below(4)]) + Expr() + ";\n";
        break;
      }
      case 20:
        out_ += (c_.Percent(50) ? "o" : "ol") + std::string(".m(") + Expr() + ");\n";
        break;
      case 21: {
        static const char* const k[] = {"++", "--"};
        std::string lv = LValue();
        out_ += c_.Percent(50) ? std::string(k[c_.Below(2)]) + lv + ";\n" : lv + k[c_.Below(2)] + ";\n";
        break;
      }
      case 22: Block(); break;
      default:
        out_ += "print(show(" + Expr() + ") + \" \" + show(" + Expr() + ") + \"\\n\");\n";
        break;
    }
    --depth_;
  }
};

// Writes a random program of at most `statements` top-level statements.
inline std::string RandomProgram(Choices& c, int statements = 12) { return ProgramWriter(c).Program(statements); }

struct Outcome {
  bool compiled = false;
  bool ranOut = false;  // the step budget ended the run: not comparable
  std::string output;   // what the script printed, then its error if one left it
  std::string compileError;
};

namespace detail {
inline void Capture(HSQUIRRELVM v, const SQChar* fmt, ...) {
  char buf[1024];
  va_list ap;
  va_start(ap, fmt);
  int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  auto* out = static_cast<std::string*>(sq_getforeignptr(v));
  if (n > 0 && out->size() < (1u << 20)) out->append(buf, static_cast<size_t>(n < 1024 ? n : 1023));
}

// Object addresses differ between two runs: "0x" and the hex digits after it become "0x?".
inline std::string WithoutAddresses(const std::string& s) {
  std::string r;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '0' && i + 1 < s.size() && s[i + 1] == 'x') {
      size_t j = i + 2;
      while (j < s.size() && ((s[j] >= '0' && s[j] <= '9') || (s[j] >= 'a' && s[j] <= 'f') ||
                              (s[j] >= 'A' && s[j] <= 'F')))
        ++j;
      if (j > i + 2) {
        r += "0x?";
        i = j - 1;
        continue;
      }
    }
    r += s[i];
  }
  return r;
}
}  // namespace detail

// Compiles and runs `src` in a fresh VM, optimised or plain.
inline Outcome RunProgram(const std::string& src, bool optimize, int64_t stepBudget = 200000) {
  Outcome r;
  HSQUIRRELVM v = sq_open(1024);
  v->optimize = optimize;
  v->heap.stepBudget = stepBudget;
  v->heap.memoryLimit = ScriptBytes() + (int64_t{64} << 20);
  sq_setforeignptr(v, &r.output);
  sq_setprintfunc(v, detail::Capture);
  if (SQ_SUCCEEDED(sq_compilebuffer(v, src.data(), static_cast<SQInteger>(src.size()), "gen", SQFalse))) {
    r.compiled = true;
    sq_pushroottable(v);
    if (SQ_FAILED(sq_call(v, 1, SQFalse, SQFalse))) {
      const Value& e = v->lastError;
      std::string msg = e.type == T::String ? std::string(e.str()->view()) : TypeName(e.type);
      if (msg == "step budget exhausted" || msg == "out of memory") r.ranOut = true;
      r.output += "error: " + msg + "\n";
    }
  } else {
    r.compileError = v->lastError.type == T::String ? std::string(v->lastError.str()->view()) : "?";
  }
  sq_close(v);
  r.output = detail::WithoutAddresses(r.output);
  // A budget or a bound run out inside a try prints as caught: either way the two runs may stop at different
  // points (the optimised run may grow a string where it is, the plain one copy it).
  if (r.output.find("step budget exhausted") != std::string::npos ||
      r.output.find("out of memory") != std::string::npos)
    r.ranOut = true;
  return r;
}

}  // namespace sq::testing

#endif  // SQUIRREL_TESTING_RANDOM_PROGRAM_H

/*
 * Turns Squirrel source into bytecode in one pass: a recursive-descent parser emits stack-machine
 * instructions as it reads tokens, with no syntax tree in between. Expression methods return an
 * Exp that says where a value is, and Discharge turns it into a value on the stack; statement
 * methods leave the stack at the height they found, apart from declared locals. FuncState holds
 * the function being built, and its sp mirrors the height the VM will have at run time. With
 * optimisation on, recent instructions are rewritten into fused ones, held back by a barrier that
 * jump targets raise.
 */
#include "squirrel/compiler.h"

#include <cstring>
#include <map>
#include <memory>
#include <unordered_map>

#include "squirrel/opcodes.h"

namespace sq {

namespace {

// Nesting beyond this is refused so that hostile input cannot exhaust the C++ stack.
constexpr int kMaxDepth = 200;
// Slot numbers are stored in the 16-bit c operand of instructions such as OP_GETLL and OP_JCMPLK.
// Emit stops the compile once sp passes this limit, so a slot stays below 65536 and the casts to
// uint16_t lose nothing.
constexpr int kMaxSlots = 60000;


// A named local still in scope. Its slot is the stack position its value occupies, and startpc is
// where its range begins in the LocalInfo record that CloseScope or CloseFunction writes.
struct LocalVar {
  std::string name;
  int32_t slot;
  int32_t startpc;
};

// One enclosing loop or switch. The jumps for break and continue are emitted before their targets
// are known, so their pcs wait here until EndLoop patches them.
struct LoopInfo {
  std::vector<int32_t> breaks;
  std::vector<int32_t> continues;
  // Stack height that must hold at the break target; EmitLoopExit pops down to it before the jump.
  // continueSp plays the same part for continue.
  int32_t breakSp;
  int32_t continueSp;
  // Traps open when the loop began; a jump out of the loop drops those opened since.
  int32_t ntraps;
  bool isSwitch;
};

// A stretch of code lifted out to be placed elsewhere (a loop's condition and step go after its body), with
// its line records.
struct CodeBlock {
  std::vector<Instr> code;
  std::vector<LineInfo> lines;  // pc relative to the block
  // A line record covers the instructions up to the next record, so the one for the block's first
  // instruction may lie before the cut. Paste recreates it from these two fields.
  int32_t firstLine = 0;
  int32_t firstColumn = 0;
  int32_t lastLine = 0;  // of the block's last instruction: the jump that ends a moved condition reports it
  int32_t lastColumn = 0;
  int32_t barrier = 0;   // relative to the block: a jump inside it lands here, so no rewrite may look before
};

// OP_CMP3 is left out, as a three-way result is a number and not a truth value that a jump could
// take over.
bool IsCompare(uint8_t op) { return op == OP_LT || op == OP_LE || op == OP_GT || op == OP_GE || op == OP_EQ || op == OP_NE; }

// The function being compiled. These objects live on the C++ stack of CompileMain and FunctionBody
// and are chained through parent, so that a nested function can be built while the enclosing one
// waits half done.
struct FuncState {
  FuncState* parent = nullptr;
  // Wraps the same object that proto points to; this is what CloseFunction hands on.
  Value protoValue;
  FuncProto* proto = nullptr;
  std::vector<LocalVar> locals;
  std::vector<LoopInfo> loops;
  // Height of the VM stack after the last emitted instruction, counted from slot 0. A rewrite that
  // removes or merges instructions must correct it by hand, or later locals get wrong slots.
  int32_t sp = 0;
  int32_t ntraps = 0;
  int32_t barrier = 0;  // no peephole rewrite may look at instructions before this (a jump lands here)
  int32_t lastLine = -1;
  bool newStatement = false;  // the next instruction starts a statement: it gets a line record of its own
  // Index in proto->constants of strings already added, so that a repeated name takes one
  // constant.
  std::unordered_map<std::string, int32_t> stringConsts;
  std::map<uint32_t, int32_t> floatConsts;
};

// Where an expression's value is. Value: on top of the stack. Local and Outer: nothing is emitted
// yet, and index names the slot or free variable. Field: object and key are on the stack and the
// read is still to come, so the same parse can end in a read, a store, a call, a delete or an
// increment.
enum class EK { Value, Local, Outer, Field };

struct Exp {
  EK kind = EK::Value;
  int32_t index = 0;
  bool fallback = false;  // Field: plain identifier, looked up in `this` then the root table
  bool onBase = false;    // Field: a member of `base`; a call passes the caller's `this`
};

class Compiler {
 public:
  Value Intern(const std::string& s) { return heap_->Intern(s); }

  Compiler(Heap* heap, const char* src, size_t len, const std::string& source, bool debugInfo, Table* consts,
           bool optimize)
      : heap_(heap), lex_(src, len), source_(Intern(source)), debugInfo_(debugInfo), opt_(optimize) {
    // Without a table from the caller, constants and enums go into a table made for this compile.
    if (consts) {
      constTable_ = Value(consts);
    } else {
      constTable_ = Value(new Table(heap));
    }
  }

  // Builds the top-level function: slot 0 is `this` and slot 1 is `vargv`, while nparams counts
  // `this` alone. The first Next loads the lookahead token that the parse methods expect to find
  // in lex_.
  Value CompileMain() {
    FuncState fs;
    OpenFunction(fs, Intern("main"));
    fs.proto->varargs = true;
    AddLocal("this");
    fs.sp = 1;
    AddLocal("vargv");
    fs.sp = 2;
    fs.proto->nparams = 1;
    Next();
    while (lex_.token != TK_EOF) Statement();
    Emit(OP_RETURN, 0, 0, 0, 0);
    return CloseFunction();
  }

 private:
  // Must stay declared before source_: members are initialised in this order, and the initialiser
  // of source_ calls Intern, which uses heap_.
  Heap* heap_;
  Lexer lex_;
  Value source_;
  bool debugInfo_;
  bool opt_;  // fused and specialised instructions, peephole rewrites, loops tested after their body
  FuncState* fs_ = nullptr;
  int depth_ = 0;
  // Position of the token consumed last, since lex_ has already moved on to the lookahead. Emit
  // stamps instructions with it, whereas Error reports the position of the lookahead.
  int32_t tokLine_ = 1;
  int32_t tokColumn_ = 1;
  // Constants and enums (an enum is a table of its members) live in the VM's constant table, so code compiled
  // later sees them too.
  Value constTable_;

  // Counts nesting while a recursive parse method runs. A pair of parentheses costs two, one in
  // Expression and one in Unary, so a top-level expression statement with 99 nested pairs reaches
  // 1 + 2 * 100 = 201 and is refused. When the constructor throws, the destructor does not run and
  // depth_ stays raised, but the error ends the compile.
  struct DepthGuard {
    Compiler* c;
    explicit DepthGuard(Compiler* cc) : c(cc) {
      if (++c->depth_ > kMaxDepth) c->Error("script too deeply nested");
    }
    ~DepthGuard() { --c->depth_; }
  };

  [[noreturn]] void Error(const std::string& msg) { throw CompileError{msg, lex_.line, lex_.column}; }

  void Next() {
    tokLine_ = lex_.line;
    tokColumn_ = lex_.column;
    lex_.Next();
  }

  void Expect(int tok) {
    if (lex_.token != tok) {
      std::string want = Lexer::TokenText(tok);
      Error("expected '" + want + "'");
    }
    Next();
  }

  std::string ExpectIdentifier() {
    // `constructor` is a token of its own but may serve as a name, for example after a dot, so it
    // is turned back into its text.
    if (lex_.token != TK_IDENTIFIER && lex_.token != TK_CONSTRUCTOR) Error("expected 'IDENTIFIER'");
    std::string s = lex_.token == TK_CONSTRUCTOR ? "constructor" : lex_.text;
    Next();
    return s;
  }

  void OptionalSemicolon() {
    if (lex_.token == ';') {
      Next();
      return;
    }
    // A closing brace and the end of input are accepted but not consumed, because the enclosing
    // block or CompileMain still has to see them. `a = 1 b = 2` on one line fails here.
    if (lex_.token == '}' || lex_.token == TK_EOF || lex_.newlineBefore) return;
    Error("end of statement expected (; or lf)");
  }

  // ---- Function state

  void OpenFunction(FuncState& fs, Value name) {
    fs.parent = fs_;
    auto* p = new FuncProto(heap_);
    fs.protoValue = Value(p);
    fs.proto = p;
    p->name = std::move(name);
    p->source = source_;
    p->debugInfo = debugInfo_;
    // Instructions go into fs from here on, until CloseFunction switches back through fs.parent.
    fs_ = &fs;
  }

  // Locals that no scope has closed, such as `this` and the parameters, get their range ended here
  // at the full code length. This must run before the caller's FuncState goes out of scope, as fs_
  // points to it.
  Value CloseFunction() {
    FuncState* fs = fs_;
    int32_t end = static_cast<int32_t>(fs->proto->code.size());
    for (auto& l : fs->locals) fs->proto->locals.push_back(LocalInfo{Intern(l.name), l.slot, l.startpc, end});
    fs_ = fs->parent;
    return fs->protoValue;
  }

  int32_t Pc() const { return static_cast<int32_t>(fs_->proto->code.size()); }

  // Appends one instruction and adds delta, the net number of slots it pushes, to sp. delta has to
  // match what the VM does, since the slots of later locals are derived from sp. The line record
  // is added first, so that its pc is that of the new instruction.
  void Emit(uint8_t op, int32_t a, uint8_t b, uint16_t c, int32_t delta) {
    FuncState* fs = fs_;
    if (tokLine_ != fs->lastLine || fs->newStatement) {
      fs->proto->lines.push_back(LineInfo{Pc(), tokLine_, tokColumn_});
      fs->lastLine = tokLine_;
      fs->newStatement = false;
    }
    fs->proto->code.push_back(Instr{op, b, c, a});
    fs->sp += delta;
    if (fs->sp > kMaxSlots) Error("function too large");
    // One slot more than the height is reserved: a peak sp of 5 gives a stacksize of 6.
    if (fs->sp + 1 > fs->proto->stacksize) fs->proto->stacksize = fs->sp + 1;
  }

  // The last instruction, for a rewrite that makes it a faster form (none in plain code).
  Instr* LastInstr() {
    // When Pc equals the barrier, a jump lands right behind the last instruction, and a rewrite
    // would miss the path that arrives by that jump. In `x + (c ? 1 : 2)`, folding the 2 into the
    // addition would lose the 1.
    if (!opt_ || Pc() <= fs_->barrier) return nullptr;
    return &fs_->proto->code.back();
  }

  // The last instruction, for the rewrites plain code has too, as they are the language's: a negative literal
  // is one constant (-2147483648 stays an integer), and `return f()` runs in constant space.
  Instr* LastEmitted() {
    if (Pc() <= fs_->barrier) return nullptr;
    return &fs_->proto->code.back();
  }

  // Operand a stays 0 until PatchTo or PatchHere fills it in, using the returned pc.
  int32_t EmitJump(uint8_t op, int32_t delta) {
    Emit(op, 0, 0, 0, delta);
    return Pc() - 1;
  }

  // Offsets count from the instruction after the jump: a jump at pc 4 to target 10 stores 5.
  // Because they are relative, a block can be cut and pasted without patching its inner jumps
  // again.
  void PatchTo(int32_t at, int32_t target) { fs_->proto->code[at].a = target - (at + 1); }

  // Removes the code from start to the end, with its line records rebased to 0. sp is left alone,
  // so the caller has to set it to fit the code that remains. No jump may cross the edge of the
  // block, as its offset would be wrong after the move.
  CodeBlock Cut(int32_t start) {
    CodeBlock b;
    auto& code = fs_->proto->code;
    auto& lines = fs_->proto->lines;
    // These positions are read before code and lines shrink, since they come from records that may
    // be removed below.
    b.firstLine = fs_->proto->LineAt(start);
    b.firstColumn = fs_->proto->ColumnAt(start);
    b.lastLine = Pc() > start ? fs_->proto->LineAt(Pc() - 1) : b.firstLine;
    b.lastColumn = Pc() > start ? fs_->proto->ColumnAt(Pc() - 1) : b.firstColumn;
    // A barrier at pc 12 in a block that starts at 10 is kept as 2; one at or before the start
    // becomes 0.
    b.barrier = fs_->barrier > start ? fs_->barrier - start : 0;
    b.code.assign(code.begin() + start, code.end());
    code.resize(static_cast<size_t>(start));
    size_t keep = lines.size();
    while (keep > 0 && lines[keep - 1].pc >= start) --keep;
    for (size_t i = keep; i < lines.size(); ++i)
      b.lines.push_back(LineInfo{lines[i].pc - start, lines[i].line, lines[i].column});
    lines.resize(keep);
    // No source line is -1, so the next instruction gets a fresh record and does not inherit the
    // line from before the cut.
    fs_->lastLine = -1;
    if (fs_->barrier > start) fs_->barrier = start;
    return b;
  }

  // Appends the block at the current end and, like Cut, does not touch sp. The block is not
  // changed, so it can be pasted more than once: ForStatement places its condition before the body
  // and again after the step.
  void Paste(const CodeBlock& b) {
    int32_t at = Pc();
    auto& lines = fs_->proto->lines;
    if (!b.code.empty() && (b.lines.empty() || b.lines[0].pc != 0))
      lines.push_back(LineInfo{at, b.firstLine, b.firstColumn});
    for (auto& l : b.lines) lines.push_back(LineInfo{at + l.pc, l.line, l.column});
    for (auto& i : b.code) fs_->proto->code.push_back(i);
    fs_->lastLine = -1;
    // The block's own jump targets stay targets where it lands (a short-circuit jump that ends on the
    // condition's last instruction must still find the jump that follows it there).
    if (at + b.barrier > fs_->barrier) fs_->barrier = at + b.barrier;
  }

  // The jump that ends a condition whose value is on the stack: a comparison just compiled is fused into it.
  // Returns the pc to patch.
  // The condition's jump when the condition's code was moved: it belongs to the condition's line.
  int32_t EmitMovedCondJump(const CodeBlock& cond, bool whenTrue) {
    int32_t saved = tokLine_, savedColumn = tokColumn_;
    // Emit uses the position of the last consumed token, which has moved on to later source text,
    // so the condition's position is put in for this one call and the old one restored afterwards.
    tokLine_ = cond.lastLine;
    tokColumn_ = cond.lastColumn;
    int32_t j = EmitCondJump(whenTrue);
    tokLine_ = saved;
    tokColumn_ = savedColumn;
    fs_->lastLine = -1;
    return j;
  }

  // Pops the condition and jumps when it is true or false, as asked. There are three forms: a
  // local against an integer literal in two words, another comparison fused into one word, and a
  // plain test of the value. The returned pc is that of the jump itself, so in the first form it
  // is Pc() - 2 and not the data word.
  int32_t EmitCondJump(bool whenTrue) {
    Instr* last = LastInstr();
    // High bit of operand b, next to the comparison's opcode: set, the jump is taken when the
    // comparison holds; clear, when it fails.
    uint8_t flag = whenTrue ? 0x80 : 0;
    if (last && IsCompare(last->op)) {
      uint8_t cmp = last->op;
      auto& code = fs_->proto->code;
      int32_t n = Pc();
      // `i < 10` arrives as LOADLOCAL i, LOADINT 10, LT and is replaced by JCMPLK with the slot of
      // i in c, followed by a data word with 10. The old instructions had left one value, hence sp
      // - 1. They must lie behind the barrier, or a jump could land among the instructions
      // removed.
      if (n - 3 >= fs_->barrier && code[static_cast<size_t>(n - 3)].op == OP_LOADLOCAL &&
          code[static_cast<size_t>(n - 2)].op == OP_LOADINT) {
        int32_t slot = code[static_cast<size_t>(n - 3)].a;
        int32_t k = code[static_cast<size_t>(n - 2)].a;
        code.resize(static_cast<size_t>(n - 3));
        fs_->sp -= 1;
        Emit(OP_JCMPLK, 0, static_cast<uint8_t>(cmp | flag), static_cast<uint16_t>(slot), 0);
        Emit(OP_DATA, k, 0, 0, 0);
        return Pc() - 2;
      }
      code.pop_back();
      // Without the comparison its two operands are back on the stack, hence the plus one; the
      // fused jump then pops both.
      fs_->sp += 1;
      Emit(OP_JCMP, 0, static_cast<uint8_t>(cmp | flag), 0, -2);
      return Pc() - 1;
    }
    // Plain code has just the jump on false, so the value is inverted first.
    if (whenTrue && !opt_) Emit(OP_NOT, 0, 0, 0, 0);
    Emit(whenTrue && opt_ ? OP_JNZ : OP_JZ, 0, 0, 0, -1);
    return Pc() - 1;
  }

  // A binary operator whose operands are on the stack; adding a small literal works on the top in place.
  void EmitBinary(uint8_t op) {
    Instr* last = LastInstr();
    // `x - 5` becomes ADDI with a = -5, and b = 1 records that it was a subtraction. INT32_MIN is
    // excluded because its negation does not fit in 32 bits. The literal is no longer pushed and
    // the result replaces the left operand, so sp drops by one.
    if (last && last->op == OP_LOADINT && (op == OP_ADD || (op == OP_SUB && last->a != INT32_MIN))) {
      last->op = OP_ADDI;
      if (op == OP_SUB) {
        last->a = -last->a;
        last->b = 1;
      }
      fs_->sp -= 1;
      return;
    }
    Emit(op, 0, 0, 0, -1);
  }

  // Points a forward jump at the next instruction and raises the barrier there. PatchTo alone does
  // not raise it, so code that patches to the current position that way must see to the barrier
  // itself.
  void PatchHere(int32_t at) {
    PatchTo(at, Pc());
    fs_->barrier = Pc();
  }

  void MarkTarget() { fs_->barrier = Pc(); }

  void EmitJumpBack(uint8_t op, int32_t target, int32_t delta) {
    Emit(op, 0, 0, 0, delta);
    PatchTo(Pc() - 1, target);
  }

  // The cache belongs to fs_, as the constants do: the index returned is valid in the current
  // function's proto and not in a nested or enclosing one.
  int32_t StringConst(const std::string& s) {
    auto it = fs_->stringConsts.find(s);
    if (it != fs_->stringConsts.end()) return it->second;
    int32_t k = static_cast<int32_t>(fs_->proto->constants.size());
    fs_->proto->constants.push_back(Intern(s));
    fs_->stringConsts[s] = k;
    return k;
  }

  void EmitString(const std::string& s) { Emit(OP_LOADK, StringConst(s), 0, 0, 1); }

  // A linear search, reached just for the kinds EmitConstValue has no own case for, such as an
  // enum table used as a value.
  int32_t ValueConst(const Value& v) {
    auto& ks = fs_->proto->constants;
    for (size_t i = 0; i < ks.size(); ++i)
      if (RawEqual(ks[i], v)) return static_cast<int32_t>(i);
    ks.push_back(v);
    return static_cast<int32_t>(ks.size() - 1);
  }

  void EmitFloat(float f) {
    int32_t bits;
    // The bits of the float travel in the integer operand. A numeric conversion would turn 1.5
    // into 1; memcpy keeps the pattern.
    std::memcpy(&bits, &f, 4);
    Emit(OP_LOADFLOAT, bits, 0, 0, 1);
  }

  void EmitConstValue(const Value& v) {
    switch (v.type) {
      case T::Integer: Emit(OP_LOADINT, v.i, 0, 0, 1); break;
      case T::Float: EmitFloat(v.f); break;
      case T::Bool: Emit(v.b ? OP_LOADTRUE : OP_LOADFALSE, 0, 0, 0, 1); break;
      case T::String: EmitString(std::string(v.str()->view())); break;
      case T::Null: Emit(OP_LOADNULL, 0, 0, 0, 1); break;
      default: Emit(OP_LOADK, ValueConst(v), 0, 0, 1); break;
    }
  }

  // Names the slot at sp, which the caller then has to claim by raising sp, as is done for
  // parameters. For a value already pushed there is DeclareTopAsLocal, which names the slot below
  // sp.
  void AddLocal(const std::string& name) {
    fs_->locals.push_back(LocalVar{name, fs_->sp, Pc()});
  }

  // Declares the value on top of the stack as a local.
  void DeclareTopAsLocal(const std::string& name) { fs_->locals.push_back(LocalVar{name, fs_->sp - 1, Pc()}); }

  // Searches from the newest local, so an inner one hides an outer one of the same name. Not found
  // is -1, because 0 is the slot of `this`.
  int32_t FindLocal(FuncState* fs, const std::string& name) {
    for (size_t i = fs->locals.size(); i-- > 0;)
      if (fs->locals[i].name == name) return fs->locals[i].slot;
    return -1;
  }

  int32_t FindOuter(FuncState* fs, const std::string& name) {
    auto& names = fs->proto->outerNames;
    for (size_t i = 0; i < names.size(); ++i)
      if (names[i].str()->view() == name) return static_cast<int32_t>(i);
    return -1;
  }

  // The returned index becomes the operand of OP_LOADOUTER and OP_INCO, so outerNames and
  // outerSources have to grow together.
  int32_t AddOuter(FuncState* fs, const std::string& name, OuterSource src) {
    fs->proto->outerNames.push_back(Intern(name));
    fs->proto->outerSources.push_back(src);
    return static_cast<int32_t>(fs->proto->outerNames.size() - 1);
  }

  // Only the free variables a function lists after its parameters (`function(a) : (x, y)`) reach it; any
  // other name, also one that is a local of an enclosing function, is looked up in `this` and the root table
  // when the function runs.
  int32_t ResolveOuter(FuncState* fs, const std::string& name) { return FindOuter(fs, name); }

  // Drops the locals declared after `nlocals` and pops the stack back to `sp`.
  void CloseScope(size_t nlocals, int32_t sp) {
    // The ranges end before the pop, while the slots are still filled. If the height is already
    // sp, no pop is emitted, so a block without locals adds no instruction at its end.
    int32_t end = Pc();
    while (fs_->locals.size() > nlocals) {
      auto& l = fs_->locals.back();
      fs_->proto->locals.push_back(LocalInfo{Intern(l.name), l.slot, l.startpc, end});
      fs_->locals.pop_back();
    }
    if (fs_->sp > sp) Emit(OP_POPN, fs_->sp - sp, 0, 0, sp - fs_->sp);
  }

  // ---- Expressions

  void Discharge(Exp& e) {
    // Emits the read that was put off and leaves one value on top. A second call does nothing, as
    // the kind is then Value.
    switch (e.kind) {
      case EK::Value: break;
      case EK::Local: Emit(OP_LOADLOCAL, e.index, 0, 0, 1); break;
      case EK::Outer: Emit(OP_LOADOUTER, e.index, 0, 0, 1); break;
      case EK::Field: {
        Instr* last = LastInstr();
        // The key is a constant just pushed, as in `t.name`. The push itself becomes GETK with the
        // same constant index, and its slot is given back, so the result takes the object's place.
        if (last && last->op == OP_LOADK) {
          last->op = OP_GETK;
          last->b = e.fallback ? 1 : 0;
          fs_->sp -= 1;
        } else {
          auto& code = fs_->proto->code;
          int32_t n = Pc();
          // `t[i]` with both in locals: the two loads go, and GETLL carries the slot of i in a and
          // that of t in c. Two slots are given back and the result takes one. A lookup with
          // fallback is kept out, since GETLL is emitted without that flag.
          if (opt_ && !e.fallback && n - 2 >= fs_->barrier && code[static_cast<size_t>(n - 2)].op == OP_LOADLOCAL &&
              code[static_cast<size_t>(n - 1)].op == OP_LOADLOCAL) {
            int32_t obj = code[static_cast<size_t>(n - 2)].a, key = code[static_cast<size_t>(n - 1)].a;
            code.resize(static_cast<size_t>(n - 2));
            fs_->sp -= 2;
            Emit(OP_GETLL, key, 0, static_cast<uint16_t>(obj), 1);
          } else {
            Emit(OP_GET, 0, e.fallback ? 1 : 0, 0, -1);
          }
        }
        break;
      }
    }
    e.kind = EK::Value;
  }

  // Expressions separated by commas: each is evaluated and dropped but the last, which is the value.
  Exp CommaExpr() {
    Exp e = Expression();
    while (lex_.token == ',') {
      Discharge(e);
      // EmitPop can often remove the unused value at its source: in `i++, j++` the first increment
      // does not push at all when optimising.
      EmitPop();
      Next();
      e = Expression();
    }
    return e;
  }

  // Parses an expression with an optional assignment behind it. The right side goes through
  // Expression again, so `a = b = 1` groups to the right, and the stored value stays on the stack
  // as the result. The kind of the left side chooses the store.
  Exp Expression() {
    DepthGuard g(this);
    Exp e = Ternary();
    int op = lex_.token;
    switch (op) {
      case '=':
      case TK_NEWSLOT:
      case TK_PLUSEQ:
      case TK_MINUSEQ:
      case TK_MULEQ:
      case TK_DIVEQ:
      case TK_MODEQ: {
        if (e.kind == EK::Value) Error("can't assign expression");
        // A free variable is a copy frozen into the closure: it can be read, never written.
        if (e.kind == EK::Outer && (op == '=' || op == TK_NEWSLOT)) Error("free variables cannot be modified");
        Next();
        if (op == TK_NEWSLOT) {
          if (e.kind != EK::Field) Error("can't 'create' a local slot");
          Exp r = Expression();
          Discharge(r);
          Emit(OP_NEWSLOT, 0, 0, 0, -2);
          return Exp{};
        }
        if (op == '=') {
          // local[local] = value: the two loads are dropped and the store reads the locals itself.
          auto& code = fs_->proto->code;
          int32_t rhsStart = Pc();
          // Decided before the right side is compiled, while the two loads are still the last
          // instructions.
          bool byLocals = opt_ && e.kind == EK::Field && !e.fallback && rhsStart - 2 >= fs_->barrier &&
                          code[static_cast<size_t>(rhsStart - 2)].op == OP_LOADLOCAL &&
                          code[static_cast<size_t>(rhsStart - 1)].op == OP_LOADLOCAL;
          Exp r = Expression();
          Discharge(r);
          if (byLocals) {
            int32_t obj = code[static_cast<size_t>(rhsStart - 2)].a, key = code[static_cast<size_t>(rhsStart - 1)].a;
            // Code is cut from the two loads on, the loads are dropped and the rest is pasted two
            // places earlier. Line records and barrier move along: a record at 5 goes to 3, and
            // those of the loads go to 0.
            CodeBlock b = Cut(rhsStart - 2);
            b.code.erase(b.code.begin(), b.code.begin() + 2);
            for (auto& l : b.lines) l.pc = l.pc >= 2 ? l.pc - 2 : 0;
            b.barrier = b.barrier >= 2 ? b.barrier - 2 : 0;
            Paste(b);
            // Object and key are not pushed any more, so the value now sits where the object would
            // have been.
            fs_->sp -= 2;
            Emit(OP_SETLL, key, 0, static_cast<uint16_t>(obj), 0);
            return Exp{};
          }
          StoreTo(e);
          return Exp{};
        }
        uint8_t arith = op == TK_PLUSEQ ? OP_ADD : op == TK_MINUSEQ ? OP_SUB : op == TK_MULEQ ? OP_MUL
                        : op == TK_DIVEQ ? OP_DIV : OP_MOD;
        if (e.kind == EK::Local) {
          // Works on the local itself; a string the local alone holds grows in place.
          Exp r = Expression();
          Discharge(r);
          if (opt_) {
            Emit(OP_ARITHL, e.index, arith, 0, 0);
          } else {
            // The right side has run first, so the stack holds right and then left. SWAP restores
            // the order that `a -= 3` and string joining depend on.
            Emit(OP_LOADLOCAL, e.index, 0, 0, 1);
            Emit(OP_SWAP, 0, 0, 0, 0);
            Emit(arith, 0, 0, 0, -1);
            Emit(OP_STORELOCAL, e.index, 0, 0, 0);
          }
          return Exp{};
        }
        if (e.kind == EK::Field) {
          // The target is read when the right side has run (which may have changed it).
          Exp r = Expression();
          Discharge(r);
          // The low bits of b hold the arithmetic opcode, so the fallback flag, 1 in OP_GET and
          // OP_SET, is 0x80 here.
          Emit(OP_ARITHF, 0, static_cast<uint8_t>(arith | (e.fallback ? 0x80 : 0)), 0, -2);
          return Exp{};
        }
        // A free variable cannot change while the function runs; the sum is only a temporary.
        Exp copy = e;
        Discharge(copy);
        Exp r = Expression();
        Discharge(r);
        Emit(arith, 0, 0, 0, -1);
        return Exp{};
      }
      default:
        return e;
    }
  }

  // The value on top is stored into the lvalue; the value stays as the expression's result.
  void StoreTo(const Exp& e) {
    switch (e.kind) {
      case EK::Local: Emit(OP_STORELOCAL, e.index, 0, 0, 0); break;
      case EK::Outer: Error("free variables cannot be modified");
      // Takes object, key and value and leaves the value, so that `a = t.x = 1` still has
      // something to store in a.
      case EK::Field: Emit(OP_SET, 0, e.fallback ? 1 : 0, 0, -2); break;
      case EK::Value: Error("can't assign expression");
    }
  }

  Exp Ternary() {
    Exp e = LogicalOr();
    if (lex_.token != '?') return e;
    Discharge(e);
    Next();
    int32_t jz = EmitJump(OP_JZ, -1);
    Exp a = Expression();
    Discharge(a);
    // Both branches leave one value, but a single one runs. The -1 takes the first branch's value
    // out of sp, so that the second is compiled at the same height.
    int32_t jmp = EmitJump(OP_JMP, -1);
    PatchHere(jz);
    Expect(':');
    Exp b = Expression();
    Discharge(b);
    PatchHere(jmp);
    return Exp{};
  }

  Exp LogicalOr() {
    Exp e = LogicalAnd();
    while (lex_.token == TK_OR) {
      Discharge(e);
      Next();
      // When the left value decides, the jump keeps it as the result; otherwise it is dropped and
      // the right operand is pushed. The -1 counts the second way, and both arrive at the target
      // with the same height.
      int32_t j = EmitJump(OP_OR, -1);
      Exp r = LogicalAnd();
      Discharge(r);
      PatchHere(j);
    }
    return e;
  }

  // `in` and `instanceof` share the level of `&&` and take bitwise-or operands.
  Exp LogicalAnd() {
    Exp e = BitOr();
    for (;;) {
      int tok = lex_.token;
      if (tok == TK_AND) {
        Discharge(e);
        Next();
        int32_t j = EmitJump(OP_AND, -1);
        Exp r = BitOr();
        Discharge(r);
        PatchHere(j);
        e = Exp{};
      } else if (tok == TK_IN || tok == TK_INSTANCEOF) {
        DepthGuard g(this);
        int32_t leftLoad = DischargeLeft(e);
        Next();
        Exp r = BitOr();
        Discharge(r);
        RereadLeftLocal(leftLoad);
        Emit(tok == TK_IN ? OP_IN : OP_INSTANCEOF, 0, 0, 0, -1);
        e = Exp{};
      } else {
        return e;
      }
    }
  }

  // Whether code from `from` on stores into local `slot`.
  bool WritesLocal(int32_t from, int32_t slot) {
    auto& code = fs_->proto->code;
    for (size_t i = static_cast<size_t>(from); i < code.size(); ++i) {
      const Instr& in = code[i];
      switch (in.op) {
        case OP_STORELOCAL: case OP_MOVELOCAL: case OP_INCL: case OP_ARITHL: case OP_ARITHLL: case OP_ARITHLK:
          if (in.a == slot) return true;
          break;
        default: break;
      }
    }
    return false;
  }

  // Discharges a binary operator's left operand; returns the pc of its load when it is a local.
  int32_t DischargeLeft(Exp& e) {
    // The checks below confirm that Discharge emitted exactly one load of this slot at `at`. A
    // result of -1 tells RereadLeftLocal that there is nothing to move.
    int32_t at = e.kind == EK::Local ? Pc() : -1;
    int32_t slot = e.index;
    Discharge(e);
    return at >= 0 && Pc() == at + 1 && fs_->proto->code[static_cast<size_t>(at)].op == OP_LOADLOCAL &&
                   fs_->proto->code[static_cast<size_t>(at)].a == slot
               ? at
               : -1;
  }

  // The operator reads a local left operand when it runs, after the right operand: when the right operand
  // stores into that local, the load loaded at `at` is moved after it.
  void RereadLeftLocal(int32_t at) {
    if (at < 0) return;
    int32_t slot = fs_->proto->code[static_cast<size_t>(at)].a;
    if (!WritesLocal(at + 1, slot)) return;
    // `a + a++` is compiled as load a, increment a. It becomes increment a, load a, SWAP, which
    // puts the left operand back under the right one. sp first gives up the removed load and then
    // counts the new one.
    CodeBlock b = Cut(at);
    b.code.erase(b.code.begin());
    for (auto& l : b.lines) l.pc = l.pc >= 1 ? l.pc - 1 : 0;
    b.barrier = b.barrier >= 1 ? b.barrier - 1 : 0;
    Paste(b);
    fs_->sp -= 1;
    Emit(OP_LOADLOCAL, slot, 0, 0, 1);
    Emit(OP_SWAP, 0, 0, 0, 0);
    // Keeps later rewrites from looking back into the code just rearranged.
    MarkTarget();
  }

  // One level of precedence: operands come from sub, the next tighter level, and the loop groups
  // to the left, so `a - b - c` is `(a - b) - c`. 0xFF means that the token is no operator of this
  // level. The guard lasts for one turn, so a long chain of additions does not use up the nesting
  // limit.
  template <typename Sub>
  Exp BinaryLevel(Sub sub, std::initializer_list<std::pair<int, uint8_t>> ops) {
    Exp e = (this->*sub)();
    for (;;) {
      uint8_t op = 0xFF;
      for (auto& [tok, o] : ops)
        if (lex_.token == tok) op = o;
      if (op == 0xFF) return e;
      DepthGuard g(this);
      int32_t leftLoad = DischargeLeft(e);
      Next();
      Exp r = (this->*sub)();
      Discharge(r);
      RereadLeftLocal(leftLoad);
      EmitBinary(op);
      e = Exp{};
    }
  }

  // From here to Multiplicative the levels go from loosest to tightest, each passing the next as
  // sub: in `a | b + c` the sum is formed first.
  Exp BitOr() { return BinaryLevel(&Compiler::BitXor, {{'|', OP_BOR}}); }
  Exp BitXor() { return BinaryLevel(&Compiler::BitAnd, {{'^', OP_BXOR}}); }
  Exp BitAnd() { return BinaryLevel(&Compiler::Equality, {{'&', OP_BAND}}); }
  Exp Equality() {
    return BinaryLevel(&Compiler::Relational, {{TK_EQ, OP_EQ}, {TK_NE, OP_NE}, {TK_3WAYCMP, OP_CMP3}});
  }
  Exp Relational() {
    return BinaryLevel(&Compiler::Shift, {{'<', OP_LT},
                                          {TK_LE, OP_LE},
                                          {'>', OP_GT},
                                          {TK_GE, OP_GE}});
  }
  Exp Shift() {
    return BinaryLevel(&Compiler::Additive, {{TK_SHL, OP_SHL}, {TK_SHR, OP_SHR}, {TK_USHR, OP_USHR}});
  }
  Exp Additive() { return BinaryLevel(&Compiler::Multiplicative, {{'+', OP_ADD}, {'-', OP_SUB}}); }
  Exp Multiplicative() {
    return BinaryLevel(&Compiler::Unary, {{'*', OP_MUL}, {'/', OP_DIV}, {'%', OP_MOD}});
  }

  // In flags, 1 means postfix and 2 decrement; 4 is added for a field with fallback, and EmitPop
  // later sets 8 on a local whose result is not wanted. A local or free variable pushes its
  // result, while a field's object and key are replaced by it.
  void EmitIncrement(const Exp& e, uint8_t flags) {
    switch (e.kind) {
      case EK::Local: Emit(OP_INCL, e.index, flags, 0, 1); break;
      case EK::Outer: Emit(OP_INCO, e.index, flags, 0, 1); break;
      case EK::Field: Emit(OP_INCF, 0, static_cast<uint8_t>(flags | (e.fallback ? 4 : 0)), 0, -1); break;
      case EK::Value: Error("can't '++' or '--' an expression");
    }
  }

  Exp Unary() {
    DepthGuard g(this);
    switch (lex_.token) {
      case '-': {
        Next();
        if (lex_.token == TK_INTEGER || lex_.token == TK_FLOAT) {
          // Fold negative literals so that -2147483648 stays an integer.
          Exp e = Unary();
          Instr* last = LastEmitted();
          if (last && last->op == OP_LOADINT) {
            // Negated in unsigned arithmetic, where INT32_MIN maps to itself instead of
            // overflowing a signed integer.
            last->a = static_cast<int32_t>(0u - static_cast<uint32_t>(last->a));
            return e;
          }
          if (last && last->op == OP_LOADFLOAT) {
            float f;
            std::memcpy(&f, &last->a, 4);
            f = -f;
            std::memcpy(&last->a, &f, 4);
            return e;
          }
          Discharge(e);
          Emit(OP_NEG, 0, 0, 0, 0);
          return Exp{};
        }
        Exp e = Unary();
        Discharge(e);
        Emit(OP_NEG, 0, 0, 0, 0);
        return Exp{};
      }
      case '!': {
        Next();
        Exp e = Unary();
        Discharge(e);
        Emit(OP_NOT, 0, 0, 0, 0);
        return Exp{};
      }
      case '~': {
        Next();
        Exp e = Unary();
        Discharge(e);
        Emit(OP_BNOT, 0, 0, 0, 0);
        return Exp{};
      }
      case TK_TYPEOF: {
        Next();
        Exp e = Unary();
        Discharge(e);
        Emit(OP_TYPEOF, 0, 0, 0, 0);
        return Exp{};
      }
      case TK_CLONE: {
        Next();
        Exp e = Unary();
        Discharge(e);
        Emit(OP_CLONE, 0, 0, 0, 0);
        return Exp{};
      }
      case TK_RESUME: {
        Next();
        Exp e = Unary();
        Discharge(e);
        Emit(OP_RESUME, 0, 0, 0, 0);
        return Exp{};
      }
      case TK_DELETE: {
        Next();
        Exp e = Unary();
        // A Field comes back with object and key on the stack and its read not yet emitted, which
        // is what OP_DELETE takes; one value remains.
        if (e.kind != EK::Field) Error("can't delete an expression");
        Emit(OP_DELETE, 0, 0, 0, -1);
        return Exp{};
      }
      case TK_PLUSPLUS:
      case TK_MINUSMINUS: {
        uint8_t flags = lex_.token == TK_MINUSMINUS ? 2 : 0;
        Next();
        Exp e = Unary();
        EmitIncrement(e, flags);
        return Exp{};
      }
      default:
        return Postfix();
    }
  }

  // Applies member access, indexing, calls and postfix `++` and `--` from left to right. A member
  // is kept as a Field until the next suffix shows what it is for: in `a.b.c()` b is read, while c
  // is prepared as a method call on it.
  Exp Postfix() {
    Exp e = Primary();
    for (;;) {
      switch (lex_.token) {
        case '.': {
          // Remembered because e is replaced below, and a call that follows has to know that the
          // member came from `base`.
          bool fromBase = e.kind == EK::Value && e.onBase;
          Discharge(e);
          Next();
          std::string name = ExpectIdentifier();
          if (name == "parent") {
            // A pseudo-slot: it reads the delegate and cannot be assigned (`delegate` sets it).
            Emit(OP_GETPARENT, 0, 0, 0, 0);
            e = Exp{};
            break;
          }
          EmitString(name);
          e = Exp{EK::Field, 0, false, fromBase};
          break;
        }
        case '[': {
          if (lex_.newlineBefore) return e;  // a new statement starting with an array literal
          Discharge(e);
          Next();
          Exp k = Expression();
          Discharge(k);
          Expect(']');
          e = Exp{EK::Field, 0, false};
          break;
        }
        case '(': {
          if (e.kind == EK::Field) {
            // PREPCALL turns object and key into function and `this`, two slots before and after,
            // so sp does not change. A key that is a constant just pushed has its push rewritten
            // into PREPCALLK, with the same height.
            Instr* last = LastInstr();
            if (last && last->op == OP_LOADK) {
              last->op = OP_PREPCALLK;
              last->b = e.fallback ? 1 : 0;
            } else {
              Emit(OP_PREPCALL, 0, e.fallback ? 1 : 0, 0, 0);
            }
            if (e.onBase) {
              // base.method(...) runs the base class's method on the current instance.
              Emit(OP_POP, 0, 0, 0, -1);
              Emit(OP_LOADLOCAL, 0, 0, 0, 1);
            }
          } else {
            Discharge(e);
            Emit(OP_LOADLOCAL, 0, 0, 0, 1);  // a plain call passes the caller's `this`
          }
          Next();
          // `this` counts as an argument: `f(a, b)` has nargs 3, and the -3 turns four slots, the
          // function included, into one result. The limit of 255 therefore allows 254 written
          // arguments.
          int32_t nargs = 1;
          while (lex_.token != ')') {
            Exp a = Expression();
            Discharge(a);
            ++nargs;
            if (lex_.token == ',') {
              Next();
              if (lex_.token == ')') Error("expression expected, found ')'");
            } else if (lex_.token != ')') {
              Error("expected ')' or ','");
            }
          }
          Next();
          if (nargs > 255) Error("too many arguments");
          Emit(OP_CALL, nargs, 0, 0, -nargs);
          e = Exp{};
          break;
        }
        case TK_PLUSPLUS:
        case TK_MINUSMINUS: {
          if (lex_.newlineBefore) return e;
          uint8_t flags = static_cast<uint8_t>(1 | (lex_.token == TK_MINUSMINUS ? 2 : 0));
          Next();
          EmitIncrement(e, flags);
          // Returned at once, so no further suffix is applied to the result of `i++`.
          return Exp{};
        }
        default:
          return e;
      }
    }
  }

  Exp Identifier(const std::string& name) {
    // Names are tried as a local, a listed free variable, a constant or enum, and last as a field
    // looked up at run time. A constant therefore hides a table slot or global of the same name,
    // and its value is compiled in.
    int32_t slot = FindLocal(fs_, name);
    if (slot >= 0) return Exp{EK::Local, slot, false};
    int32_t outer = ResolveOuter(fs_, name);
    if (outer >= 0) return Exp{EK::Outer, outer, false};
    Value c;
    if (constTable_.tab()->Get(Intern(name), c)) {
      // A member such as `Color.Red` is resolved here to its value, with no table access at run
      // time. An enum name without a dot goes on below and loads the table itself.
      if (c.type == T::Table && lex_.token == '.') {
        Next();
        std::string member = ExpectIdentifier();
        Value m;
        if (!c.tab()->Get(Intern(member), m)) Error("invalid enum member '" + member + "'");
        EmitConstValue(m);
        return Exp{};
      }
      EmitConstValue(c);
      return Exp{};
    }
    Emit(OP_LOADLOCAL, 0, 0, 0, 1);
    EmitString(name);
    return Exp{EK::Field, 0, true};
  }

  Exp Primary() {
    switch (lex_.token) {
      case TK_INTEGER: Emit(OP_LOADINT, lex_.ivalue, 0, 0, 1); Next(); return Exp{};
      case TK_FLOAT: EmitFloat(lex_.fvalue); Next(); return Exp{};
      case TK_STRING: EmitString(lex_.text); Next(); return Exp{};
      case TK_NULL: Emit(OP_LOADNULL, 0, 0, 0, 1); Next(); return Exp{};
      case TK_TRUE: Emit(OP_LOADTRUE, 0, 0, 0, 1); Next(); return Exp{};
      case TK_FALSE: Emit(OP_LOADFALSE, 0, 0, 0, 1); Next(); return Exp{};
      case TK___LINE__: Emit(OP_LOADINT, lex_.line, 0, 0, 1); Next(); return Exp{};
      case TK___FILE__: EmitString(std::string(source_.str()->view())); Next(); return Exp{};
      case TK_THIS: Next(); return Exp{EK::Local, 0, false};
      case TK_IDENTIFIER: {
        std::string name = lex_.text;
        Next();
        if (name == "base" && FindLocal(fs_, name) < 0 && FindOuter(fs_, name) < 0) {
          // Inside a class method `base` is the base class of the method's class; elsewhere it is an
          // ordinary name, so scripts that keep a global called `base` still work.
          Emit(OP_GETBASE, StringConst(name), 0, 0, 1);
          Exp e;
          e.onBase = true;
          return e;
        }
        return Identifier(name);
      }
      case TK_CONSTRUCTOR: {
        Next();
        return Identifier("constructor");
      }
      case TK_DOUBLE_COLON: {
        Next();
        Emit(OP_LOADROOT, 0, 0, 0, 1);
        std::string name = ExpectIdentifier();
        EmitString(name);
        return Exp{EK::Field, 0, false};
      }
      case TK_VARGC: {
        Next();
        Emit(OP_VARGC, 0, 0, 0, 1);
        return Exp{};
      }
      case TK_VARGV: {
        Next();
        Expect('[');
        Exp i = Expression();
        Discharge(i);
        Expect(']');
        Emit(OP_VARGV, 0, 0, 0, 0);
        return Exp{};
      }
      case '(': {
        Next();
        Exp e = CommaExpr();
        // The value is read inside the parentheses, so `(t.f)()` is a plain call that passes the
        // caller's `this`, and not a method call on t.
        Discharge(e);
        Expect(')');
        return Exp{};
      }
      case '[': {
        Next();
        Emit(OP_NEWARRAY, 0, 0, 0, 1);
        // The number of elements is not known yet, so operand a is filled in after the loop. Cuts
        // made while compiling an element start behind this pc, so it stays valid.
        int32_t newArrayPc = Pc() - 1;
        int32_t n = 0;
        while (lex_.token != ']') {
          Exp v = Expression();
          Discharge(v);
          Emit(OP_APPEND, 0, 0, 0, -1);
          ++n;
          // The comma is optional: `[1 2]` has two elements, and `[1, 2,]` is accepted as well.
          if (lex_.token == ',') Next();
        }
        fs_->proto->code[static_cast<size_t>(newArrayPc)].a = n;
        Next();
        return Exp{};
      }
      case '{': {
        Next();
        Emit(OP_NEWTABLE, 0, 0, 0, 1);
        TableBody('}', false);
        return Exp{};
      }
      case TK_FUNCTION: {
        Next();
        FunctionBody("@anonymous");
        return Exp{};
      }
      case TK_CLASS: {
        Next();
        ClassBody();
        return Exp{};
      }
      case TK_DELEGATE: {
        Next();
        Exp parent = Expression();
        Discharge(parent);
        Expect(':');
        Exp t = Expression();
        Discharge(t);
        Emit(OP_DELEGATE, 0, 0, 0, -1);
        return Exp{};
      }
      case '-': case '!': case '~': case TK_TYPEOF: case TK_CLONE: case TK_DELETE: case TK_RESUME:
      case TK_PLUSPLUS: case TK_MINUSMINUS: {
        Exp e = Unary();
        Discharge(e);
        return Exp{};
      }
      default:
        Error("expression expected");
    }
  }

  // Slots of a table literal (or class body when `isClass`): `name = value`, `[key] = value`,
  // `function name(...) {...}`, separated by optional commas.
  void TableBody(int close, bool isClass) {
    // The table or class stays on the stack below; a turn pushes key and value, and one
    // instruction stores and pops them. A class member's attributes lie under its key, so three
    // slots go in that case. At the end of input ExpectIdentifier reports an error, which ends the
    // loop.
    while (lex_.token != close) {
      DepthGuard g(this);
      bool isStatic = false;
      bool hasAttrs = false;
      if (isClass && lex_.token == TK_ATTR_OPEN) {
        Attributes();
        hasAttrs = true;
      }
      if (isClass && lex_.token == TK_STATIC) {
        isStatic = true;
        Next();
      }
      if (lex_.token == TK_FUNCTION) {
        Next();
        std::string name = ExpectIdentifier();
        EmitString(name);
        FunctionBody(name);
      } else if (lex_.token == TK_CONSTRUCTOR) {
        Next();
        EmitString("constructor");
        FunctionBody("constructor");
      } else if (lex_.token == '[') {
        Next();
        Exp k = Expression();
        Discharge(k);
        Expect(']');
        Expect('=');
        Exp v = Expression();
        Discharge(v);
      } else {
        std::string name;
        if (lex_.token == TK_STRING) {
          name = lex_.text;
          Next();
        } else {
          name = ExpectIdentifier();
        }
        EmitString(name);
        // A colon, as in JSON, is accepted after a table key; a class member needs `=`.
        if (lex_.token == ':' && !isClass) {
          Next();
        } else {
          Expect('=');
        }
        Exp v = Expression();
        Discharge(v);
      }
      if (isClass)
        Emit(OP_CLASSSLOT, 0, static_cast<uint8_t>((isStatic ? 1 : 0) | (hasAttrs ? 2 : 0)), 0, hasAttrs ? -3 : -2);
      else
        Emit(OP_TABLESET, 0, 0, 0, -2);
      if (lex_.token == ',' || (isClass && lex_.token == ';')) Next();
    }
    Next();
  }

  // `</ key = value, ... />`: leaves a table of the attributes on the stack.
  void Attributes() {
    Next();
    Emit(OP_NEWTABLE, 0, 0, 0, 1);
    while (lex_.token != TK_ATTR_CLOSE) {
      DepthGuard g(this);
      std::string name = ExpectIdentifier();
      EmitString(name);
      // `</ a = 1, b />` gives a the value 1 and b null.
      if (lex_.token == '=') {
        Next();
        Exp v = Expression();
        Discharge(v);
      } else {
        Emit(OP_LOADNULL, 0, 0, 0, 1);
      }
      Emit(OP_TABLESET, 0, 0, 0, -2);
      if (lex_.token == ',') Next();
    }
    Next();
  }

  // `class [extends Base] { members }`: leaves the class on the stack.
  void ClassBody() {
    bool hasBase = false;
    if (lex_.token == TK_EXTENDS) {
      Next();
      Exp b = Expression();
      Discharge(b);
      hasBase = true;
    }
    bool hasAttrs = false;
    if (lex_.token == TK_ATTR_OPEN) {
      Attributes();
      hasAttrs = true;
    }
    Expect('{');
    // NEWCLASS takes the base and the attribute table, where present and pushed in that order, and
    // leaves the class. With both, the delta is 1 - 2 = -1; with neither it is 1.
    int32_t consumed = (hasBase ? 1 : 0) + (hasAttrs ? 1 : 0);
    Emit(OP_NEWCLASS, 0, static_cast<uint8_t>((hasBase ? 1 : 0) | (hasAttrs ? 2 : 0)), 0, 1 - consumed);
    TableBody('}', true);
  }

  // Parameters, optional free-variable list and body; leaves the closure on the stack.
  void FunctionBody(const std::string& name) {
    DepthGuard g(this);
    Expect('(');
    // Two functions are compiled in turn: parameters and body go into child, while default values
    // and free variables are compiled into parent, where they are evaluated. fs_ has to be back on
    // child before the next AddLocal, or a parameter would be entered in the enclosing function.
    FuncState child;
    FuncState* parent = fs_;
    OpenFunction(child, Intern(name));
    AddLocal("this");
    child.sp = 1;
    int32_t nparams = 1;
    int32_t ndefaults = 0;
    while (lex_.token != ')') {
      if (lex_.token == TK_VARPARAMS) {
        Next();
        child.proto->varargs = true;
        if (ndefaults > 0) Error("function with default parameters cannot have variable number of parameters");
        if (lex_.token != ')') Error("expected ')'");
        break;
      }
      std::string p = ExpectIdentifier();
      AddLocal(p);
      child.sp++;
      ++nparams;
      if (lex_.token == '=') {
        // A default value is evaluated where the function is made and kept by the closure.
        Next();
        fs_ = parent;
        Exp d = Expression();
        Discharge(d);
        fs_ = &child;
        ++ndefaults;
      } else if (ndefaults > 0) {
        // Defaults belong to the last parameters: `function(a, b = 1, c)` is refused.
        Error("expected '='");
      }
      if (lex_.token == ',') {
        Next();
      } else if (lex_.token != ')') {
        Error("expected ')' or ','");
      }
    }
    Next();
    child.proto->nparams = nparams;
    child.proto->ndefaults = ndefaults;
    if (child.proto->varargs) {
      AddLocal("vargv");
      child.sp++;
    }
    // Parameters get their slots without Emit, which otherwise keeps stacksize up to date, so it
    // is set here.
    child.proto->stacksize = child.sp + 1;
    int32_t nexplicit = 0;
    if (lex_.token == ':') {
      // Free variables: evaluated in the enclosing function now, frozen into the closure.
      Next();
      Expect('(');
      while (lex_.token != ')') {
        std::string fv = ExpectIdentifier();
        fs_ = parent;
        Exp v = Identifier(fv);
        Discharge(v);
        fs_ = &child;
        // nexplicit is the position of this value among the free variables pushed, in the order
        // listed.
        AddOuter(&child, fv, OuterSource{OuterSource::Stack, nexplicit});
        ++nexplicit;
        if (lex_.token == ',') Next();
        else if (lex_.token != ')') Error("expected ')' or ','");
      }
      Next();
    }
    if (lex_.token != '{') Error("expected '{'");
    Statement();
    // Reached when the body runs off its end; b = 0 means that no value is returned.
    Emit(OP_RETURN, 0, 0, 0, 0);
    Value proto = CloseFunction();
    int32_t idx = static_cast<int32_t>(fs_->proto->protos.size());
    fs_->proto->protos.push_back(proto);
    // The defaults and free variables pushed in the enclosing function are consumed and the
    // closure is pushed: with two defaults and one free variable the delta is 1 - 1 - 2 = -2.
    Emit(OP_CLOSURE, idx, 0, 0, 1 - nexplicit - ndefaults);
  }

  // ---- Statements

  // The body of an if, a loop or a try is a scope of its own even without braces: a `local` there is popped
  // when the body ends, so that the two ways through an if and every turn of a loop leave the same height.
  void SubStatement() {
    size_t nl = fs_->locals.size();
    int32_t sp = fs_->sp;
    Statement();
    CloseScope(nl, sp);
  }

  void Statement() {
    DepthGuard g(this);
    fs_->newStatement = true;
    switch (lex_.token) {
      case ';': Next(); return;
      case '{': {
        Next();
        size_t nl = fs_->locals.size();
        int32_t sp = fs_->sp;
        while (lex_.token != '}') {
          if (lex_.token == TK_EOF) Error("expected '}'");
          Statement();
        }
        Next();
        CloseScope(nl, sp);
        return;
      }
      case TK_IF: IfStatement(); return;
      case TK_WHILE: WhileStatement(); return;
      case TK_DO: DoWhileStatement(); return;
      case TK_FOR: ForStatement(); return;
      case TK_FOREACH: ForeachStatement(); return;
      case TK_SWITCH: SwitchStatement(); return;
      case TK_LOCAL: LocalStatement(); return;
      case TK_RETURN:
      case TK_YIELD: {
        bool isYield = lex_.token == TK_YIELD;
        if (isYield) fs_->proto->generator = true;
        Next();
        // A line break ends the statement, so an expression on the line after `return` is a
        // statement of its own and not the returned value.
        bool hasValue = !(lex_.token == ';' || lex_.token == '}' || lex_.token == TK_EOF || lex_.newlineBefore);
        if (hasValue) {
          Exp e = Expression();
          Discharge(e);
          // In `return c ? f() : g()` the ternary ends in a jump target, so this is null and the
          // call to g stays an ordinary one.
          Instr* last = LastEmitted();
          // A call whose value is returned straight away reuses the frame, so tail recursion runs in constant
          // space (unless a try of this function is open around it).
          if (!isYield && last && last->op == OP_CALL && fs_->ntraps == 0) last->op = OP_TAILCALL;
        }
        Emit(isYield ? OP_YIELD : OP_RETURN, 0, hasValue ? 1 : 0, 0, hasValue ? -1 : 0);
        OptionalSemicolon();
        return;
      }
      case TK_BREAK: {
        Next();
        if (fs_->loops.empty()) Error("'break' has to be in a loop block");
        LoopInfo& l = fs_->loops.back();
        EmitLoopExit(l.breakSp, l.ntraps);
        l.breaks.push_back(EmitJump(OP_JMP, 0));
        OptionalSemicolon();
        return;
      }
      case TK_CONTINUE: {
        Next();
        LoopInfo* l = nullptr;
        // Switches are passed over: a `continue` inside one belongs to the loop around it, and
        // with that loop's continueSp EmitLoopExit pops the switch subject as well.
        for (size_t i = fs_->loops.size(); i-- > 0;)
          if (!fs_->loops[i].isSwitch) {
            l = &fs_->loops[i];
            break;
          }
        if (!l) Error("'continue' has to be in a loop block");
        EmitLoopExit(l->continueSp, l->ntraps);
        l->continues.push_back(EmitJump(OP_JMP, 0));
        OptionalSemicolon();
        return;
      }
      case TK_FUNCTION: {
        Next();
        Exp target;
        std::string name;
        if (lex_.token == TK_DOUBLE_COLON) {
          Next();
          Emit(OP_LOADROOT, 0, 0, 0, 1);
          name = ExpectIdentifier();
          EmitString(name);
          target = Exp{EK::Field, 0, false};
        } else {
          name = ExpectIdentifier();
          target = Identifier(name);
        }
        // `function A::B::f()` reads A, then B, and leaves f as the Field in which the closure is
        // stored.
        while (lex_.token == TK_DOUBLE_COLON) {
          Discharge(target);
          Next();
          name = ExpectIdentifier();
          EmitString(name);
          target = Exp{EK::Field, 0, false};
        }
        if (target.kind != EK::Field) {
          // A function named like a local is stored into that local.
          FunctionBody(name);
          StoreTo(target);
          Emit(OP_POP, 0, 0, 0, -1);
          return;
        }
        FunctionBody(name);
        Emit(OP_NEWSLOT, 0, 0, 0, -2);
        // OP_NEWSLOT leaves the closure as its result, and a statement must not leave a value
        // behind.
        Emit(OP_POP, 0, 0, 0, -1);
        return;
      }
      case TK_CLASS: {
        Next();
        if (lex_.token != TK_IDENTIFIER) Error("invalid class name");
        std::string name = ExpectIdentifier();
        Exp target = Identifier(name);
        while (lex_.token == '.' || lex_.token == TK_DOUBLE_COLON) {
          Discharge(target);
          Next();
          name = ExpectIdentifier();
          EmitString(name);
          target = Exp{EK::Field, 0, false};
        }
        // A name that resolves to a local, a free variable or a constant is refused, as OP_NEWSLOT
        // needs object and key on the stack.
        if (target.kind != EK::Field) Error("invalid class name");
        ClassBody();
        Emit(OP_NEWSLOT, 0, 0, 0, -2);
        Emit(OP_POP, 0, 0, 0, -1);
        return;
      }
      case TK_TRY: TryStatement(); return;
      case TK_THROW: {
        Next();
        Exp e = Expression();
        Discharge(e);
        Emit(OP_THROW, 0, 0, 0, -1);
        OptionalSemicolon();
        return;
      }
      case TK_CONST: {
        Next();
        std::string name = ExpectIdentifier();
        Expect('=');
        Value v = ConstantValue();
        // This happens while parsing and emits no code, so a `const` inside an `if` holds for the
        // source after it whether or not the branch runs.
        constTable_.tab()->Set(Intern(name), v);
        OptionalSemicolon();
        return;
      }
      case TK_ENUM: {
        Next();
        std::string name = ExpectIdentifier();
        Expect('{');
        Value members(new Table(heap_));
        // Members without a value are numbered on from the previous member without a value; an explicit
        // value does not move the count.
        int32_t next = 0;
        while (lex_.token != '}') {
          std::string m = ExpectIdentifier();
          Value v;
          if (lex_.token == '=') {
            Next();
            v = ConstantValue();
          } else {
            // `enum E { A, B = 10, C }` gives A = 0, B = 10 and C = 1.
            v = Value::Int(next++);
          }
          members.tab()->Set(Intern(m), v);
          if (lex_.token == ',') Next();
        }
        Next();
        constTable_.tab()->Set(Intern(name), members);
        OptionalSemicolon();
        return;
      }
      default: {
        Exp e = CommaExpr();
        Discharge(e);
        EmitPop();
        OptionalSemicolon();
        return;
      }
    }
  }

  // Reads one literal, with an optional minus before a number, and emits nothing. Names and
  // operators are not accepted, so one constant cannot be defined through another.
  Value ConstantValue() {
    bool neg = false;
    if (lex_.token == '-') {
      neg = true;
      Next();
    }
    Value v;
    switch (lex_.token) {
      case TK_INTEGER:
        v = Value::Int(neg ? static_cast<int32_t>(0u - static_cast<uint32_t>(lex_.ivalue)) : lex_.ivalue);
        break;
      case TK_FLOAT: v = Value::Flt(neg ? -lex_.fvalue : lex_.fvalue); break;
      case TK_STRING:
        if (neg) Error("scalar expected");
        v = Intern(lex_.text);
        break;
      case TK_TRUE: v = Value::Bool(true); break;
      case TK_FALSE: v = Value::Bool(false); break;
      default: Error("scalar expected : integer, float or string");
    }
    Next();
    return v;
  }

  // Pops the statement's value, folding the pop into a preceding local store or increment.
  void EmitPop() {
    // After `c ? a = 1 : b = 2` both branches end at the same place, and changing the last store
    // alone would leave the first branch's value on the stack. The barrier makes LastInstr return
    // null there, and a separate OP_POP serves both ways.
    Instr* last = LastInstr();
    if (last && last->op == OP_STORELOCAL) {
      last->op = OP_MOVELOCAL;
      fs_->sp -= 1;
      return;
    }
    if (last && last->op == OP_INCL) {
      // 8 marks the result as unwanted, so the increment pushes nothing. ForStatement looks for
      // this bit when it fuses a loop's step.
      last->b |= 8;
      fs_->sp -= 1;
      return;
    }
    if (last && last->op == OP_ARITHL) {
      auto& code = fs_->proto->code;
      int32_t n = Pc();
      // `a += b` has been compiled as LOADLOCAL b, ARITHL a. ARITHLL does both, with the target
      // slot in a, the operator in b and the source slot in c. The pair left one result and the
      // new form leaves none, so sp drops by one.
      if (n - 2 >= fs_->barrier && code[static_cast<size_t>(n - 2)].op == OP_LOADLOCAL) {
        int32_t src = code[static_cast<size_t>(n - 2)].a;
        Instr fused{OP_ARITHLL, last->b, static_cast<uint16_t>(src), last->a};
        code.resize(static_cast<size_t>(n - 2));
        code.push_back(fused);
        fs_->sp -= 1;
        return;
      }
      // local op= constant: the constant is not pushed (a string appended to grows without a push and a pop).
      if (n - 2 >= fs_->barrier && code[static_cast<size_t>(n - 2)].op == OP_LOADK &&
          code[static_cast<size_t>(n - 2)].a >= 0 && code[static_cast<size_t>(n - 2)].a <= 0xFFFF) {
        // The index goes into the 16-bit c operand, hence the upper bound of 0xFFFF in the test.
        int32_t k = code[static_cast<size_t>(n - 2)].a;
        Instr fused{OP_ARITHLK, last->b, static_cast<uint16_t>(k), last->a};
        code.resize(static_cast<size_t>(n - 2));
        code.push_back(fused);
        fs_->sp -= 1;
        return;
      }
      // The right operand comes from other code, which stays; c = 1 just marks the result as
      // unwanted.
      last->c = 1;
      fs_->sp -= 1;
      return;
    }
    if (last && (last->op == OP_SET || last->op == OP_SETLL)) {
      // In b, 2 means that the stored value is not kept; 1 remains the fallback flag.
      last->b |= 2;
      fs_->sp -= 1;
      return;
    }
    Emit(OP_POP, 0, 0, 0, -1);
  }

  // Emits what a jump out of the body has to undo at run time: first the traps opened since the
  // loop began, then the slots above its height. sp itself is kept, because the source after
  // `break` is compiled for the path that did not take it.
  void EmitLoopExit(int32_t sp, int32_t ntraps) {
    if (fs_->ntraps > ntraps) Emit(OP_POPTRAP, fs_->ntraps - ntraps, 0, 0, 0);
    if (fs_->sp > sp) {
      int32_t saved = fs_->sp;
      Emit(OP_POPN, fs_->sp - sp, 0, 0, 0);
      fs_->sp = saved;
    }
  }

  void BeginLoop(int32_t breakSp, int32_t continueSp, bool isSwitch) {
    fs_->loops.push_back(LoopInfo{{}, {}, breakSp, continueSp, fs_->ntraps, isSwitch});
  }

  // Patches the jumps collected for the innermost loop. A continue target may lie behind the jump,
  // which gives a negative offset. The break target is the current position in the callers, so the
  // barrier is raised there.
  void EndLoop(int32_t continueTarget, int32_t breakTarget) {
    LoopInfo l = std::move(fs_->loops.back());
    fs_->loops.pop_back();
    for (int32_t j : l.continues) PatchTo(j, continueTarget);
    for (int32_t j : l.breaks) PatchTo(j, breakTarget);
    fs_->barrier = Pc();
  }

  void Condition() {
    Expect('(');
    Exp c = CommaExpr();
    Discharge(c);
    Expect(')');
  }

  void IfStatement() {
    Next();
    Condition();
    int32_t jz = EmitCondJump(false);
    SubStatement();
    if (lex_.token == TK_ELSE) {
      Next();
      // The jump over the else part has to be emitted before jz is patched, so that the false case
      // lands behind it.
      int32_t jmp = EmitJump(OP_JMP, 0);
      PatchHere(jz);
      SubStatement();
      PatchHere(jmp);
    } else {
      PatchHere(jz);
    }
  }

  // Loops test their condition after the body (the condition's code is moved there), so that a turn costs one
  // conditional jump.
  void WhileStatement() {
    Next();
    if (!opt_) {
      PlainWhile();
      return;
    }
    // The layout is: jump to the condition, body, condition, jump back to the body when true. The
    // source gives the condition first, so it is compiled, cut out and pasted after the body. The
    // mark keeps it from being fused with code before the loop, which does not move along.
    MarkTarget();
    int32_t spLoop = fs_->sp;
    int32_t condStart = Pc();
    Condition();
    CodeBlock cond = Cut(condStart);
    fs_->sp = spLoop;
    int32_t toCond = EmitJump(OP_JMP, 0);
    MarkTarget();
    int32_t bodyStart = Pc();
    BeginLoop(spLoop, spLoop, false);
    SubStatement();
    MarkTarget();
    int32_t condPc = Pc();
    PatchTo(toCond, condPc);
    Paste(cond);
    // Cut and Paste do not count stack slots, so the value that the pasted condition leaves is
    // added by hand before the jump pops it.
    fs_->sp = spLoop + 1;
    PatchTo(EmitMovedCondJump(cond, true), bodyStart);
    MarkTarget();
    EndLoop(condPc, Pc());
  }

  // top: condition; jz end; body; jmp top; end:
  void PlainWhile() {
    MarkTarget();
    int32_t top = Pc();
    int32_t spLoop = fs_->sp;
    Condition();
    int32_t exit = EmitJump(OP_JZ, -1);
    BeginLoop(spLoop, spLoop, false);
    SubStatement();
    EmitJumpBack(OP_JMP, top, 0);
    PatchHere(exit);
    EndLoop(top, Pc());
  }

  void DoWhileStatement() {
    Next();
    MarkTarget();
    int32_t start = Pc();
    BeginLoop(fs_->sp, fs_->sp, false);
    SubStatement();
    if (lex_.token != TK_WHILE) Error("expected 'while'");
    Next();
    MarkTarget();
    // `continue` comes here and not to the top. The body's scope is closed by now, so its locals
    // cannot be named in the condition.
    int32_t cond = Pc();
    Condition();
    PatchTo(EmitCondJump(true), start);
    MarkTarget();
    EndLoop(cond, Pc());
  }

  void ForStatement() {
    Next();
    Expect('(');
    // Taken before the initialiser, so that its variables are popped by the CloseScope at the end.
    // spLoop is taken after it and includes them, so a `break` leaves them on the stack for that
    // same CloseScope.
    size_t nl = fs_->locals.size();
    int32_t outerSp = fs_->sp;
    if (lex_.token == TK_LOCAL) {
      LocalStatementBody();
    } else if (lex_.token != ';') {
      Exp e = CommaExpr();
      Discharge(e);
      EmitPop();
    }
    Expect(';');
    if (!opt_) {
      PlainFor(nl, outerSp);
      return;
    }
    // The condition and the increment are compiled here and moved after the body.
    MarkTarget();
    int32_t spLoop = fs_->sp;
    int32_t condStart = Pc();
    bool hasCond = lex_.token != ';';
    if (hasCond) {
      Exp c = CommaExpr();
      Discharge(c);
    }
    Expect(';');
    CodeBlock cond = Cut(condStart);
    fs_->sp = spLoop;
    int32_t incStart = Pc();
    MarkTarget();
    if (lex_.token != ')') {
      Exp inc = CommaExpr();
      Discharge(inc);
      EmitPop();
    }
    Expect(')');
    CodeBlock inc = Cut(incStart);
    // The condition is tested once on entry and then after each step.
    int32_t skip = -1;
    if (hasCond) {
      // The layout is: entry test, body, step, condition with a jump back to the body. The
      // condition's code is thus present twice, and `continue` lands on the step.
      MarkTarget();
      Paste(cond);
      fs_->sp = spLoop + 1;
      skip = EmitMovedCondJump(cond, false);
    }
    MarkTarget();
    int32_t bodyStart = Pc();
    BeginLoop(spLoop, spLoop, false);
    SubStatement();
    MarkTarget();
    int32_t contPc = Pc();
    Paste(inc);
    MarkTarget();
    if (hasCond) {
      Paste(cond);
      fs_->sp = spLoop + 1;
      int32_t j = EmitMovedCondJump(cond, true);
      auto& code = fs_->proto->code;
      // `i++` (or `i--`) followed by a comparison of i with an integer: one instruction steps and tests.
      if (code[static_cast<size_t>(j)].op == OP_JCMPLK && inc.code.size() == 1 && inc.code[0].op == OP_INCL &&
          (inc.code[0].b & 8) && inc.code[0].a == code[static_cast<size_t>(j)].c && j == contPc + 1) {
        // In `for (local i = 0; i < 10; i++)`, INCL i, JCMPLK i and the data word 10 become
        // FORLOOP i and the same data word. j == contPc + 1 ensures that nothing else runs between
        // step and test. Bit 0x80, which meant jump when true, marks a decrement here.
        Instr step = code[static_cast<size_t>(j)];
        step.op = OP_FORLOOP;
        step.b = static_cast<uint8_t>((step.b & 0x7F) | ((inc.code[0].b & 2) ? 0x80 : 0));
        Instr data = code[static_cast<size_t>(j + 1)];
        code.resize(static_cast<size_t>(contPc));
        code.push_back(step);
        code.push_back(data);
        // The fused instruction starts where the step was, so the `continue` jumps still have the
        // right target.
        j = contPc;
      }
      PatchTo(j, bodyStart);
    } else {
      EmitJumpBack(OP_JMP, bodyStart, 0);
    }
    MarkTarget();
    if (skip >= 0) PatchTo(skip, Pc());
    EndLoop(contPc, Pc());
    CloseScope(nl, outerSp);
  }

  // After the initialisation: top: condition; jz end; body; step; jmp top; end: (the step is compiled before
  // the body and moved after it).
  void PlainFor(size_t nl, int32_t outerSp) {
    MarkTarget();
    int32_t top = Pc();
    int32_t spLoop = fs_->sp;
    int32_t exit = -1;
    if (lex_.token != ';') {
      Exp c = CommaExpr();
      Discharge(c);
      exit = EmitJump(OP_JZ, -1);
    }
    Expect(';');
    MarkTarget();
    int32_t incStart = Pc();
    if (lex_.token != ')') {
      Exp inc = CommaExpr();
      Discharge(inc);
      EmitPop();
    }
    Expect(')');
    CodeBlock inc = Cut(incStart);
    MarkTarget();
    BeginLoop(spLoop, spLoop, false);
    SubStatement();
    MarkTarget();
    // The step starts here, so `continue` runs it before going back to the condition at the top.
    int32_t contPc = Pc();
    Paste(inc);
    EmitJumpBack(OP_JMP, top, 0);
    MarkTarget();
    if (exit >= 0) PatchTo(exit, Pc());
    EndLoop(contPc, Pc());
    CloseScope(nl, outerSp);
  }

  void ForeachStatement() {
    Next();
    Expect('(');
    std::string keyName, valName = ExpectIdentifier();
    if (lex_.token == ',') {
      Next();
      keyName = valName;
      valName = ExpectIdentifier();
    }
    Expect(TK_IN);
    size_t nl = fs_->locals.size();
    int32_t outerSp = fs_->sp;
    Exp c = Expression();
    Discharge(c);
    Expect(')');
    // Four neighbouring slots from base hold container, iterator, key and value. OP_FOREACH is
    // given base alone, so their order must not change. The key slot exists even when the source
    // names just a value.
    int32_t base = fs_->sp - 1;
    DeclareTopAsLocal("@container");
    Emit(OP_LOADNULL, 0, 0, 0, 1);
    DeclareTopAsLocal("@iterator");
    Emit(OP_LOADNULL, 0, 0, 0, 1);
    DeclareTopAsLocal(keyName.empty() ? "@key" : keyName);
    Emit(OP_LOADNULL, 0, 0, 0, 1);
    DeclareTopAsLocal(valName);
    MarkTarget();
    int32_t loopPc = Pc();
    // Operand a is the exit offset, patched after the body. The jump back and `continue` both land
    // on this instruction.
    Emit(OP_FOREACH, 0, 0, static_cast<uint16_t>(base), 0);
    int32_t exitJump = Pc() - 1;
    BeginLoop(fs_->sp, fs_->sp, false);
    SubStatement();
    EmitJumpBack(OP_JMP, loopPc, 0);
    PatchHere(exitJump);
    EndLoop(loopPc, Pc());
    // The normal exit and a `break` both arrive with the four slots in place, and they are popped
    // here for both.
    CloseScope(nl, outerSp);
  }

  void SwitchStatement() {
    Next();
    Condition();
    size_t nl = fs_->locals.size();
    // The height without the subject. Condition left the subject on the stack, and it becomes a
    // hidden local so that the tests can load it again.
    int32_t outerSp = fs_->sp - 1;
    DeclareTopAsLocal("@switch");
    int32_t subject = fs_->sp - 1;
    Expect('{');
    BeginLoop(outerSp, outerSp, true);
    // nextTest is a failed test waiting for the next case, and fall is the jump at the end of a
    // body that enters the next body past its test. With cases 1 and 2, a failed first test goes
    // to the second test, while a first body without `break` goes on into the second body.
    int32_t nextTest = -1, fall = -1;
    while (lex_.token == TK_CASE) {
      Next();
      if (nextTest >= 0) PatchHere(nextTest);
      Emit(OP_LOADLOCAL, subject, 0, 0, 1);
      Exp v = Expression();
      Discharge(v);
      Emit(OP_EQ, 0, 0, 0, -1);
      nextTest = EmitJump(OP_JZ, -1);
      if (fall >= 0) PatchHere(fall);
      Expect(':');
      CaseBody();
      fall = EmitJump(OP_JMP, 0);
    }
    if (nextTest >= 0) PatchHere(nextTest);
    // `default` has to come after the cases, since a closing brace is expected behind its body.
    if (lex_.token == TK_DEFAULT) {
      Next();
      Expect(':');
      if (fall >= 0) PatchHere(fall);
      fall = -1;
      CaseBody();
    }
    if (fall >= 0) PatchHere(fall);
    Expect('}');
    MarkTarget();
    // Pops the subject on the ways that arrive without `break`. A `break` has popped it already in
    // EmitLoopExit, so its target has to lie behind this pop.
    CloseScope(nl, outerSp);
    MarkTarget();
    EndLoop(Pc(), Pc());
  }

  void CaseBody() {
    size_t nl = fs_->locals.size();
    int32_t sp = fs_->sp;
    while (lex_.token != TK_CASE && lex_.token != TK_DEFAULT && lex_.token != '}') {
      if (lex_.token == TK_EOF) Error("expected '}'");
      Statement();
    }
    // Locals of a case end with it, so falling through enters the next body at the same height as
    // its test does.
    CloseScope(nl, sp);
  }

  void TryStatement() {
    Next();
    int32_t sp = fs_->sp;
    // The operand of OP_TRY is the offset of the catch part. ntraps is raised just while the body
    // is compiled: a jump out of it then drops the trap, and a returned call is not made a tail
    // call. In the catch part this trap no longer counts.
    int32_t tryPc = EmitJump(OP_TRY, 0);
    fs_->ntraps++;
    SubStatement();
    fs_->ntraps--;
    Emit(OP_POPTRAP, 1, 0, 0, 0);
    int32_t jmp = EmitJump(OP_JMP, 0);
    if (lex_.token != TK_CATCH) Error("expected 'catch'");
    Next();
    Expect('(');
    std::string name = ExpectIdentifier();
    Expect(')');
    PatchHere(tryPc);
    size_t nl = fs_->locals.size();
    // Set outright and not adjusted: whatever the body had pushed when the error came, the catch
    // part starts at the height of the try plus the error value.
    fs_->sp = sp + 1;  // the VM pushes the error value here
    // No instruction is emitted for that push, so stacksize is raised here.
    if (fs_->sp + 1 > fs_->proto->stacksize) fs_->proto->stacksize = fs_->sp + 1;
    DeclareTopAsLocal(name);
    SubStatement();
    CloseScope(nl, sp);
    PatchHere(jmp);
  }

  void LocalStatement() {
    Next();
    LocalStatementBody();
    OptionalSemicolon();
  }

  void LocalStatementBody() {
    if (lex_.token == TK_FUNCTION) {
      Next();
      std::string name = ExpectIdentifier();
      FunctionBody(name);
      DeclareTopAsLocal(name);
      return;
    }
    // ForStatement calls this with `local` still as the lookahead, while LocalStatement has
    // consumed it.
    if (lex_.token == TK_LOCAL) Next();
    for (;;) {
      std::string name = ExpectIdentifier();
      if (lex_.token == '=') {
        Next();
        Exp e = Expression();
        Discharge(e);
      } else {
        Emit(OP_LOADNULL, 0, 0, 0, 1);
      }
      // Declared after its value is compiled, so in `local x = x` the right side means an outer x.
      // The value stays where it was pushed, and that position becomes the variable's slot.
      DeclareTopAsLocal(name);
      if (lex_.token != ',') break;
      Next();
    }
  }
};

}  // namespace

// Turns the CompileError thrown by the parser into a return value. On failure proto keeps what it
// held before, and err receives the message and position. Other exceptions, such as
// std::bad_alloc, pass through to the caller.
bool CompileBuffer(Heap* heap, const char* src, size_t len, const std::string& sourceName, Value& proto,
                   CompileError& err, bool debugInfo, Table* constTable, bool optimize) {
  try {
    Compiler c(heap, src, len, sourceName, debugInfo, constTable, optimize);
    proto = c.CompileMain();
    return true;
  } catch (CompileError& e) {
    err = e;
    return false;
  }
}

}  // namespace sq

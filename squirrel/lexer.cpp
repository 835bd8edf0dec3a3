#include "squirrel/lexer.h"

#include <cstdlib>
#include <cstring>
#include <unordered_map>

namespace sq {

namespace {

const std::unordered_map<std::string, int>& Keywords() {
  static const std::unordered_map<std::string, int> k = {
      {"while", TK_WHILE}, {"do", TK_DO}, {"if", TK_IF}, {"else", TK_ELSE}, {"break", TK_BREAK},
      {"continue", TK_CONTINUE}, {"return", TK_RETURN}, {"null", TK_NULL}, {"function", TK_FUNCTION},
      {"local", TK_LOCAL}, {"for", TK_FOR}, {"foreach", TK_FOREACH}, {"in", TK_IN}, {"typeof", TK_TYPEOF},
      {"delete", TK_DELETE}, {"try", TK_TRY}, {"catch", TK_CATCH}, {"throw", TK_THROW}, {"clone", TK_CLONE},
      {"yield", TK_YIELD}, {"resume", TK_RESUME}, {"switch", TK_SWITCH}, {"case", TK_CASE},
      {"default", TK_DEFAULT}, {"this", TK_THIS}, {"class", TK_CLASS}, {"extends", TK_EXTENDS},
      {"constructor", TK_CONSTRUCTOR}, {"instanceof", TK_INSTANCEOF}, {"vargc", TK_VARGC},
      {"vargv", TK_VARGV}, {"true", TK_TRUE}, {"false", TK_FALSE}, {"static", TK_STATIC},
      {"delegate", TK_DELEGATE}, {"enum", TK_ENUM}, {"const", TK_CONST},
      {"__LINE__", TK___LINE__}, {"__FILE__", TK___FILE__}};
  return k;
}

int HexDigit(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsIdStart(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsIdChar(int c) { return IsIdStart(c) || (c >= '0' && c <= '9'); }

}  // namespace

Lexer::Lexer(const char* src, size_t len) : src_(src), len_(len) {}

void Lexer::Error(const std::string& msg) const { throw CompileError{msg, curLine_, curCol_}; }

void Lexer::Advance() {
  if (pos_ < len_) {
    if (src_[pos_] == '\n') {
      ++curLine_;
      curCol_ = 1;
    } else {
      ++curCol_;
    }
    ++pos_;
  }
}

int Lexer::Next() {
  prevLine = line;
  newlineBefore = false;
  for (;;) {
    int c = Peek();
    if (c == -1) {
      line = curLine_;
      column = curCol_;
      return token = TK_EOF;
    }
    if (c == '\n') {
      newlineBefore = true;
      Advance();
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f' || c == 0) {
      Advance();
      continue;
    }
    if (c == '/' && Peek(1) == '/') {
      while (Peek() != -1 && Peek() != '\n') Advance();
      continue;
    }
    if (c == '#') {
      while (Peek() != -1 && Peek() != '\n') Advance();
      continue;
    }
    if (c == '/' && Peek(1) == '*') {
      Advance();
      Advance();
      for (;;) {
        if (Peek() == -1) Error("missing \"*/\" in comment");
        if (Peek() == '*' && Peek(1) == '/') {
          Advance();
          Advance();
          break;
        }
        if (Peek() == '\n') newlineBefore = true;
        Advance();
      }
      continue;
    }
    break;
  }
  line = curLine_;
  column = curCol_;
  int c = Peek();
  auto two = [&](int tok) {
    Advance();
    Advance();
    return token = tok;
  };
  auto one = [&]() {
    Advance();
    return token = c;
  };
  int c1 = Peek(1);
  switch (c) {
    case '"':
    case '\'':
      ReadString(static_cast<char>(c));
      return token;
    case '@':
      if (c1 == '"') {
        ReadVerbatim();
        return token;
      }
      return one();
    case '=': return c1 == '=' ? two(TK_EQ) : one();
    case '!': return c1 == '=' ? two(TK_NE) : one();
    case '<':
      if (c1 == '=') {
        if (Peek(2) == '>') {
          Advance();
          return two(TK_3WAYCMP);
        }
        return two(TK_LE);
      }
      if (c1 == '-') return two(TK_NEWSLOT);
      if (c1 == '<') return two(TK_SHL);
      if (c1 == '/') return two(TK_ATTR_OPEN);
      return one();
    case '>':
      if (c1 == '=') return two(TK_GE);
      if (c1 == '>') {
        if (Peek(2) == '>') {
          Advance();
          return two(TK_USHR);
        }
        return two(TK_SHR);
      }
      return one();
    case '&': return c1 == '&' ? two(TK_AND) : one();
    case '|': return c1 == '|' ? two(TK_OR) : one();
    case ':': return c1 == ':' ? two(TK_DOUBLE_COLON) : one();
    case '+':
      if (c1 == '=') return two(TK_PLUSEQ);
      if (c1 == '+') return two(TK_PLUSPLUS);
      return one();
    case '-':
      if (c1 == '=') return two(TK_MINUSEQ);
      if (c1 == '-') return two(TK_MINUSMINUS);
      return one();
    case '*': return c1 == '=' ? two(TK_MULEQ) : one();
    case '%': return c1 == '=' ? two(TK_MODEQ) : one();
    case '/':
      if (c1 == '=') return two(TK_DIVEQ);
      if (c1 == '>') return two(TK_ATTR_CLOSE);
      return one();
    case '.':
      if (c1 == '.' && Peek(2) == '.') {
        Advance();
        return two(TK_VARPARAMS);
      }
      if (c1 >= '0' && c1 <= '9') {
        ReadNumber();
        return token;
      }
      return one();
    case '{': case '}': case '(': case ')': case '[': case ']': case ';': case ',': case '?': case '^':
    case '~':
      return one();
    default:
      break;
  }
  if (c >= '0' && c <= '9') {
    ReadNumber();
    return token;
  }
  if (IsIdStart(c)) return token = ReadIdentifier();
  Error("unexpected character");
}

void Lexer::ReadString(char quote) {
  Advance();
  text.clear();
  for (;;) {
    int c = Peek();
    if (c == -1) Error("unfinished string");
    if (c == '\n') Error("newline in a constant");
    if (c == quote) {
      Advance();
      break;
    }
    if (c == '\\') {
      Advance();
      int e = Peek();
      switch (e) {
        case 't': text += '\t'; Advance(); break;
        case 'a': text += '\a'; Advance(); break;
        case 'b': text += '\b'; Advance(); break;
        case 'n': text += '\n'; Advance(); break;
        case 'r': text += '\r'; Advance(); break;
        case 'v': text += '\v'; Advance(); break;
        case 'f': text += '\f'; Advance(); break;
        case '0': text += '\0'; Advance(); break;
        case '\\': text += '\\'; Advance(); break;
        case '"': text += '"'; Advance(); break;
        case '\'': text += '\''; Advance(); break;
        case 'x': {
          Advance();
          if (HexDigit(Peek()) < 0) Error("hexadecimal number expected");
          int v = 0;
          for (int n = 0; n < 2 && HexDigit(Peek()) >= 0; ++n) {
            v = v * 16 + HexDigit(Peek());
            Advance();
          }
          text += static_cast<char>(v);
          break;
        }
        default:
          Error("unrecognised escaper char");
      }
      continue;
    }
    text += static_cast<char>(c);
    Advance();
  }
  if (quote == '\'') {
    if (text.empty()) Error("empty constant");
    if (text.size() != 1) Error("constant too long");
    ivalue = static_cast<signed char>(text[0]);
    token = TK_INTEGER;
  } else {
    token = TK_STRING;
  }
}

void Lexer::ReadVerbatim() {
  Advance();  // @
  Advance();  // "
  text.clear();
  for (;;) {
    int c = Peek();
    if (c == -1) Error("unfinished string");
    if (c == '"') {
      if (Peek(1) == '"') {
        text += '"';
        Advance();
        Advance();
        continue;
      }
      Advance();
      break;
    }
    text += static_cast<char>(c);
    Advance();
  }
  token = TK_STRING;
}

void Lexer::ReadNumber() {
  size_t start = pos_;
  if (Peek() == '0' && (Peek(1) == 'x' || Peek(1) == 'X')) {
    Advance();
    Advance();
    if (HexDigit(Peek()) < 0) Error("expected hex digits after '0x'");
    uint32_t v = 0;
    int ndigits = 0;
    while (HexDigit(Peek()) >= 0) {
      if (++ndigits > 8) Error("too many digits for an Hex number");
      v = v * 16 + static_cast<uint32_t>(HexDigit(Peek()));
      Advance();
    }
    ivalue = static_cast<int32_t>(v);
    token = TK_INTEGER;
    return;
  }
  bool isFloat = false;
  bool leadingZero = Peek() == '0';
  while (Peek() >= '0' && Peek() <= '9') Advance();
  if (leadingZero && pos_ - start > 1 && Peek() != '.' && Peek() != 'e' && Peek() != 'E') {
    // A leading zero makes an octal literal (0755); like decimal ones they keep their low 32 bits.
    if (IsIdStart(Peek())) Error("invalid number");
    uint32_t v = 0;
    for (size_t k = start; k < pos_; ++k) {
      int d = src_[k] - '0';
      if (d > 7) Error("invalid octal number");
      v = v * 8 + static_cast<uint32_t>(d);
    }
    ivalue = static_cast<int32_t>(v);
    token = TK_INTEGER;
    return;
  }
  if (Peek() == '.') {
    isFloat = true;
    Advance();
    while (Peek() >= '0' && Peek() <= '9') Advance();
  }
  if (Peek() == 'e' || Peek() == 'E') {
    isFloat = true;
    Advance();
    if (Peek() == '+' || Peek() == '-') Advance();
    if (!(Peek() >= '0' && Peek() <= '9')) Error("exponent expected");
    while (Peek() >= '0' && Peek() <= '9') Advance();
  }
  if (IsIdStart(Peek())) Error("invalid number");
  std::string digits(src_ + start, pos_ - start);
  if (isFloat) {
    fvalue = static_cast<float>(std::strtod(digits.c_str(), nullptr));
    token = TK_FLOAT;
  } else {
    // Integer literals keep 32 bits; larger ones wrap as the original's conversion did.
    uint64_t v = 0;
    for (char ch : digits) v = v * 10 + static_cast<uint64_t>(ch - '0');
    ivalue = static_cast<int32_t>(static_cast<uint32_t>(v));
    token = TK_INTEGER;
  }
}

int Lexer::ReadIdentifier() {
  text.clear();
  while (IsIdChar(Peek())) {
    text += static_cast<char>(Peek());
    Advance();
  }
  auto& k = Keywords();
  auto it = k.find(text);
  return it == k.end() ? TK_IDENTIFIER : it->second;
}

const char* Lexer::TokenText(int tok) {
  static thread_local char buf[2];
  if (tok > 0 && tok < 256) {
    buf[0] = static_cast<char>(tok);
    buf[1] = 0;
    return buf;
  }
  switch (tok) {
    case TK_EOF: return "end of file";
    case TK_IDENTIFIER: return "identifier";
    case TK_STRING: return "string";
    case TK_INTEGER: return "integer";
    case TK_FLOAT: return "float";
    default: break;
  }
  for (auto& [name, t] : Keywords())
    if (t == tok) return name.c_str();
  return "operator";
}

}  // namespace sq

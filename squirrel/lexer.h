// Tokenizer for script source. It works on bytes: a byte of 0x80-0xFF in a string is copied as it is, and a
// backslash is an escape wherever it appears, also as the second byte of a double-byte character (scripts
// written for the original VM rely on exactly that).
#ifndef SQUIRREL_LEXER_H
#define SQUIRREL_LEXER_H

#include <cstdint>
#include <string>

namespace sq {

enum Tok : int {
  TK_EOF = 0,
  // Single-character tokens use their character code (below 256).
  TK_IDENTIFIER = 256, TK_STRING, TK_INTEGER, TK_FLOAT,
  TK_EQ, TK_NE, TK_LE, TK_GE, TK_AND, TK_OR, TK_NEWSLOT, TK_DOUBLE_COLON, TK_PLUSEQ, TK_MINUSEQ,
  TK_MULEQ, TK_DIVEQ, TK_MODEQ, TK_PLUSPLUS, TK_MINUSMINUS, TK_SHL, TK_SHR, TK_USHR, TK_3WAYCMP,
  TK_VARPARAMS, TK_ATTR_OPEN, TK_ATTR_CLOSE,
  // Keywords.
  TK_WHILE, TK_DO, TK_IF, TK_ELSE, TK_BREAK, TK_CONTINUE, TK_RETURN, TK_NULL, TK_FUNCTION, TK_LOCAL,
  TK_FOR, TK_FOREACH, TK_IN, TK_TYPEOF, TK_DELETE, TK_TRY, TK_CATCH, TK_THROW, TK_CLONE, TK_YIELD,
  TK_RESUME, TK_SWITCH, TK_CASE, TK_DEFAULT, TK_THIS, TK_CLASS, TK_EXTENDS, TK_CONSTRUCTOR,
  TK_INSTANCEOF, TK_VARGC, TK_VARGV, TK_TRUE, TK_FALSE, TK_STATIC, TK_DELEGATE, TK_BASE, TK_ENUM,
  TK_CONST, TK___LINE__, TK___FILE__, TK_PARENT
};

struct CompileError {
  std::string message;
  int32_t line;
  int32_t column;
};

class Lexer {
 public:
  Lexer(const char* src, size_t len);
  // Reads the next token; throws CompileError on malformed input.
  int Next();
  int token = TK_EOF;
  std::string text;      // identifier name or string contents
  int32_t ivalue = 0;
  float fvalue = 0.0f;
  int32_t line = 1;       // line of the current token
  int32_t column = 1;
  bool newlineBefore = false;  // a line feed lay between the previous token and this one
  int32_t prevLine = 1;
  [[noreturn]] void Error(const std::string& msg) const;
  static const char* TokenText(int tok);

 private:
  int Peek(size_t ahead = 0) const { return pos_ + ahead < len_ ? static_cast<uint8_t>(src_[pos_ + ahead]) : -1; }
  void Advance();
  void ReadString(char quote);
  void ReadVerbatim();
  void ReadNumber();
  int ReadIdentifier();
  const char* src_;
  size_t len_;
  size_t pos_ = 0;
  int32_t curLine_ = 1;
  int32_t curCol_ = 1;
};

}  // namespace sq

#endif  // SQUIRREL_LEXER_H

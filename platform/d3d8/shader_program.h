#pragma once
// Shader tokens (as D3DXAssembleShader writes them and CreateVertexShader / CreatePixelShader take them)
// decoded into a program the rasteriser runs. The token layout is Direct3D 8's: a version token, then
// per instruction an opcode token followed by a destination and source parameter tokens, ending with
// 0x0000FFFF.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/d3d8.h"

namespace platform::d3d8 {

// Opcodes (low 16 bits of an instruction token); bit 30 marks a co-issued instruction.
enum ShaderOpcode : uint32_t {
  kOpMov = 1,
  kOpAdd = 2,
  kOpSub = 3,
  kOpMad = 4,
  kOpMul = 5,
  kOpMin = 10,
  kOpMax = 11,
  kOpTexCoord = 64,  // texcrd in ps.1.4
  kOpTex = 66,       // tex in ps.1.0-1.3, texld in ps.1.4
  kOpCmp = 88,
  kOpPhase = 0xFFFD,
  kOpEnd = 0xFFFF,
};
constexpr uint32_t kCoIssueBit = 0x40000000u;

// Register types (bits 28-30 of a parameter token).
enum ShaderRegister : uint8_t {
  kRegTemp = 0,
  kRegInput = 1,
  kRegConst = 2,
  kRegTexture = 3,   // ps t#
  kRegRastOut = 4,   // vs oPos
  kRegAttrOut = 5,   // vs oD#
  kRegTexCrdOut = 6, // vs oT#
};

// Source modifiers (bits 24-27 of a source token).
enum SourceModifier : uint8_t {
  kSrcNone = 0,
  kSrcNegate = 1,
  kSrcBias = 2,
  kSrcBiasNegate = 3,
  kSrcSign = 4,  // _bx2
  kSrcSignNegate = 5,
  kSrcComplement = 6,  // 1-
  kSrcX2 = 7,
  kSrcX2Negate = 8,
};

struct SourceOperand {
  uint8_t type = 0;
  uint8_t index = 0;
  uint8_t swizzle[4] = {0, 1, 2, 3};
  uint8_t modifier = kSrcNone;
};

struct DestOperand {
  uint8_t type = 0;
  uint8_t index = 0;
  uint8_t mask = 0xF;    // bit 0 x/r ... bit 3 w/a
  bool saturate = false;
  int8_t shift = 0;      // 1: _x2, 2: _x4, -1: _d2
};

struct ShaderInstruction {
  uint32_t opcode = 0;
  bool coissue = false;
  DestOperand dest;
  SourceOperand source[3];
  int sourceCount = 0;
};

/// A ps.1.0-1.3 program that does nothing but sum weighted texture taps into r0:
///   tex tN ...                      (each tap's register sampled from its stage first)
///   mul r0, tA, cA                  (either source order)
///   mad r0, tB, cB, r0              (once per further tap)
/// on all four components, with no modifier, swizzle, shift, saturation or co-issue. Blur passes are
/// made of such programs, so the rasteriser runs them with a loop of their own.
struct TapSumForm {
  int taps = 0;
  uint8_t stage[4] = {};     // texture register (and stage) of each tap, in program order
  uint8_t constant[4] = {};  // constant register weighing it
};

struct ShaderProgram {
  bool pixel = false;
  uint32_t major = 0, minor = 0;
  std::vector<ShaderInstruction> code;
  std::vector<DWORD> tokens;  // as given, for the record
  /// Set when the program has that form; found once, when the program is decoded.
  bool tapSum = false;
  TapSumForm tapSumForm;
};

/// Decodes and checks tokens; false with a reason for anything outside the supported subset.
bool DecodeShader(const DWORD* tokens, bool pixel, ShaderProgram* program, std::string* error);

/// Whether a decoded pixel program is a tap sum, and which.
bool FindTapSumForm(const ShaderProgram& program, TapSumForm* form);

/// Encoding helpers shared with the assembler.
uint32_t EncodeDest(const DestOperand& dest);
uint32_t EncodeSource(const SourceOperand& source);

/// Parameters an opcode takes (destination included) in a program of this kind and version;
/// -1 when the opcode is not part of it.
int ShaderParameterCount(uint32_t opcode, bool pixel, uint32_t major, uint32_t minor);

}  // namespace platform::d3d8

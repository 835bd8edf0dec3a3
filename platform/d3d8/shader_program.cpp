/*
 * Turns Direct3D 8 shader token streams into instruction lists, and packs single operands the
 * other way into parameter tokens. DecodeShader walks a stream once, asking ShaderParameterCount
 * how many parameter tokens follow each opcode and checking every register against RegisterLimit.
 * A finished pixel program then goes to FindTapSumForm, which indexes its arrays by register
 * number and so relies on those range checks. No state is shared between calls, and the caller's
 * program is written only when decoding succeeds.
 */
#include "platform/d3d8/shader_program.h"

namespace platform::d3d8 {

// A negative shift is kept as four-bit two's complement: -1 becomes 0xF, which DecodeShader turns
// back into -1. A plain r0 with the full mask packs to 0x800F0000.
uint32_t EncodeDest(const DestOperand& d) {
  return 0x80000000u | (static_cast<uint32_t>(d.type & 7) << 28) | (static_cast<uint32_t>(d.shift & 0xF) << 24) |
         (d.saturate ? 1u << 20 : 0u) | (static_cast<uint32_t>(d.mask & 0xF) << 16) | d.index;
}

// Each component's selector takes two bits, the first lowest, so the identity swizzle packs to
// 0xE4 and an unmodified c0 becomes 0xA0E40000.
uint32_t EncodeSource(const SourceOperand& s) {
  uint32_t swizzle = 0;
  for (int i = 0; i < 4; ++i) swizzle |= static_cast<uint32_t>(s.swizzle[i] & 3) << (2 * i);
  return 0x80000000u | (static_cast<uint32_t>(s.type & 7) << 28) | (static_cast<uint32_t>(s.modifier & 0xF) << 24) |
         (swizzle << 16) | s.index;
}

int ShaderParameterCount(uint32_t opcode, bool pixel, uint32_t major, uint32_t minor) {
  const bool ps14 = pixel && major == 1 && minor >= 4;
  switch (opcode) {
    case kOpMov:
      return 2;
    case kOpAdd:
    case kOpSub:
    case kOpMul:
      return 3;
    case kOpMad:
      return 4;
    case kOpMin:
    case kOpMax:
      return pixel ? -1 : 3;
    case kOpTex:
      // Before ps.1.4 the destination t# also names the stage and coordinates, so it is the sole
      // parameter; ps.1.4 names the coordinate source separately.
      return pixel ? (ps14 ? 2 : 1) : -1;
    case kOpTexCoord:
      return ps14 ? 2 : -1;
    case kOpCmp:
      return ps14 ? 4 : -1;
    case kOpPhase:
      // Zero is a valid count, an instruction with no parameter tokens, and must stay distinct
      // from -1.
      return ps14 ? 0 : -1;
    default:
      return -1;
  }
}

namespace {

// The result is a count, so valid indices lie below it; 0 refuses every index and thereby the
// whole register type.
int RegisterLimit(uint8_t type, bool pixel, bool ps14) {
  if (pixel) {
    switch (type) {
      case kRegTemp: return ps14 ? 6 : 2;
      case kRegInput: return 2;
      case kRegConst: return 8;
      case kRegTexture: return ps14 ? 6 : 4;
      default: return 0;
    }
  }
  switch (type) {
    case kRegTemp: return 12;
    case kRegInput: return 16;
    case kRegConst: return 96;
    case kRegRastOut: return 1;
    case kRegAttrOut: return 2;
    case kRegTexCrdOut: return 8;
    default: return 0;
  }
}

bool Plain(const SourceOperand& s) {
  return s.modifier == kSrcNone && s.swizzle[0] == 0 && s.swizzle[1] == 1 && s.swizzle[2] == 2 && s.swizzle[3] == 3;
}

}  // namespace

bool FindTapSumForm(const ShaderProgram& program, TapSumForm* form) {
  if (!program.pixel || program.major != 1 || program.minor >= 4) return false;
  TapSumForm f;
  bool sampled[4] = {};
  bool started = false;
  for (const ShaderInstruction& ins : program.code) {
    if (ins.coissue || ins.dest.saturate || ins.dest.shift != 0 || ins.dest.mask != 0xF) return false;
    if (ins.opcode == kOpTex) {
      // Sampling after the sum has begun would be harmless, but no blur does it; keep the form narrow.
      if (started || ins.dest.type != kRegTexture) return false;
      // The index fits the array because decoding limits t# to four registers in ps.1.0-1.3.
      sampled[ins.dest.index] = true;
      continue;
    }
    const bool first = !started;
    // The tap count is tested before anything is stored, so a fifth tap is refused instead of
    // running past the four-entry arrays.
    if (ins.dest.type != kRegTemp || ins.dest.index != 0 || f.taps == 4) return false;
    if (first ? ins.opcode != kOpMul : ins.opcode != kOpMad) return false;
    const SourceOperand& a = ins.source[0];
    const SourceOperand& b = ins.source[1];
    if (!Plain(a) || !Plain(b)) return false;
    if (!first) {
      const SourceOperand& sum = ins.source[2];
      if (!Plain(sum) || sum.type != kRegTemp || sum.index != 0) return false;
    }
    // Multiplication commutes, so either order is accepted. Two textures or two constants fail the
    // type checks that follow.
    const SourceOperand* texture = a.type == kRegTexture ? &a : &b;
    const SourceOperand* constant = a.type == kRegTexture ? &b : &a;
    if (texture->type != kRegTexture || constant->type != kRegConst || !sampled[texture->index]) return false;
    f.stage[f.taps] = texture->index;
    f.constant[f.taps] = constant->index;
    ++f.taps;
    started = true;
  }
  if (f.taps == 0) return false;
  *form = f;
  return true;
}

bool DecodeShader(const DWORD* tokens, bool pixel, ShaderProgram* program, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  if (!tokens) return fail("no tokens");
  const DWORD version = tokens[0];
  if ((version >> 16) != (pixel ? 0xFFFFu : 0xFFFEu)) return fail("not a shader of this kind");
  ShaderProgram p;
  p.pixel = pixel;
  p.major = D3DSHADER_VERSION_MAJOR(version);
  p.minor = D3DSHADER_VERSION_MINOR(version);
  if (p.major != 1 || p.minor > (pixel ? 4u : 1u)) return fail("unsupported version");
  const bool ps14 = pixel && p.minor == 4;
  size_t at = 1;
  // A token stream is bounded only by its end token; cap it so garbage cannot run away.
  constexpr size_t kMaxTokens = 4096;
  int phases = 0;
  for (;;) {
    if (at >= kMaxTokens) return fail("no end token");
    const DWORD token = tokens[at++];
    const uint32_t opcode = token & 0xFFFF;
    if (opcode == kOpEnd) break;
    const int count = ShaderParameterCount(opcode, pixel, p.major, p.minor);
    // Without a parameter count the start of the next instruction is unknown, so decoding cannot
    // skip ahead.
    if (count < 0) return fail("unsupported instruction");
    ShaderInstruction ins;
    ins.opcode = opcode;
    ins.coissue = (token & kCoIssueBit) != 0;
    if (opcode == kOpPhase && ++phases > 1) return fail("more than one phase");
    for (int i = 0; i < count; ++i) {
      const DWORD param = tokens[at++];
      if (!(param & 0x80000000u)) return fail("bad parameter token");
      const uint8_t type = static_cast<uint8_t>((param >> 28) & 7);
      const uint8_t index = static_cast<uint8_t>(param & 0x7FF);
      if (index >= RegisterLimit(type, pixel, ps14)) return fail("register out of range");
      if (i == 0) {
        ins.dest.type = type;
        ins.dest.index = index;
        ins.dest.mask = static_cast<uint8_t>((param >> 16) & 0xF);
        ins.dest.saturate = (param >> 20) & 1;
        int shift = static_cast<int>((param >> 24) & 0xF);
        // Sign-extends four bits: 0xF gives -1 (_d2), while 2 stays 2 (_x4).
        ins.dest.shift = static_cast<int8_t>(shift >= 8 ? shift - 16 : shift);
        if (ins.dest.shift < -1 || ins.dest.shift > 2) return fail("bad result shift");
        if (ins.dest.mask == 0) return fail("empty write mask");
      } else {
        SourceOperand& s = ins.source[i - 1];
        s.type = type;
        s.index = index;
        s.modifier = static_cast<uint8_t>((param >> 24) & 0xF);
        if (s.modifier > kSrcX2Negate) return fail("bad source modifier");
        for (int c = 0; c < 4; ++c) s.swizzle[c] = static_cast<uint8_t>((param >> (16 + 2 * c)) & 3);
      }
    }
    ins.sourceCount = count > 0 ? count - 1 : 0;
    p.code.push_back(ins);
  }
  // The position is already past the end token, so the kept copy includes it.
  p.tokens.assign(tokens, tokens + at);
  if (pixel) p.tapSum = FindTapSumForm(p, &p.tapSumForm);
  *program = std::move(p);
  return true;
}

}  // namespace platform::d3d8

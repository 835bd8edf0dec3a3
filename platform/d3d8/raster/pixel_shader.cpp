// Pixel shaders, run over a span at a time with one float array per register component.

#include "platform/d3d8/raster/internal.h"

namespace platform::d3d8 {
namespace raster_detail {

namespace {

// Bytes to floats in 0..1 without a division per channel.
struct ByteToFloat {
  float table[256];
  // Entry i holds i / 255, so byte 0 gives 0.0, 255 gives exactly 1.0 and 51 gives 0.2.
  ByteToFloat() {
    for (int i = 0; i < 256; ++i) table[i] = static_cast<float>(i) / 255.0f;
  }
};
// Filled during static initialisation and only read afterwards, so every runner can share it.
const ByteToFloat kByteToFloat;

}  // namespace

PixelShaderRunner::PixelShaderRunner(const RasterState& state, const Sampler* samplers)
    : state_(state), samplers_(samplers) {
  // The program is dereferenced here and again in Run, so a runner may only be made for a state
  // that has a pixel shader set.
  const ShaderProgram& p = *state.pixelShader;
  ps14_ = p.minor >= 4;
  // Bound on the size of a result: Write and ComputeInPlace clamp to -range_..range_ unless the
  // destination saturates.
  range_ = ps14_ ? 8.0f : 1.0f;
  // Only the registers the program names are ever read or written: only they are set up (a draw's runner
  // is made afresh for each draw and band, and all of them are some twenty kilobytes). Scratch (args_,
  // pending_) is written before it is read.
  uint32_t named[kRegTexture + 1] = {};
  // One bit mask per register file, bit N standing for register N. Types above kRegTexture have no
  // slot in the array, hence the type test before each index.
  for (const auto& ins : p.code) {
    for (int k = 0; k < ins.sourceCount; ++k)
      if (ins.source[k].type <= kRegTexture) named[ins.source[k].type] |= 1u << ins.source[k].index;
    if (ins.dest.type <= kRegTexture) named[ins.dest.type] |= 1u << ins.dest.index;
  }
  // r0 is the output, read whether the program names it or not (the runner is reused from draw to draw).
  named[kRegTemp] |= 1u;
  for (int r = 0; r < 6; ++r)
    if (named[kRegTemp] & (1u << r)) std::memset(temp_[r], 0, sizeof(temp_[r]));
  for (int r = 0; r < 2; ++r)
    if (named[kRegInput] & (1u << r)) std::memset(input_[r], 0, sizeof(input_[r]));
  for (int r = 0; r < 4; ++r)
    if (named[kRegTexture] & (1u << r)) std::memset(texture_[r], 0, sizeof(texture_[r]));
  // Shared read-only lanes. They stand in for operands an instruction lacks and for the third and
  // fourth components of a ps.1.4 coordinate.
  std::fill(std::begin(zeros_), std::end(zeros_), 0.0f);
  std::fill(std::begin(ones_), std::end(ones_), 1.0f);
  for (int c = 0; c < 8; ++c)
    for (int k = 0; k < 4; ++k) {
      // Constants are held to -1..1 in either version, so 1.5 becomes 1.0 even where range_ is 8.
      constants_[c][k] = std::clamp(state.psConst[c][k], -1.0f, 1.0f);
      // Each constant is spread over a whole span so that Read can hand out a lane pointer for it
      // as for any other register.
      if (named[kRegConst] & (1u << c))
        std::fill(constantLanes_[c][k], constantLanes_[c][k] + kSpan, constants_[c][k]);
    }
  // Temporaries read before any write start each span at zero, so no value leaks between spans.
  // Texture registers of ps.1.0-1.3 read before tex fills them start as their coordinates.
  bool written[6] = {}, sampled[4] = {};
  // Walked in program order, with an instruction's sources looked at before its destination is
  // marked. An opening add r0, r0, r1 therefore counts as reading r0 unwritten and sets bit 0 of
  // zeroTemps_.
  for (const auto& ins : p.code) {
    for (int k = 0; k < ins.sourceCount; ++k) {
      const SourceOperand& src = ins.source[k];
      if (src.type == kRegTemp && !written[src.index]) zeroTemps_ |= 1u << src.index;
      if (src.type == kRegTexture && !ps14_ && !sampled[src.index]) coordTemps_ |= 1u << src.index;
      if (src.type == kRegInput) readsInput_ = true;
    }
    if (ins.dest.type == kRegTemp) written[ins.dest.index] = true;
    if (ins.dest.type == kRegTexture && !ps14_) sampled[ins.dest.index] = true;
  }
}

// Runs each instruction over the whole span before moving to the next. n may be at most kSpan, the
// width of every register lane and of the packed buffer. The coords and triangle pointers are kept
// for Read and TextureInstruction, so both must stay valid until the call returns.
void PixelShaderRunner::Run(int n, const float (*coords)[2][kSpan], const uint32_t* diffuse, uint32_t* out,
                            const Triangle& t, int y, int x0) {
  n_ = n;
  coords_ = coords;
  triangle_ = &t;
  y_ = y;
  x0_ = x0;
  for (int r = 0; r < 6; ++r)
    if (zeroTemps_ & (1u << r)) std::memset(temp_[r], 0, sizeof(temp_[r]));
  if (!ps14_) {
    // ps.1.0-1.3: tN holds coordinate set N until tex replaces it with the texel.
    for (int t = 0; t < 4; ++t) {
      if (!(coordTemps_ & (1u << t))) continue;
      // All kSpan lanes are filled, not just n, because the arithmetic loops run over the full
      // width whatever n is.
      std::memcpy(texture_[t][0], coords[t][0], sizeof(float) * kSpan);
      std::memcpy(texture_[t][1], coords[t][1], sizeof(float) * kSpan);
      std::fill(texture_[t][2], texture_[t][2] + kSpan, 0.0f);
      std::fill(texture_[t][3], texture_[t][3] + kSpan, 1.0f);
    }
  }
  if (readsInput_) {
    for (int i = 0; i < n; ++i) {
      const uint32_t d = diffuse[i];
      // Components 0 to 3 are red, green, blue and alpha, while the packed colour has alpha in its
      // top byte: 0x80FF0000 gives red 1.0 and alpha 128 / 255.
      input_[0][0][i] = kByteToFloat.table[Channel(d, 16)];
      input_[0][1][i] = kByteToFloat.table[Channel(d, 8)];
      input_[0][2][i] = kByteToFloat.table[Channel(d, 0)];
      input_[0][3][i] = kByteToFloat.table[Channel(d, 24)];
    }
  }
  const auto& code = state_.pixelShader->code;
  for (size_t k = 0; k < code.size(); ++k) {
    const ShaderInstruction& ins = code[k];
    // A co-issued pair reads its sources before either result is written.
    if (k + 1 < code.size() && code[k + 1].coissue) {
      // Each half gets its own scratch buffer. Writing the first result before computing the
      // second would let the second read a register its partner had just changed.
      Compute(ins, pending_[0]);
      Compute(code[k + 1], pending_[1]);
      Write(ins.dest, pending_[0]);
      Write(code[k + 1].dest, pending_[1]);
      // Steps over the partner, which has already run; the loop's own increment then passes the
      // first of the pair.
      ++k;
      continue;
    }
    if (ins.opcode == kOpPhase) continue;
    if (ins.opcode == kOpTex || ins.opcode == kOpTexCoord) {
      TextureInstruction(ins);
      continue;
    }
    // The direct path saves the trip through pending_, but it is only right when no component is
    // read after it has been overwritten.
    if (InPlace(ins)) {
      ComputeInPlace(ins);
    } else {
      Compute(ins, pending_[0]);
      Write(ins.dest, pending_[0]);
    }
  }
  // r0 to bytes, four pixels at a time: clamp to 0..1, scale, round, shift into place.
  const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f), full = _mm_set1_ps(255.0f), half = _mm_set1_ps(0.5f);
  // Zero is the second operand of the max, so a value that is not a number becomes 0. Adding a
  // half before truncating rounds to nearest: 0.5 gives 127.5 + 0.5 = 128.
  auto bytes = [&](const float* f) {
    const __m128 v = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(f), zero), one);
    return _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(v, full), half));
  };
  // Groups of four can run past n, so they land here first and only n pixels are copied out. With
  // n = 5, eight are packed and five reach the caller, whose buffer needs no spare room.
  alignas(16) uint32_t packed[kSpan];
  for (int i = 0; i < n; i += 4) {
    const __m128i r = bytes(temp_[0][0] + i), g = bytes(temp_[0][1] + i), b = bytes(temp_[0][2] + i),
                  a = bytes(temp_[0][3] + i);
    const __m128i c = _mm_or_si128(_mm_or_si128(_mm_slli_epi32(a, 24), _mm_slli_epi32(r, 16)),
                                   _mm_or_si128(_mm_slli_epi32(g, 8), b));
    _mm_store_si128(reinterpret_cast<__m128i*>(packed + i), c);
  }
  std::memcpy(out, packed, sizeof(uint32_t) * n);
}

// Returns a pointer to the register's own lane, not a copy, so a later write to that register
// shows through it. A type it does not know reads as zeros.
const float* PixelShaderRunner::Read(uint8_t type, uint8_t index, int component) {
  switch (type) {
    case kRegTemp: return temp_[index][component];
    case kRegInput: return input_[index][component];
    case kRegConst: return constantLanes_[index][component];
    case kRegTexture:
      if (!ps14_) return texture_[index][component];
      // ps.1.4 reads t registers as texture coordinates only.
      return component < 2 ? coords_[index][component] : component == 2 ? zeros_ : ones_;
    default: return zeros_;
  }
}

// Null means the register cannot be written, and callers skip that component. This covers inputs,
// constants and, in ps.1.4, the t registers, which Read serves from the caller's coordinates.
float* PixelShaderRunner::WriteTarget(uint8_t type, uint8_t index, int component) {
  switch (type) {
    case kRegTemp: return temp_[index][component];
    case kRegTexture: return ps14_ ? nullptr : texture_[index][component];
    default: return nullptr;
  }
}

// Without a modifier this is the register lane itself; otherwise the modified values go to
// args_[slot]. Operands of one instruction need different slots, and a result lasts only until its
// slot is filled again, which Compute does for the next component.
const float* PixelShaderRunner::Source(const SourceOperand& s, int component, int slot) {
  const float* r = Read(s.type, s.index, s.swizzle[component]);
  if (s.modifier == kSrcNone) return r;
  float* dst = args_[slot];
  switch (s.modifier) {
    case kSrcNegate: for (int i = 0; i < kSpan; ++i) dst[i] = -r[i]; break;
    case kSrcBias: for (int i = 0; i < kSpan; ++i) dst[i] = r[i] - 0.5f; break;
    case kSrcBiasNegate: for (int i = 0; i < kSpan; ++i) dst[i] = 0.5f - r[i]; break;
    // Maps 0..1 onto -1..1: 0.75 becomes 0.5 and 0.25 becomes -0.5.
    case kSrcSign: for (int i = 0; i < kSpan; ++i) dst[i] = 2.0f * r[i] - 1.0f; break;
    case kSrcSignNegate: for (int i = 0; i < kSpan; ++i) dst[i] = 1.0f - 2.0f * r[i]; break;
    case kSrcComplement: for (int i = 0; i < kSpan; ++i) dst[i] = 1.0f - r[i]; break;
    case kSrcX2: for (int i = 0; i < kSpan; ++i) dst[i] = 2.0f * r[i]; break;
    case kSrcX2Negate: for (int i = 0; i < kSpan; ++i) dst[i] = -2.0f * r[i]; break;
    default: return r;
  }
  return dst;
}

// Leaves raw results in scratch, with shift and clamp left to Write. Components outside the mask
// keep stale values, which is harmless because Write tests the same mask.
void PixelShaderRunner::Compute(const ShaderInstruction& ins, Lanes& result) {
  for (int c = 0; c < 4; ++c) {
    if (!(ins.dest.mask & (1 << c))) continue;
    // The restrict promise holds because result is pending_ scratch, while the sources point into
    // registers, args_, the shared lanes or the coordinates.
    float* __restrict r = result[c];
    const float* a = ins.sourceCount > 0 ? Source(ins.source[0], c, 0) : zeros_;
    const float* b = ins.sourceCount > 1 ? Source(ins.source[1], c, 1) : zeros_;
    const float* d = ins.sourceCount > 2 ? Source(ins.source[2], c, 2) : zeros_;
    switch (ins.opcode) {
      case kOpMov: for (int i = 0; i < kSpan; ++i) r[i] = a[i]; break;
      case kOpAdd: for (int i = 0; i < kSpan; ++i) r[i] = a[i] + b[i]; break;
      case kOpSub: for (int i = 0; i < kSpan; ++i) r[i] = a[i] - b[i]; break;
      case kOpMul: for (int i = 0; i < kSpan; ++i) r[i] = a[i] * b[i]; break;
      case kOpMad: for (int i = 0; i < kSpan; ++i) r[i] = a[i] * b[i] + d[i]; break;
      // Zero counts as not negative and selects the second operand; a value that is not a number
      // fails the test and selects the third.
      case kOpCmp: for (int i = 0; i < kSpan; ++i) r[i] = a[i] >= 0.0f ? b[i] : d[i]; break;
      default: for (int i = 0; i < kSpan; ++i) r[i] = 0.0f; break;
    }
  }
}

// Components are written one after another, so a source that is also the destination must be read
// straight through. For r0.xyz taken from r0.zyx, x would be overwritten before z reads it, so the
// answer is false.
bool PixelShaderRunner::InPlace(const ShaderInstruction& ins) {
  for (int k = 0; k < ins.sourceCount; ++k) {
    const SourceOperand& src = ins.source[k];
    if (src.type != ins.dest.type || src.index != ins.dest.index) continue;
    for (int c = 0; c < 4; ++c)
      if ((ins.dest.mask & (1 << c)) && src.swizzle[c] != c) return false;
  }
  return true;
}

// Does the work of Compute and Write in one pass. The scale and limits are worked out the same way
// in Write, and the two must stay alike or a result would depend on which path an instruction
// took.
void PixelShaderRunner::ComputeInPlace(const ShaderInstruction& ins) {
  const DestOperand& dest = ins.dest;
  const float scale = dest.shift == 1 ? 2.0f : dest.shift == 2 ? 4.0f : dest.shift == -1 ? 0.5f : 1.0f;
  const float lo = dest.saturate ? 0.0f : -range_, hi = dest.saturate ? 1.0f : range_;
  for (int c = 0; c < 4; ++c) {
    if (!(dest.mask & (1 << c))) continue;
    float* r = WriteTarget(dest.type, dest.index, c);
    if (!r) continue;
    const float* a = ins.sourceCount > 0 ? Source(ins.source[0], c, 0) : zeros_;
    const float* b = ins.sourceCount > 1 ? Source(ins.source[1], c, 1) : zeros_;
    const float* d = ins.sourceCount > 2 ? Source(ins.source[2], c, 2) : zeros_;
    // A source may be the destination itself, but only ever the same lane of it.
    float* out = r;
    switch (ins.opcode) {
      case kOpMov: Lane(out, a, b, d, scale, lo, hi, [](float x, float, float) { return x; }); break;
      case kOpAdd: Lane(out, a, b, d, scale, lo, hi, [](float x, float y, float) { return x + y; }); break;
      case kOpSub: Lane(out, a, b, d, scale, lo, hi, [](float x, float y, float) { return x - y; }); break;
      case kOpMul: Lane(out, a, b, d, scale, lo, hi, [](float x, float y, float) { return x * y; }); break;
      case kOpMad: Lane(out, a, b, d, scale, lo, hi, [](float x, float y, float z) { return x * y + z; }); break;
      case kOpCmp: Lane(out, a, b, d, scale, lo, hi, [](float x, float y, float z) { return x >= 0.0f ? y : z; }); break;
      default: Lane(out, a, b, d, scale, lo, hi, [](float, float, float) { return 0.0f; }); break;
    }
  }
}

// Applies shift, then clamp, to the masked components, so saturation acts on the scaled value.
void PixelShaderRunner::Write(const DestOperand& dest, Lanes& result) {
  const float scale = dest.shift == 1 ? 2.0f : dest.shift == 2 ? 4.0f : dest.shift == -1 ? 0.5f : 1.0f;
  const float lo = dest.saturate ? 0.0f : -range_, hi = dest.saturate ? 1.0f : range_;
  for (int c = 0; c < 4; ++c) {
    if (!(dest.mask & (1 << c))) continue;
    float* __restrict r = WriteTarget(dest.type, dest.index, c);
    if (!r) continue;
    const float* v = result[c];
    // For example, 0.3 with shift 2 becomes 1.2, which is cut to 1.0 when range_ is 1 but kept
    // when it is 8.
    for (int i = 0; i < kSpan; ++i) r[i] = std::min(std::max(v[i] * scale, lo), hi);
  }
}

void PixelShaderRunner::TextureInstruction(const ShaderInstruction& ins) {
  const int stage = ins.dest.index;
  const float *u, *v;
  // Zeroed because the conversion below works in fours and may read up to three texels past n_.
  alignas(16) uint32_t texels[kSpan] = {};
  if (!ps14_) {  // tex tN: stage N at coordinate set N
    u = coords_[stage][0];
    v = coords_[stage][1];
    if (triangle_->affine && AffineSampler(samplers_[stage])) {
      // Each coordinate set takes two neighbouring planes, u then v, so stage 1 uses kAttrTex + 2
      // and kAttrTex + 3.
      SampleAffine({.texture = *samplers_[stage].texture,
                    .sampler = samplers_[stage],
                    .u = triangle_->attr[kAttrTex + 2 * stage],
                    .v = triangle_->attr[kAttrTex + 2 * stage + 1],
                    .triangle = *triangle_,
                    .y = y_,
                    .x0 = x0_,
                    .n = n_,
                    .out = texels});
      // Null marks the texels as already fetched, which makes the SampleSpan call below be
      // skipped.
      u = v = nullptr;
    }
  } else {
    const SourceOperand& s = ins.source[0];
    if (ins.opcode == kOpTexCoord) {
      Lanes& r = pending_[0];
      // Each component is copied out at once because Source may reuse slot 0 for the next. Going
      // through Write applies the mask, shift and clamp, so an unshifted coordinate of 10 ends as
      // 8.
      for (int c = 0; c < 3; ++c) std::memcpy(r[c], Source(s, c, 0), sizeof(float) * kSpan);
      std::fill(r[3], r[3] + kSpan, 1.0f);
      Write(ins.dest, r);
      return;
    }
    // These may point into the very register being loaded. That works because the whole span is
    // sampled into texels before any destination lane is written.
    u = Read(s.type, s.index, s.swizzle[0]);
    v = Read(s.type, s.index, s.swizzle[1]);
  }
  if (u) SampleSpan(samplers_[stage], u, v, n_, texels);
  float* dst[4];
  for (int c = 0; c < 4; ++c) dst[c] = WriteTarget(ins.dest.type, ins.dest.index, c);
  // Bit position of red, green, blue and alpha within a packed texel, in component order.
  static const int kShift[4] = {16, 8, 0, 24};
  const __m128i mask = _mm_set1_epi32(255);
  const __m128 scale = _mm_set1_ps(1.0f / 255.0f);
  for (int c = 0; c < 4; ++c) {
    if (!(ins.dest.mask & (1 << c)) || !dst[c]) continue;
    const __m128i shift = _mm_cvtsi32_si128(kShift[c]);
    // The last group may write up to three lanes past n_, which stay inside the register because
    // its lanes are kSpan long.
    for (int i = 0; i < n_; i += 4) {
      const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(texels + i));
      const __m128i byte = _mm_and_si128(_mm_srl_epi32(t, shift), mask);
      _mm_storeu_ps(dst[c] + i, _mm_mul_ps(_mm_cvtepi32_ps(byte), scale));
    }
  }
}

}  // namespace raster_detail

}  // namespace platform::d3d8

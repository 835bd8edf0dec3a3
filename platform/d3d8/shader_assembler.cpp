// D3DXAssembleShader: the shader assembly subset the engine's shaders are written in, into the token
// stream CreateVertexShader / CreatePixelShader take.

#include <atomic>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "platform/com_object.h"
#include "platform/d3d8/shader_program.h"
#include "platform/d3dx8.h"
#include "platform/profile.h"

namespace platform::d3d8 {
namespace {

class Buffer final : public ComObject<ID3DXBuffer> {
 public:
  explicit Buffer(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_ID3DXBuffer) {
      *object = static_cast<ID3DXBuffer*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  void* GetBufferPointer() override { return bytes_.data(); }
  DWORD GetBufferSize() override { return static_cast<DWORD>(bytes_.size()); }

 private:
  std::vector<uint8_t> bytes_;
};

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

int Component(char c) {
  switch (c) {
    case 'x': case 'r': return 0;
    case 'y': case 'g': return 1;
    case 'z': case 'b': return 2;
    case 'w': case 'a': return 3;
    default: return -1;
  }
}

class Assembler {
 public:
  bool Run(const std::string& text, std::vector<DWORD>* tokens, std::string* error) {
    size_t start = 0;
    int line = 0;
    while (start <= text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      ++line;
      std::string l = text.substr(start, end - start);
      start = end + 1;
      // Comments run from ';' or "//" to the end of the line.
      size_t cut = std::min(l.find(';'), l.find("//"));
      if (cut != std::string::npos) l = l.substr(0, cut);
      l = Lower(Trim(l));
      if (l.empty()) continue;
      if (!Line(l)) {
        *error = "(" + std::to_string(line) + "): error: " + error_ + ": " + l;
        return false;
      }
    }
    if (!haveVersion_) {
      *error = "error: no shader version";
      return false;
    }
    out_.push_back(kOpEnd);
    *tokens = std::move(out_);
    return true;
  }

 private:
  bool Fail(const std::string& why) {
    error_ = why;
    return false;
  }

  bool Line(const std::string& l) {
    if (!haveVersion_) return Version(l);
    bool coissue = false;
    std::string body = l;
    if (body[0] == '+') {
      coissue = true;
      body = Trim(body.substr(1));
    }
    size_t space = body.find_first_of(" \t");
    std::string head = body.substr(0, space);
    std::string rest = space == std::string::npos ? "" : Trim(body.substr(space));
    // Instruction name with result modifiers: add_sat, mul_x2 ...
    std::vector<std::string> parts;
    size_t at = 0;
    for (;;) {
      size_t u = head.find('_', at);
      parts.push_back(head.substr(at, u == std::string::npos ? std::string::npos : u - at));
      if (u == std::string::npos) break;
      at = u + 1;
    }
    static const struct {
      const char* name;
      uint32_t opcode;
    } kOps[] = {{"mov", kOpMov}, {"add", kOpAdd},       {"sub", kOpSub},      {"mad", kOpMad},
                {"mul", kOpMul}, {"min", kOpMin},       {"max", kOpMax},      {"tex", kOpTex},
                {"texld", kOpTex}, {"texcrd", kOpTexCoord}, {"cmp", kOpCmp}, {"phase", kOpPhase}};
    uint32_t opcode = 0;
    for (const auto& op : kOps)
      if (parts[0] == op.name) opcode = op.opcode;
    if (opcode == 0) return Fail("unknown or unsupported instruction");
    // tex is the ps.1.0-1.3 spelling, texld the ps.1.4 one.
    if ((parts[0] == "tex" && ps14_) || (parts[0] == "texld" && !ps14_)) return Fail("instruction not in this version");
    const int count = ShaderParameterCount(opcode, pixel_, major_, minor_);
    if (count < 0) return Fail("instruction not in this version");
    DestOperand dest;
    for (size_t i = 1; i < parts.size(); ++i) {
      if (parts[i] == "sat" && pixel_) dest.saturate = true;
      else if (parts[i] == "x2" && pixel_) dest.shift = 1;
      else if (parts[i] == "x4" && pixel_) dest.shift = 2;
      else if (parts[i] == "d2" && pixel_) dest.shift = -1;
      else return Fail("unknown instruction modifier");
    }
    std::vector<std::string> operands;
    if (!rest.empty()) {
      size_t p = 0;
      for (;;) {
        size_t comma = rest.find(',', p);
        operands.push_back(Trim(rest.substr(p, comma == std::string::npos ? std::string::npos : comma - p)));
        if (comma == std::string::npos) break;
        p = comma + 1;
      }
    }
    if (static_cast<int>(operands.size()) != count) return Fail("wrong number of operands");
    out_.push_back(opcode | (coissue ? kCoIssueBit : 0));
    if (count == 0) return true;
    if (!Dest(operands[0], dest)) return false;
    out_.push_back(EncodeDest(dest));
    for (int i = 1; i < count; ++i) {
      SourceOperand src;
      if (!Source(operands[i], src)) return false;
      out_.push_back(EncodeSource(src));
    }
    return true;
  }

  bool Version(const std::string& l) {
    std::string v = l;
    for (char& c : v)
      if (c == '_') c = '.';
    if (v.size() != 6 || v[2] != '.' || v[4] != '.' || !std::isdigit(static_cast<unsigned char>(v[3])) ||
        !std::isdigit(static_cast<unsigned char>(v[5])))
      return Fail("expected a version (vs.1.0, ps.1.0 ... ps.1.4)");
    const std::string kind = v.substr(0, 2);
    major_ = static_cast<uint32_t>(v[3] - '0');
    minor_ = static_cast<uint32_t>(v[5] - '0');
    if (kind == "vs" && major_ == 1 && minor_ <= 1) {
      pixel_ = false;
    } else if (kind == "ps" && major_ == 1 && minor_ <= 4) {
      pixel_ = true;
      ps14_ = minor_ == 4;
    } else {
      return Fail("unsupported shader version");
    }
    haveVersion_ = true;
    out_.push_back(pixel_ ? D3DPS_VERSION(major_, minor_) : D3DVS_VERSION(major_, minor_));
    return true;
  }

  bool Register(const std::string& name, uint8_t* type, uint8_t* index) {
    std::string digits;
    if (!pixel_ && name == "opos") {
      *type = kRegRastOut;
      *index = 0;
      return true;
    }
    if (!pixel_ && name.size() > 2 && name[0] == 'o' && (name[1] == 't' || name[1] == 'd')) {
      *type = name[1] == 't' ? kRegTexCrdOut : kRegAttrOut;
      digits = name.substr(2);
    } else if (!name.empty() && (name[0] == 'r' || name[0] == 'v' || name[0] == 'c' || (pixel_ && name[0] == 't'))) {
      *type = name[0] == 'r' ? kRegTemp : name[0] == 'v' ? kRegInput : name[0] == 'c' ? kRegConst : kRegTexture;
      digits = name.substr(1);
    } else {
      return Fail("unknown register");
    }
    if (digits.empty() || digits.size() > 2) return Fail("bad register number");
    for (char c : digits)
      if (!std::isdigit(static_cast<unsigned char>(c))) return Fail("bad register number");
    *index = static_cast<uint8_t>(std::stoi(digits));
    return true;
  }

  bool Dest(const std::string& text, DestOperand& dest) {
    std::string name = text, mask;
    const size_t dot = text.find('.');
    if (dot != std::string::npos) {
      name = text.substr(0, dot);
      mask = text.substr(dot + 1);
    }
    if (!Register(Trim(name), &dest.type, &dest.index)) return false;
    if (mask.empty()) {
      dest.mask = 0xF;
      return true;
    }
    dest.mask = 0;
    int last = -1;
    for (char c : mask) {
      const int k = Component(c);
      if (k <= last) return Fail("bad write mask");
      last = k;
      dest.mask |= static_cast<uint8_t>(1 << k);
    }
    return true;
  }

  bool Source(const std::string& text, SourceOperand& src) {
    std::string t = text;
    bool negate = false, complement = false;
    if (!t.empty() && t[0] == '-') {
      negate = true;
      t = Trim(t.substr(1));
    }
    if (t.size() > 2 && t[0] == '1' && t[1] == '-') {
      complement = true;
      t = Trim(t.substr(2));
    }
    std::string swizzle;
    const size_t dot = t.find('.');
    if (dot != std::string::npos) {
      swizzle = t.substr(dot + 1);
      t = t.substr(0, dot);
    }
    std::string modifier;
    const size_t u = t.find('_');
    if (u != std::string::npos) {
      modifier = t.substr(u + 1);
      t = t.substr(0, u);
    }
    if (!Register(t, &src.type, &src.index)) return false;
    if (complement) {
      if (negate || !modifier.empty() || !pixel_) return Fail("bad source modifier");
      src.modifier = kSrcComplement;
    } else if (modifier.empty()) {
      src.modifier = negate ? kSrcNegate : kSrcNone;
    } else if (!pixel_) {
      return Fail("bad source modifier");
    } else if (modifier == "bx2") {
      src.modifier = negate ? kSrcSignNegate : kSrcSign;
    } else if (modifier == "bias") {
      src.modifier = negate ? kSrcBiasNegate : kSrcBias;
    } else if (modifier == "x2" && ps14_) {
      src.modifier = negate ? kSrcX2Negate : kSrcX2;
    } else {
      return Fail("bad source modifier");
    }
    if (!swizzle.empty()) {
      if (swizzle.size() > 4) return Fail("bad swizzle");
      for (size_t i = 0; i < 4; ++i) {
        const int k = Component(swizzle[std::min(i, swizzle.size() - 1)]);
        if (k < 0) return Fail("bad swizzle");
        src.swizzle[i] = static_cast<uint8_t>(k);
      }
    }
    return true;
  }

  std::vector<DWORD> out_;
  std::string error_;
  bool haveVersion_ = false;
  bool pixel_ = false;
  bool ps14_ = false;
  uint32_t major_ = 0, minor_ = 0;
};

ID3DXBuffer* MakeBuffer(const void* data, size_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  return new Buffer(std::vector<uint8_t>(p, p + size));
}

}  // namespace
}  // namespace platform::d3d8

HRESULT D3DXAssembleShader(const void* text, UINT length, DWORD flags, ID3DXBuffer** constants, ID3DXBuffer** tokens,
                           ID3DXBuffer** errors) {
  using namespace platform::d3d8;
  if (constants) *constants = nullptr;
  if (errors) *errors = nullptr;
  if (!tokens) return D3DERR_INVALIDCALL;
  *tokens = nullptr;
  if (!text || length == 0) return D3DERR_INVALIDCALL;
  if (platform::ShouldFail("AssembleShader")) return D3DXERR_INVALIDDATA;
  const std::string source(static_cast<const char*>(text), strnlen(static_cast<const char*>(text), length));
  std::vector<DWORD> out;
  std::string error;
  Assembler assembler;
  bool ok = assembler.Run(source, &out, &error);
  if (ok) {
    // The device decodes with the same rules: whatever it would refuse is refused here, with a reason.
    ShaderProgram program;
    ok = DecodeShader(out.data(), (out[0] >> 16) == 0xFFFFu, &program, &error);
  }
  if (!ok) {
    if (errors) *errors = MakeBuffer(error.c_str(), error.size() + 1);
    return D3DXERR_INVALIDDATA;
  }
  *tokens = MakeBuffer(out.data(), out.size() * sizeof(DWORD));
  return D3D_OK;
}

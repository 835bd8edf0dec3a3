#pragma once
// The D3DX 8 utility calls the engine makes: the shader assembler, the result names for log lines and
// two maths routines.

#include "platform/d3d8.h"

/// D3DX's own result for text the assembler does not accept (0x88760B59).
constexpr HRESULT D3DXERR_INVALIDDATA = MakeD3DResult(2905);

/// A block of bytes handed out by D3DX; Release frees it.
struct ID3DXBuffer : IUnknown {
  virtual void* GetBufferPointer() = 0;
  virtual DWORD GetBufferSize() = 0;
};

inline constexpr IID IID_ID3DXBuffer = {0x932E6A7E, 0xC68E, 0x45DD, {0xA7, 0xBF, 0x53, 0xD1, 0x9C, 0x86, 0xDB, 0x1F}};

/// Assembles a "vs.1.0"/"vs.1.1", "ps.1.0" to "ps.1.3" or "ps.1.4" text into shader tokens for
/// CreateVertexShader / CreatePixelShader. Only the instructions the engine's shaders use are known:
/// vs mov add sub mul mad min max; ps.1.0-1.3 tex mov add sub mul mad (co-issue with '+'); ps.1.4 texcrd
/// texld phase mov add sub mul mad cmp; with write masks, swizzles, _sat, negation, 1-, _bx2, _bias.
/// Anything else gives D3DXERR_INVALIDDATA with a message in *errors (when asked for). flags and
/// constants are ignored. Failure injection: "AssembleShader".
HRESULT D3DXAssembleShader(const void* text, UINT length, DWORD flags, ID3DXBuffer** constants,
                           ID3DXBuffer** tokens, ID3DXBuffer** errors);

/// The symbolic name of a result ("D3DERR_INVALIDCALL", "E_OUTOFMEMORY", ...), "Unknown" otherwise.
const char* DXGetErrorString8(HRESULT result);

struct D3DXVECTOR3 : D3DVECTOR {
  D3DXVECTOR3() = default;
  D3DXVECTOR3(float ax, float ay, float az) : D3DVECTOR{ax, ay, az} {}
};

struct D3DXMATRIX : D3DMATRIX {};

/// Rotation about z (roll) first, then x (pitch), then y (yaw), for row vectors.
D3DXMATRIX* D3DXMatrixRotationYawPitchRoll(D3DXMATRIX* out, float yaw, float pitch, float roll);

/// (v, 1) * m divided by the resulting w.
D3DXVECTOR3* D3DXVec3TransformCoord(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m);

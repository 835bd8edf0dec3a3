// The two D3DX maths routines the engine calls.

#include <cmath>

#include "platform/d3dx8.h"

D3DXMATRIX* D3DXMatrixRotationYawPitchRoll(D3DXMATRIX* out, float yaw, float pitch, float roll) {
  // Rz(roll) * Rx(pitch) * Ry(yaw) for row vectors, multiplied out.
  const float cy = std::cos(yaw), sy = std::sin(yaw);
  const float cp = std::cos(pitch), sp = std::sin(pitch);
  const float cr = std::cos(roll), sr = std::sin(roll);
  out->_11 = cr * cy + sr * sp * sy;
  out->_12 = sr * cp;
  out->_13 = -cr * sy + sr * sp * cy;
  out->_14 = 0.0f;
  out->_21 = -sr * cy + cr * sp * sy;
  out->_22 = cr * cp;
  out->_23 = sr * sy + cr * sp * cy;
  out->_24 = 0.0f;
  out->_31 = cp * sy;
  out->_32 = -sp;
  out->_33 = cp * cy;
  out->_34 = 0.0f;
  out->_41 = out->_42 = out->_43 = 0.0f;
  out->_44 = 1.0f;
  return out;
}

D3DXVECTOR3* D3DXVec3TransformCoord(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m) {
  const float x = v->x, y = v->y, z = v->z;
  const float w = x * m->_14 + y * m->_24 + z * m->_34 + m->_44;
  const float inv = w != 0.0f ? 1.0f / w : 0.0f;
  out->x = (x * m->_11 + y * m->_21 + z * m->_31 + m->_41) * inv;
  out->y = (x * m->_12 + y * m->_22 + z * m->_32 + m->_42) * inv;
  out->z = (x * m->_13 + y * m->_23 + z * m->_33 + m->_43) * inv;
  return out;
}

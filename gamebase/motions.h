#pragma once
// The motions the factory makes, one definition per family with the members of a family told apart by a
// row of its parameter table: fade, zoom (12 rows), move (6 rows), rotate (2 rows), each but the noise also
// with an alpha fade; and the two noise motions, which tear the picture into streaks with a pixel shader
// where the device has one and with the software streak transfer elsewhere.
//
// Every motion keeps one to three linear counters that all use the motion's frame count and move in step;
// the out motion is the in motion played backwards, and a motion started while the opposite one runs turns
// back from the point it has reached.

#include <array>
#include <cstdint>

#include "base/math/linear_counter.h"
#include "base/math/random.h"
#include "gamebase/motion_texture.h"

namespace VuskGameSDK4th::GameBase {

/// The counters and the hooks every table motion shares.
class CCounterMotionTexture : public CMotionTextureBase {
 public:
  struct Range {
    int start;
    int end;
  };
  /// For tests and diagnosis: the value of counter i (0 when it does not exist).
  int GetCounterValue(int i) const { return i < m_Count ? m_Counters[i].GetValue() : 0; }
  int GetCounterPos(int i) const { return i < m_Count ? m_Counters[i].GetPos() : 0; }
  int GetCounterCount() const { return m_Count; }

 protected:
  /// Up to three counters, in the order the motion names them.
  void _AddCounter(Range range);

  void _InitIn() override { _Reinit(); }
  void _InitOut() override { _Reinit(); }
  void _SetToEnd() override;
  void _SetToStart() override;
  bool _StepIn() override;
  bool _StepOut() override;
  void _DrawOut(const Base::Math::CMatrix& matrix) override { _DrawIn(matrix); }

  /// (fade value x alpha) / 256 when the motion fades (its last counter), else the alpha.
  int _FadedAlpha(bool fade) const;

  std::array<Base::Math::CLinearCounter, 3> m_Counters;
  std::array<Range, 3> m_Ranges = {};
  int m_Count = 0;

 private:
  void _Reinit();
};

class CFadeMotionTexture : public CCounterMotionTexture {
 public:
  CFadeMotionTexture();

 protected:
  void _DrawIn(const Base::Math::CMatrix& matrix) override;
};

/// One row of the zoom table: a scale is base + gain x f(v), f(v) = v / 1024 (linear) or sin(v + phase);
/// the anchor is a fraction of the width and height.
struct ZoomRow {
  struct Scale {
    float base;
    float gain;
    bool linear;
    int phase;
  };
  int start;
  int end;
  Scale sx;
  Scale sy;
  float anchorX;
  float anchorY;
};
extern const ZoomRow kZoomTable[12];

/// Scales the texture about an anchor (rows 1 to 12), with linear filtering around the draw.
class CZoomMotionTexture : public CCounterMotionTexture {
 public:
  CZoomMotionTexture(int number, bool fade);
  int GetNumber() const { return m_Number; }
  /// The scale factors at zoom value v.
  static void Scale(int number, int v, float& sx, float& sy);

 protected:
  void _DrawIn(const Base::Math::CMatrix& matrix) override;

 private:
  int m_Number;
  bool m_Fade;
};

/// One row of the move table: k = (v >> shift) + add; the offset is sin16 (k) x (sign x h / 2) >> 16.
struct MoveRow {
  int end;
  int shift;
  int add;
  int sign;
};
extern const MoveRow kMoveTable[6];

/// Shifts the texture vertically on a sine curve (rows 1 to 6).
class CMoveMotionTexture : public CCounterMotionTexture {
 public:
  CMoveMotionTexture(int number, bool fade);
  /// The vertical offset at move value v for a source rectangle h texels high.
  static int Offset(int number, int v, int h);

 protected:
  void _DrawIn(const Base::Math::CMatrix& matrix) override;

 private:
  int m_Number;
  bool m_Fade;
};

/// Spins the texture twice about its centre while scaling it: kind 1 grows from nothing, kind 2 shrinks
/// from double size.
class CRotateMotionTexture : public CCounterMotionTexture {
 public:
  CRotateMotionTexture(int number, bool fade);
  /// The angle in sine-table units (0 to 1024) at angle value a.
  static int Angle(int a);

 protected:
  void _DrawIn(const Base::Math::CMatrix& matrix) override;

 private:
  int m_Number;
  bool m_Fade;
};

/// Tears the texture into streaks: horizontal ones that slide sideways, or vertical ones that slide up and
/// down. The noise counter runs from 0 (hidden) to 256 (shown).
class CZyamizyamiMotionTexture : public CCounterMotionTexture {
 public:
  explicit CZyamizyamiMotionTexture(bool vertical);
  bool IsVertical() const { return m_Vertical; }

 protected:
  void _DrawIn(const Base::Math::CMatrix& matrix) override;

 private:
  void _DrawShader(const Base::Math::CMatrix& placed, int v);
  void _DrawSoftware(const Base::Math::CMatrix& placed, int v);
  bool m_Vertical;
};

// The named motions: each member of a family under its own name, as the factory makes it by id.

/// A table motion with its row and fade fixed.
template <class Family, int Number, bool Fade>
class CMotionOf : public Family {
 public:
  CMotionOf() : Family(Number, Fade) {}
};
/// A noise motion with its direction fixed.
template <bool Vertical>
class CNoiseMotionOf : public CZyamizyamiMotionTexture {
 public:
  CNoiseMotionOf() : CZyamizyamiMotionTexture(Vertical) {}
};

using CZoom1MotionTexture = CMotionOf<CZoomMotionTexture, 1, false>;  // id 2
using CZoomFade1MotionTexture = CMotionOf<CZoomMotionTexture, 1, true>;  // id 3
using CZoom2MotionTexture = CMotionOf<CZoomMotionTexture, 2, false>;  // id 4
using CZoomFade2MotionTexture = CMotionOf<CZoomMotionTexture, 2, true>;  // id 5
using CZoom3MotionTexture = CMotionOf<CZoomMotionTexture, 3, false>;  // id 6
using CZoomFade3MotionTexture = CMotionOf<CZoomMotionTexture, 3, true>;  // id 7
using CZoom4MotionTexture = CMotionOf<CZoomMotionTexture, 4, false>;  // id 8
using CZoomFade4MotionTexture = CMotionOf<CZoomMotionTexture, 4, true>;  // id 9
using CZoom5MotionTexture = CMotionOf<CZoomMotionTexture, 5, false>;  // id 10
using CZoomFade5MotionTexture = CMotionOf<CZoomMotionTexture, 5, true>;  // id 11
using CZoom6MotionTexture = CMotionOf<CZoomMotionTexture, 6, false>;  // id 12
using CZoomFade6MotionTexture = CMotionOf<CZoomMotionTexture, 6, true>;  // id 13
using CZoom7MotionTexture = CMotionOf<CZoomMotionTexture, 7, false>;  // id 14
using CZoomFade7MotionTexture = CMotionOf<CZoomMotionTexture, 7, true>;  // id 15
using CZoom8MotionTexture = CMotionOf<CZoomMotionTexture, 8, false>;  // id 16
using CZoomFade8MotionTexture = CMotionOf<CZoomMotionTexture, 8, true>;  // id 17
using CZoom9MotionTexture = CMotionOf<CZoomMotionTexture, 9, false>;  // id 18
using CZoomFade9MotionTexture = CMotionOf<CZoomMotionTexture, 9, true>;  // id 19
using CZoom10MotionTexture = CMotionOf<CZoomMotionTexture, 10, false>;  // id 20
using CZoomFade10MotionTexture = CMotionOf<CZoomMotionTexture, 10, true>;  // id 21
using CZoom11MotionTexture = CMotionOf<CZoomMotionTexture, 11, false>;  // id 22
using CZoomFade11MotionTexture = CMotionOf<CZoomMotionTexture, 11, true>;  // id 23
using CZoom12MotionTexture = CMotionOf<CZoomMotionTexture, 12, false>;  // id 24
using CZoomFade12MotionTexture = CMotionOf<CZoomMotionTexture, 12, true>;  // id 25
using CMove1MotionTexture = CMotionOf<CMoveMotionTexture, 1, false>;  // id 26
using CMoveFade1MotionTexture = CMotionOf<CMoveMotionTexture, 1, true>;  // id 27
using CMove2MotionTexture = CMotionOf<CMoveMotionTexture, 2, false>;  // id 28
using CMoveFade2MotionTexture = CMotionOf<CMoveMotionTexture, 2, true>;  // id 29
using CMove3MotionTexture = CMotionOf<CMoveMotionTexture, 3, false>;  // id 30
using CMoveFade3MotionTexture = CMotionOf<CMoveMotionTexture, 3, true>;  // id 31
using CMove4MotionTexture = CMotionOf<CMoveMotionTexture, 4, false>;  // id 32
using CMoveFade4MotionTexture = CMotionOf<CMoveMotionTexture, 4, true>;  // id 33
using CMove5MotionTexture = CMotionOf<CMoveMotionTexture, 5, false>;  // id 34
using CMoveFade5MotionTexture = CMotionOf<CMoveMotionTexture, 5, true>;  // id 35
using CMove6MotionTexture = CMotionOf<CMoveMotionTexture, 6, false>;  // id 36
using CMoveFade6MotionTexture = CMotionOf<CMoveMotionTexture, 6, true>;  // id 37
using CRotate1MotionTexture = CMotionOf<CRotateMotionTexture, 1, false>;  // id 38
using CRotateFade1MotionTexture = CMotionOf<CRotateMotionTexture, 1, true>;  // id 39
using CRotate2MotionTexture = CMotionOf<CRotateMotionTexture, 2, false>;  // id 40
using CRotateFade2MotionTexture = CMotionOf<CRotateMotionTexture, 2, true>;  // id 41
using CZyamizyami1MotionTexture = CNoiseMotionOf<false>;  // id 42, horizontal streaks
using CZyamizyami2MotionTexture = CNoiseMotionOf<true>;  // id 43, vertical streaks

// The noise motions' pieces, apart so that they can be checked on their own.

/// The largest displacement of a noise ramp at noise value v (integer, truncated).
int NoiseAmplitude(int v, bool vertical);
/// One noise row of `width` A8R8G8B8 texels: ramps of displacements j = len .. -len of random lengths
/// below the amplitude, entered at a random skip; a zero length gives one undisplaced texel. Exactly
/// `width` texels are written.
void FillNoiseRow(Base::Math::CRandom& random, int amplitude, bool vertical, uint32_t* row, int width);
/// The corner projected through the matrix as the noise draw does it: an eye 7 x max(W, H) in front of
/// the picture, the perspective about the transformed (W, H) point. Identity for a matrix that keeps z 0.
struct ProjectedCorner {
  float x, y, z;
};
ProjectedCorner TransformPerspective(float x, float y, const Base::Math::CMatrix& matrix, float width,
                                     float height);

}  // namespace VuskGameSDK4th::GameBase

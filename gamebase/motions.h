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

// The noise motions' pieces, apart so that they can be checked on their own.

/// Restarts the noise rows of both noise motions (one generator each, seeded from the clock when first
/// used) from `seed`. For tests that need the same noise every run; the engine never calls it.
void SeedNoiseMotionsForTesting(uint32_t seed);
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

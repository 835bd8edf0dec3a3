#pragma once
// Motion textures: a task that shows one texture (not owned) and animates its appearing (the in motion) and
// its disappearing (the out motion) over a frame count. The base runs the state machine and the plain
// draw; a motion only fills in the hooks. The factory makes a motion by its number; a number it does not
// know gives the motionless kind, which simply shows and hides its texture.

#include <cstdint>

#include "base/math/matrix.h"
#include "gamebase/task.h"
#include "graphics/graphics3d/texture.h"
#include "platform/win_types.h"

namespace VuskGameSDK4th::GameBase {

using Base::Graphics::Graphics3D::ITexture;

class CMotionTextureBase : public ITask {
 public:
  enum State : int32_t { kHidden = 0, kIn = 1, kShown = 2, kOut = 3 };

  CMotionTextureBase() = default;
  ~CMotionTextureBase() override { m_pTexture = nullptr; }
  CMotionTextureBase(const CMotionTextureBase&) = delete;
  CMotionTextureBase& operator=(const CMotionTextureBase&) = delete;

  void Initialize() override {}
  void Update() override;
  void Draw() override;
  void Restore() override {}
  void Suspend() override {}
  void Resume() override {}
  void Finalize() override {}

  /// Also takes the texture's whole picture as the source rectangle and hides the motion; null only
  /// forgets the texture.
  virtual void SetTexture(ITexture* texture);
  virtual void ResetTexture() { m_pTexture = nullptr; }
  virtual ITexture* GetTexture() { return m_pTexture; }
  virtual void StartIn();
  virtual void StartOut();
  virtual void Show();
  virtual void Hide();
  virtual void SetPos(int x, int y) {
    m_X = x;
    m_Y = y;
  }
  /// Clamped to 0 .. 255.
  virtual void SetAlpha(int alpha);
  virtual void SetSourceRect(RECT rect) { m_Source = rect; }
  /// Taken up by the counters the next time a start, Show or Hide initialises them.
  virtual void SetFrameCount(int frames) { m_Frames = frames; }
  virtual bool IsVisible() { return m_State != kHidden; }
  virtual bool IsMoving() { return IsIn() || IsOut(); }
  virtual bool IsIn() { return m_State == kIn; }
  virtual bool IsOut() { return m_State == kOut; }
  virtual POINT GetPos() { return {m_X, m_Y}; }
  virtual int GetAlpha() { return m_Alpha; }
  virtual RECT GetSourceRect() { return m_Source; }
  virtual int GetFrameCount() { return m_Frames; }

  virtual void DrawTransform(const Base::Math::CMatrix& matrix);

  int GetState() const { return m_State; }

 protected:
  // The hooks: the only operations a motion overrides. Each is called before the state changes.
  virtual void _InitIn() {}
  virtual void _EndIn() {}
  virtual void _InitOut() {}
  virtual void _EndOut() {}
  virtual void _SetToEnd() {}
  virtual void _SetToStart() {}
  /// One frame of the in motion; true when it has ended.
  virtual bool _StepIn() { return true; }
  virtual void _DrawIn(const Base::Math::CMatrix&) {}
  virtual bool _StepOut() { return true; }
  virtual void _DrawOut(const Base::Math::CMatrix&) {}
  virtual void _UpdateShown() {}
  /// The plain draw.
  virtual void _DrawShown(const Base::Math::CMatrix& matrix);
  virtual void _UpdateHidden() {}
  virtual void _DrawHidden(const Base::Math::CMatrix&) {}

  /// Draws the source rectangle with (effect x) matrix x the position's translation (moved down by dy),
  /// white with the given alpha; with `linear` the stage 0 filters are linear for the draw and point after.
  void _DrawTexture(const Base::Math::CMatrix* effect, const Base::Math::CMatrix& matrix, int dy, int alpha,
                    bool linear);
  /// matrix x the translation by the position (and dy).
  Base::Math::CMatrix _PlaceMatrix(const Base::Math::CMatrix& matrix, int dy = 0) const;

  ITexture* m_pTexture = nullptr;
  int32_t m_State = kHidden;
  int32_t m_X = 0;
  int32_t m_Y = 0;
  int32_t m_Alpha = 255;
  RECT m_Source = {0, 0, 0, 0};
  int32_t m_Frames = 0;
};

/// White with the alpha in the top byte (the alpha is within a byte, so nothing overflows).
inline DWORD MotionColor(int alpha) { return static_cast<DWORD>(static_cast<uint32_t>(alpha) << 24 | 0x00FFFFFFu); }

/// Shows and hides its texture without animation: the in motion draws as shown and ends at the next update.
class CNullMotionTexture : public CMotionTextureBase {
 protected:
  void _DrawIn(const Base::Math::CMatrix& matrix) override { _DrawShown(matrix); }
};

class IMotionTextureFactory {
 public:
  /// A new hidden motion without a texture, or null when memory is exhausted.
  virtual CMotionTextureBase* Create(int id) = 0;
  /// Deletes a motion made by Create; null is ignored.
  virtual void Release(CMotionTextureBase* motion) = 0;
  virtual ~IMotionTextureFactory() = default;
};

/// Ids 1 to 43 choose a motion (1 fade; 2-25 zooms, the odd ones with a fade; 26-37 moves; 38-41
/// rotations; 42 and 43 noise); every other id the motionless kind.
class CMotionTextureFactory : public IMotionTextureFactory {
 public:
  static constexpr int kLastId = 43;
  CMotionTextureBase* Create(int id) override;
  void Release(CMotionTextureBase* motion) override { delete motion; }
};

}  // namespace VuskGameSDK4th::GameBase

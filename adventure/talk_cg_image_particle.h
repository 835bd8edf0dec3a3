#pragma once
// The particle layer: sparkles bursting from a point or gathering into it, a continuous spray either way,
// and a stream drifting across the screen (embers, snow, petals). The layer owns one emitter of six kinds,
// chosen by a type number and set up by a ParticleInitializeInfo that names up to five pictures.

#include <array>
#include <cstdint>
#include <list>
#include <memory>

#include "adventure/talk_cg_image_fixed_base.h"
#include "adventure/talk_cg_image_task_base.h"
#include "adventure/talk_manager_data.h"
#include "base/math/random.h"
#include "graphics/graphics3d/texture_multi.h"

namespace VuskGameSDK4th::GameLibrary {

struct Particle {
  bool m_bAlive = false;
  int m_Picture = 0;
  float m_X = 0.0f, m_Y = 0.0f;
  float m_Alpha = 0.0f;
  std::array<float, 16> m_Matrix = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float m_VX = 0.0f, m_VY = 0.0f;
  float m_VA = 0.0f;
  float m_SwayAmplitude = 0.0f;
  float m_SwayPhase = 0.0f;
  float m_SwayStep = 0.0f;
};

class CParticleBase : public GameBase::ITask {
 public:
  static constexpr int kPictureCount = 5;
  /// The most particles one emitter keeps; emission waits while the list is full. A script's amount and
  /// speed could otherwise grow the list without end (a speed of 0 or less never fades a particle out, and a
  /// stream keeps about 1 / speed times as many as it slows). The bound is above what the emission rules
  /// keep alive for a stream of amount 1000 down to a speed of about 0.015 (the list holds what is on the
  /// screen or on its way there: about 2,100 at 0.05, 5,000 at 0.02), the same bound as the sand and spray
  /// layers' grains.
  static constexpr size_t kMaxParticles = 8192;

  CParticleBase() = default;
  ~CParticleBase() override;
  CParticleBase(const CParticleBase&) = delete;
  CParticleBase& operator=(const CParticleBase&) = delete;

  void Initialize() override {}
  /// While active: one step of the kind (emit, move, drop).
  void Update() override;
  /// While active: every particle on the screen, additively.
  void Draw() override;
  void Restore() override {}
  void Suspend() override {}
  void Resume() override {}
  void Finalize() override {}

  /// Keeps the info (numbers a save file could make absurd are brought into range) and loads every named
  /// picture; false when one of them does not load.
  virtual bool Load(const ParticleInitializeInfo& info);
  /// Empties the info and the pictures; the particles stay.
  virtual void Release();
  virtual bool HasPicture() const;
  /// Clamped to 0..255; returns the stored value.
  virtual int SetAlpha(int alpha);
  virtual int GetAlpha() const { return m_Alpha; }
  /// Deletes every particle, then starts the kind.
  virtual void Start();
  virtual void Stop() { m_bActive = false; }
  virtual bool IsActive() const { return m_bActive; }

  const ParticleInitializeInfo& GetInfo() const { return m_Info; }
  const std::list<Particle>& GetParticles() const { return m_Particles; }
  size_t GetParticleCount() const { return m_Particles.size(); }
  /// Whether the direction d (any integer, 512 a turn) lies in the emission arc of the info.
  bool PassesDirection(int d) const;

  /// The random generators are one per emitter kind, shared by every emitter of the kind on every thread
  /// (the preload thread warms layers up while the game thread steps others). Tests seed them.
  static void SeedRandom(int type, uint32_t seed);
  /// The kind's number, 0..5; it picks the shared generator.
  virtual int GetKind() const = 0;

 protected:
  /// Draws from the kind's generator under its lock; several draws share one lock.
  class RandomDraws {
   public:
    explicit RandomDraws(int kind);
    ~RandomDraws();
    RandomDraws(const RandomDraws&) = delete;
    RandomDraws& operator=(const RandomDraws&) = delete;
    /// Below n; 0 for n <= 0.
    int Below(int64_t n);

   private:
    int m_Kind;
  };

  virtual void OnStart() = 0;
  virtual void Step() = 0;

  /// A new particle, or null when the list is full or no picture loaded; takes a random picture.
  Particle* Emit(RandomDraws& random);
  /// Moves every particle and deletes those the rule drops.
  template <class Drop>
  void MoveAndDrop(Drop drop) {
    for (auto it = m_Particles.begin(); it != m_Particles.end();) {
      Particle& p = *it;
      p.m_X += p.m_VX;
      p.m_Y += p.m_VY;
      p.m_Alpha += p.m_VA;
      p.m_SwayPhase += p.m_SwayStep;
      it = drop(p) ? m_Particles.erase(it) : std::next(it);
    }
  }
  /// The outward burst and spray: at the emission point, at full alpha, moving along d. False when no
  /// particle could be made.
  bool EmitOutward(RandomDraws& random, int d, float fade);
  /// The inward burst and spray: on a circle about the emission point, transparent, moving along -d.
  bool EmitInward(RandomDraws& random, int d);
  /// The drifting stream's emission (kinds 4 and 5).
  void EmitStream(RandomDraws& random);
  /// How far past the screen's edge a particle's centre may be and some of its picture still show, its sway
  /// included: the larger half side of the largest picture, the sway amplitude and the pixel of the drawing
  /// test's box, with a pixel to spare.
  float VisibleMargin() const;

  ParticleInitializeInfo m_Info;
  std::array<Base::Graphics::Graphics3D::CTextureMulti, kPictureCount> m_Textures;
  std::list<Particle> m_Particles;
  int m_Alpha = 255;
  bool m_bActive = false;
};

/// Kind 0: one burst outward, fading.
class CParticle1 : public CParticleBase {
 public:
  int GetKind() const override { return 0; }

 protected:
  void OnStart() override;
  void Step() override;
};

/// Kind 1: one burst inward, appearing as it closes in.
class CParticle2 : public CParticleBase {
 public:
  int GetKind() const override { return 1; }

 protected:
  void OnStart() override;
  void Step() override;
};

/// Kind 2: a continuous spray outward.
class CParticle3 : public CParticleBase {
 public:
  int GetKind() const override { return 2; }

 protected:
  void OnStart() override {}
  void Step() override;
};

/// Kind 3: a continuous spray inward.
class CParticle4 : public CParticleBase {
 public:
  int GetKind() const override { return 3; }

 protected:
  void OnStart() override {}
  void Step() override;
};

/// Kind 4: a stream drifting one way across the screen.
class CParticle5 : public CParticleBase {
 public:
  int GetKind() const override { return 4; }

 protected:
  void OnStart() override {}
  void Step() override;
};

/// Kind 5: the stream of kind 4, already covering the screen when it starts.
class CParticle6 : public CParticle5 {
 public:
  int GetKind() const override { return 5; }

 protected:
  void OnStart() override;
};

class CTalkCgImageParticle1 : public CTalkCgImageFixedBase {
 public:
  /// Updates the manager runs a new layer through, so that its effect is under way when it first shows.
  static constexpr int kWarmUpUpdates = 1000;

  CTalkCgImageParticle1() = default;
  ~CTalkCgImageParticle1() override;

  void Initialize() override;
  void Update() override;
  /// Only while effects are on.
  void Draw() override;
  void Restore() override;
  void Suspend() override;
  void Resume() override;
  void Finalize() override;

  int GetType() const override { return kTypeParticle1; }
  void SetPos(int x, int y) override { m_X = x, m_Y = y; }
  /// Passed on to the emitter as its alpha.
  void SetBright(int bright) override;
  POINT GetPos() const override { return {m_X, m_Y}; }
  std::array<float, 16> GetMatrix() const override;
  int GetBright() const override { return m_Bright; }
  void SetOffset(int dx, int dy) override { m_OffsetX = dx, m_OffsetY = dy; }
  POINT GetOffset() const override { return {m_OffsetX, m_OffsetY}; }
  bool DrawSmall() override;

  /// Replaces the emitter with a new one of the type (0..5), loads and starts it. False for another type
  /// and when a named picture does not load (the emitter then stays until the layer goes).
  bool CreateParticle(int type, const ParticleInitializeInfo& info);
  int GetParticleType() const { return m_ParticleType; }
  CParticleBase* GetEmitter() const { return m_pEmitter.get(); }

 private:
  void _ReleaseEmitter();

  int m_X = 0, m_Y = 0;
  int m_OffsetX = 0, m_OffsetY = 0;
  int m_Bright = 255;
  int m_ParticleType = 0;
  std::unique_ptr<CParticleBase> m_pEmitter;
};

}  // namespace VuskGameSDK4th::GameLibrary

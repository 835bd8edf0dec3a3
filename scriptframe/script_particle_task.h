#pragma once
// A full-screen particle emitter for scene scripts: up to five small pictures enter from one edge, fly across
// in one direction with a little random spread and leave past the opposite edges, drawn additively.

#include <cstdint>
#include <list>
#include <string>

#include "gamebase/task.h"
#include "gamebase/texture_pool.h"

namespace VuskGameSDK4th::GameFrameWithScript {

struct PARTICLE {
  bool alive = true;
  bool out = false;
  int32_t picture = 0;
  float x = 0, y = 0;
  float vx = 0, vy = 0;
  float scale = 1.0f;
};

class CGameScript_ParticleSpriteTask : public GameBase::ITask {
 public:
  static constexpr int kPictures = 5;
  /// The list holds at most this many particles per emission try of a frame.
  static constexpr int kCapPerCount = 20;
  /// The most emission tries a frame: ten new particles a frame on average, a dense storm already. A script's
  /// larger count is taken as this one, a negative count as 0.
  static constexpr int kMaxCount = 10000;

  CGameScript_ParticleSpriteTask(GameBase::CTexturePool* pool, int screenWidth, int screenHeight)
      : m_pTexturePool(pool), m_ScreenWidth(screenWidth), m_ScreenHeight(screenHeight) {}
  ~CGameScript_ParticleSpriteTask() override { Release(); }
  CGameScript_ParticleSpriteTask(const CGameScript_ParticleSpriteTask&) = delete;
  CGameScript_ParticleSpriteTask& operator=(const CGameScript_ParticleSpriteTask&) = delete;

  /// Direction in degrees (0 right, 90 up), speed in pixels a frame, count of emission tries a frame (held to
  /// 0..kMaxCount, with a log line when it is not). Missing pictures are skipped; the screen is filled ahead
  /// by 1000 steps. Always true.
  bool Load(const std::string (&files)[kPictures], int direction, int speed, int count);
  void Release();
  void SetBright(int bright);
  int GetBright() const { return m_Bright; }
  int GetCount() const { return m_Count; }
  const std::list<PARTICLE>& GetParticles() const { return m_Particles; }
  /// The size of a picture (0 x 0 when it is missing).
  void GetPictureSize(int index, int& width, int& height) const;

  void Initialize() override {}
  void Update() override { Emit(); }
  void Draw() override;
  void Restore() override {}
  void Suspend() override {}
  void Resume() override {}
  void Finalize() override {}
  void Emit();

 private:
  bool _Make(PARTICLE& p);

  GameBase::CTexturePool* m_pTexturePool;
  int32_t m_ScreenWidth, m_ScreenHeight;
  bool m_bLoaded = false;
  GameBase::ITexture* m_Textures[kPictures] = {};
  int32_t m_Direction = 0;
  int32_t m_Speed = 0;
  int32_t m_Count = 0;
  std::list<PARTICLE> m_Particles;
  int32_t m_Bright = 0;
};

}  // namespace VuskGameSDK4th::GameFrameWithScript

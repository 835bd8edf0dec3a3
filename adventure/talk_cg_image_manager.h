#pragma once
// The talk manager's picture layers: every layer's record (kind, creation arguments, attributes, motions,
// wave and animation) under its layer id, the commit of pending changes with a transition, shake and
// motion blur, and the queue of layers asked for ahead of the script. This is the record side that a save
// stores and a load rebuilds; the layers' pictures join it with the layer tasks.

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "adventure/config_data.h"
#include "adventure/notify_update_config.h"
#include "adventure/talk_cg_image_task_base.h"
#include "adventure/talk_manager_data.h"
#include "base/math/random.h"
#include "base/thread/critical_section.h"
#include "gamebase/texture_pool.h"

namespace VuskGameSDK4th::GameLibrary {

class CTalkCgImageManager : public INotifyUpdateConfig {
 public:
  /// The manager's layer kinds.
  enum Kind {
    kImage = 0, kAnime = 1, kAnime2 = 2, kColor = 3, kNoise = 4, kNoiseEx = 5, kScrollX = 6, kScrollY = 7,
    kSand = 8, kRain = 9, kRainEx = 10, kAura = 11, kZangeki = 12, kMovie = 13, kText = 14, kParticle1 = 15
  };
  /// Layer ids are held under task ids 2n and 2n + 1: beyond this the doubled id would not fit an int.
  static constexpr int kMaxLayerId = (1 << 30) - 1;

  /// The layers take their pictures from the texture pool (not owned; may be null).
  CTalkCgImageManager(CConfigData* config, GameBase::CTexturePool* texturePool);
  ~CTalkCgImageManager() override;
  CTalkCgImageManager(const CTalkCgImageManager&) = delete;
  CTalkCgImageManager& operator=(const CTalkCgImageManager&) = delete;

  /// Steps the shake, then every layer with this frame's shake offset.
  virtual void Update();
  /// Every built layer, lowest id first (the lowest id is the farthest back).
  virtual void Draw();

  /// Records a loaded layer of the kind with its creation arguments in `args` (the fields of its kind).
  /// False, with a log line, for an id outside +-kMaxLayerId. Without `now` a running transition ends first.
  virtual bool Load(int kind, int id, bool now, const GraphicsData& args);
  virtual void DeleteLayer(int id, bool now);
  virtual void RemoveAllLayers(bool now);
  virtual bool HasLayer(int id) const;
  /// Whether the layer's own effect has run out (a slash effect ends by itself).
  virtual bool IsLayerEnded(int id) const;

  virtual void SetPos(int id, int x, int y);
  virtual void SetScale(int id, float sx, float sy, int cx, int cy);
  virtual void SetRotate(int id, int angle, int cx, int cy);
  virtual void SetMatrix(int id, const std::array<float, 16>& matrix);
  virtual void SetBright(int id, int bright);
  virtual void SetBlur(int id, int blur);
  virtual void SetBlendMode(int id, int mode);
  virtual IntPair GetSize(int id) const;
  virtual void SetWave(int id, bool on);
  virtual void SetWaveSpeed(int id, int value);
  virtual void SetWavePitch(int id, int value);
  virtual void SetWaveAmplitude(int id, int value);
  virtual void SetInMotion(int id, int motion, int frames);
  virtual void SetOutMotion(int id, int motion, int frames);
  virtual void ShowWithMotion(int id);
  virtual void ShowNow(int id);
  virtual void HideWithMotion(int id);
  virtual void HideNow(int id);
  virtual void ParseAnimationText(int id, const std::string& text);
  virtual void StartAnimation(int id, bool loop);
  virtual void StopAnimation(int id);

  virtual bool UpdateCg(int transition, int frames);
  virtual void EndTransition();
  virtual bool IsTransition() const { return m_TransitionFrames > 0; }
  virtual bool BeginMotionBlur(int strength);
  virtual void EndMotionBlur(int frames);
  virtual void StopMotionBlur();
  virtual bool IsMotionBlur() const { return m_bMotionBlurShown; }
  virtual bool StartShake(int type);
  virtual void StopShake(bool atCycleEnd);
  virtual bool IsShaking() const { return m_bShaking; }
  /// The shake offset of this frame that every layer takes; (0, 0) while effects are off.
  IntPair GetShakeOffset() const;

  /// Queues a layer to be built ahead; one request per kind and arguments.
  virtual bool Preload(int kind, const GraphicsData& args);
  /// Takes the first queued request that a load of the kind with these arguments would use.
  virtual bool TakePreload(int kind, const GraphicsData& args);
  virtual void ClearPreloadQueue();
  size_t GetPreloadCount() const { return m_Preload.size(); }

  virtual TalkCgImageManagerData GetData() const { return m_Data; }
  virtual void RestoreLayers(const TalkCgImageManagerData& data);
  /// Ends the transition, the motion blur and the shake, removes every layer and empties the queue.
  virtual void ReleaseAll();

  void OnUpdateConfig(CConfigData& config) override;

  Base::Thread::CCriticalSection& GetLock() { return m_Lock; }
  GameBase::CTexturePool* GetTexturePool() const { return m_pTexturePool; }
  /// The layer built for the id: null for an unknown id, and for kinds or pictures not built here.
  ITalkCgImageTaskBase* GetLayer(int id) const;

 private:
  struct Request {
    int kind;
    GraphicsData args;
  };
  // Builds the layer that draws a record of the kind; null when the kind has no layer here or its
  // picture does not load.
  std::unique_ptr<ITalkCgImageTaskBase> _BuildLayer(int kind, const GraphicsData& args);
  GraphicsData* _Find(int id);
  const GraphicsData* _Find(int id) const;
  bool _EffectsOn() const;
  void _ShakeStep();
  void _ResetShake();

  CConfigData* m_pConfig;
  GameBase::CTexturePool* m_pTexturePool;
  TalkCgImageManagerData m_Data;
  std::map<int, std::unique_ptr<ITalkCgImageTaskBase>> m_Layers;
  std::vector<Request> m_Preload;
  int m_TransitionFrames = 0;
  bool m_bShaking = false;
  bool m_bShakeStopAsked = false;
  int m_ShakeRunType = 0;
  int m_ShakePhase = 0;
  IntPair m_ShakeOffset;
  Base::Math::CRandom m_ShakeRandom;
  bool m_bMotionBlurShown = false;
  Base::Thread::CCriticalSection m_Lock;
};

/// The record fields a load of the kind fills from its arguments are equal.
bool SameLayerArguments(int kind, const GraphicsData& a, const GraphicsData& b);

}  // namespace VuskGameSDK4th::GameLibrary

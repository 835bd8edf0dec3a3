#pragma once
// The talk manager's picture layers. Every layer is a task of one of sixteen kinds, held in a task container
// with screen transitions under task id 2n for layer id n (a layer replaced without an immediate change waits
// out the next transition under 2n + 1, still drawn, while its successor waits under 2n). Beside each layer
// the manager keeps its record (kind, creation arguments, attributes, motions, wave and animation), which is
// what a save stores and a load rebuilds; the commit of pending changes with a transition, the shake and the
// motion blur act on the whole container; a queue of layers asked for ahead of the script is built in the
// background by a thread of the manager, so that the script's load finds them ready.
//
// Layer kinds: each kind has one create operation (CreateImage ... CreateParticle1) that builds the layer
// outside the container from its creation arguments, and one case in CreateLayer, which dispatches a record
// to it.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "adventure/config_data.h"
#include "adventure/notify_update_config.h"
#include "adventure/talk_cg_image_task_base.h"
#include "adventure/talk_manager_data.h"
#include "adventure/talk_sound_factory.h"
#include "adventure/zangeki.h"
#include "base/math/random.h"
#include "base/thread/critical_section.h"
#include "base/thread/event_manual.h"
#include "base/thread/thread.h"
#include "gamebase/task.h"
#include "gamebase/task_control_with_trans.h"
#include "gamebase/texture_pool.h"
#include "graphics/transition/trans3d_factory.h"

namespace VuskGameSDK4th::GameLibrary {

class CTalkCgImageManager : public GameBase::ITask, public INotifyUpdateConfig {
 public:
  /// The manager's layer kinds (the layers' own GetType numbers differ for 4 to 11).
  enum Kind {
    kImage = 0, kAnime = 1, kAnime2 = 2, kColor = 3, kNoise = 4, kNoiseEx = 5, kScrollX = 6, kScrollY = 7,
    kSand = 8, kRain = 9, kRainEx = 10, kAura = 11, kZangeki = 12, kMovie = 13, kText = 14, kParticle1 = 15
  };
  static constexpr int kKindCount = 16;
  /// Layer ids are held under task ids 2n and 2n + 1: beyond this the doubled id would not fit an int, so
  /// loads of such ids are refused and other operations find no layer there.
  static constexpr int kMaxLayerId = (1 << 30) - 1;
  /// The preload thread runs only where the device reports more texture memory than this (40 MiB).
  static constexpr DWORD kPreloadTextureMemory = 41943040;
  /// How long an idle preload thread waits for a request before it looks at the queue again.
  static constexpr DWORD kPreloadIdleWaitMs = 500;

  enum class PreloadThread {
    kByTextureMemory,  // as the game runs: only above kPreloadTextureMemory
    kOn,
    kOff,
  };

  /// The layers take their pictures from the texture pool (not owned; may be null).
  CTalkCgImageManager(CConfigData* config, GameBase::CTexturePool* texturePool,
                      PreloadThread preload = PreloadThread::kByTextureMemory);
  ~CTalkCgImageManager() override;
  CTalkCgImageManager(const CTalkCgImageManager&) = delete;
  CTalkCgImageManager& operator=(const CTalkCgImageManager&) = delete;

  // ITask
  void Initialize() override {}
  /// Steps the shake and hands its offset to every layer, then updates the container.
  void Update() override;
  /// The container: every layer from the lowest id up, through the running transition and motion blur.
  void Draw() override;
  /// After a device reset: the layers, and the layers already built in the preload queue.
  void Restore() override;
  void Suspend() override;
  void Resume() override;
  void Finalize() override {}

  /// How the layers that play sounds (the slash effect) make them; the application's sounds until set.
  void SetSoundFactory(SoundFactory factory) { m_SoundFactory = std::move(factory); }
  /// Where those layers take the sounds opened ahead for them (none until set: they open their own).
  void SetOpenedSounds(OpenedSoundSource opened) { m_OpenedSounds = std::move(opened); }

  // The create family: a layer of the kind built from its creation arguments, with this manager as owner,
  // outside the container; null when it cannot be built.
  std::unique_ptr<ITalkCgImageTaskBase> CreateImage(const std::string& name);
  std::unique_ptr<ITalkCgImageTaskBase> CreateAnime(const std::string& name, int frameCount, int step, bool blend);
  std::unique_ptr<ITalkCgImageTaskBase> CreateAnime2(const std::string& name, int speed, bool loop);
  std::unique_ptr<ITalkCgImageTaskBase> CreateColor(int width, int height, uint32_t color);
  std::unique_ptr<ITalkCgImageTaskBase> CreateNoise(int width, int height);
  std::unique_ptr<ITalkCgImageTaskBase> CreateNoiseEx(const std::string& name, int width, int height);
  std::unique_ptr<ITalkCgImageTaskBase> CreateScrollX(const std::string& name, float speed);
  std::unique_ptr<ITalkCgImageTaskBase> CreateScrollY(const std::string& name, float speed);
  std::unique_ptr<ITalkCgImageTaskBase> CreateSand(int a, int b, int c);
  std::unique_ptr<ITalkCgImageTaskBase> CreateRain(int a, int b, int c);
  std::unique_ptr<ITalkCgImageTaskBase> CreateRainEx(int a, int b, int c, int d, int e);
  std::unique_ptr<ITalkCgImageTaskBase> CreateAura(const std::string& name, int value);
  /// `decoded`: the sequence's first pictures, read ahead (DecodeZangekiFirstPictures).
  std::unique_ptr<ITalkCgImageTaskBase> CreateZangeki(int a, int b, int c, ZangekiDecoded decoded = {});
  std::unique_ptr<ITalkCgImageTaskBase> CreateMovie(const std::string& name);
  std::unique_ptr<ITalkCgImageTaskBase> CreateText(const std::string& text, uint32_t color, uint32_t color2,
                                                   int param0, int param1, int width, int height);
  std::unique_ptr<ITalkCgImageTaskBase> CreateParticle1(int type, const ParticleInitializeInfo& info);
  /// The create operation of the kind with the creation arguments a record of that kind holds.
  std::unique_ptr<ITalkCgImageTaskBase> CreateLayer(int kind, const GraphicsData& args);
  /// A new layer of the class with this manager's settings and this manager as owner (for the create family).
  template <class Layer>
  std::unique_ptr<Layer> NewLayer() {
    auto layer = std::make_unique<Layer>();
    layer->SetConfig(m_pConfig);
    layer->SetOwner(this);
    return layer;
  }

  /// Places a layer of the kind built from the creation arguments in `args` (the fields of its kind) under
  /// the id, taking a matching preloaded one when there is one, and records it. With `now` it is drawn from
  /// this frame on and the old layer of the id goes at once; otherwise a running transition ends first and
  /// the exchange waits for the next UpdateCg. False when the layer cannot be built (the id is then empty)
  /// and, with a log line, for an id outside +-kMaxLayerId.
  virtual bool Load(int kind, int id, bool now, const GraphicsData& args);
  virtual void DeleteLayer(int id, bool now);
  virtual void RemoveAllLayers(bool now);
  virtual bool HasLayer(int id) const;
  /// Whether the layer's own effect has run out (a slash effect ends by itself).
  virtual bool IsLayerEnded(int id) const;
  /// The layer under task id 2n (drawn, or waiting for the next transition), or null.
  ITalkCgImageTaskBase* GetLayer(int id) const;

  virtual void SetPos(int id, int x, int y);
  virtual void SetScale(int id, float sx, float sy, int cx, int cy);
  virtual void SetRotate(int id, int angle, int cx, int cy);
  virtual void SetMatrix(int id, const std::array<float, 16>& matrix);
  virtual void SetBright(int id, int bright);
  virtual void SetBlur(int id, int blur);
  virtual void SetBlendMode(int id, int mode);
  /// (0, 0) without a layer.
  virtual POINT GetPos(int id) const;
  /// Outputs untouched without a layer.
  virtual void GetScale(int id, float* sx, float* sy, POINT* center) const;
  virtual void GetRotate(int id, int* angle, POINT* center) const;
  /// The identity without a layer.
  virtual std::array<float, 16> GetMatrix(int id) const;
  virtual int GetBright(int id) const;
  virtual int GetBlur(int id) const;
  virtual int GetBlendMode(int id) const;
  virtual IntPair GetSize(int id) const;
  virtual void SetWave(int id, bool on);
  virtual void SetWaveSpeed(int id, int value);
  virtual void SetWavePitch(int id, int value);
  virtual void SetWaveAmplitude(int id, int value);
  virtual bool IsWave(int id) const;
  virtual int GetWaveSpeed(int id) const;
  virtual int GetWavePitch(int id) const;
  virtual int GetWaveAmplitude(int id) const;
  virtual void SetInMotion(int id, int motion, int frames);
  virtual void SetOutMotion(int id, int motion, int frames);
  virtual void ShowWithMotion(int id);
  virtual void ShowNow(int id);
  virtual void HideWithMotion(int id);
  virtual void HideNow(int id);
  virtual void ClearAnimation(int id);
  /// Also hands the animation's end values to the caller (any output may be null).
  virtual void ParseAnimation(int id, const std::string& text, POINT* pos, int* bright, int* blur, float* sx,
                              float* sy, POINT* scaleCenter, int* angle, POINT* rotateCenter);
  virtual void ParseAnimationText(int id, const std::string& text);
  virtual void StartAnimation(int id, bool loop);
  virtual void StopAnimation(int id);
  virtual bool IsAnimating(int id) const;
  virtual void SetAnimationFrame(int id, int frame);
  virtual int GetAnimationFrame(int id) const;

  /// Commits the pending layer changes through transition `transition` over `frames` frames; with effects off
  /// a cut. False when the transition could not be prepared (the change is made all the same).
  virtual bool UpdateCg(int transition, int frames);
  virtual void EndTransition();
  virtual bool IsTransition() const;
  virtual bool BeginMotionBlur(int strength);
  virtual void EndMotionBlur(int frames);
  virtual void StopMotionBlur();
  virtual bool IsMotionBlur() const;
  virtual bool StartShake(int type);
  virtual void StopShake(bool atCycleEnd);
  virtual bool IsShaking() const { return m_bShaking; }
  /// The shake offset this frame puts on screen: what every layer takes, (0, 0) while effects are off.
  IntPair GetShakeOffset() const;

  /// Queues a layer to be built ahead; one request per kind and arguments (as far as the kind compares
  /// requests). Kinds 3, 13 and 14 take no requests. True.
  virtual bool Preload(int kind, const GraphicsData& args);
  /// Deletes every layer built ahead and empties the queue.
  virtual void ClearPreloadQueue();
  size_t GetPreloadCount() const;
  /// Requests whose layer is already built, or, for a slash, whose first pictures are already read.
  size_t GetPreloadedCount() const;
  /// Layers the preload thread has built since the manager was made.
  int GetPreloadBuildCount() const;
  /// The layer built for the queued request i (in request order), or null.
  const ITalkCgImageTaskBase* GetQueuedLayer(size_t i) const;
  bool HasPreloadThread() { return m_Preloader.IsRunning(); }
  DWORD GetPreloadThreadId() { return m_Preloader.GetThreadId(); }

  /// The record to save, with the frame of every running animation. Game thread.
  virtual TalkCgImageManagerData GetData() const;
  /// Rebuilds the layers, the shake and the motion blur from a save record.
  virtual void RestoreLayers(const TalkCgImageManagerData& data);
  /// Every layer's save-thumbnail form, lowest id first.
  virtual void DrawSmallAll();
  /// Ends the transition, the motion blur and the shake, removes every layer and empties the queue.
  virtual void ReleaseAll();
  /// The same, with the queue and the layers built ahead for it kept.
  void ReleaseLayers();

  void OnUpdateConfig(CConfigData& config) override;

  Base::Thread::CCriticalSection& GetLock() const { return m_Lock; }
  GameBase::CTexturePool* GetTexturePool() const { return m_pTexturePool; }
  GameBase::CTaskControlWithTrans& GetContainer() { return m_Container; }

 private:
  struct Request {
    std::unique_ptr<ITalkCgImageTaskBase> layer;  // null until built
    int kind = 0;
    GraphicsData args;
    // The effects setting when the request came: the settings belong to the game thread, so the preload
    // thread builds with this copy.
    bool effects = true;
    // A slash layer is built by its load, on the game thread; the preload thread only reads and decodes
    // the pictures its start shows, which the load then hands to the layer.
    bool decodeTaken = false;  // the preload thread has begun (or done) that reading
    ZangekiDecoded decoded;
    // The blur the script gives the layer right after its load (0: none): once the layer is built, a draw
    // makes its blurred picture ahead, in a frame before the one that first shows it.
    int blur = 0;
    bool blurMade = false;
  };
  class CPreloader : public Base::Thread::CThread {
   public:
    explicit CPreloader(CTalkCgImageManager* owner) : m_pOwner(owner) {}
    ~CPreloader() override { Join(); }
    void ThreadProc() override { m_pOwner->_PreloadMain(); }
    void OnStop() override { m_pOwner->m_PreloadEvent.Set(); }

   private:
    CTalkCgImageManager* m_pOwner;
  };

  void _PreloadMain();
  // One pass of the preload thread under the lock: builds the first unbuilt request it may build (holding
  // the restore registry's build lock, and not while the device is lost), or else reads the first pictures
  // of one slash request (with the lock let go while it reads).
  // CreateLayer with the effects setting given (the only setting a build reads).
  std::unique_ptr<ITalkCgImageTaskBase> _CreateLayer(int kind, const GraphicsData& args, bool effects);
  std::unique_ptr<ITalkCgImageTaskBase> _CreateAnime2(const std::string& name, int speed, bool loop, bool effects);
  void _PreloadPass();
  // One built request's blur made ahead, when one waits and the preload thread is not holding the lock.
  void _BlurQueuedLayer();
  bool _BlurWaiting() const;
  // A built request whose blur is still to be made.
  static bool _WaitsForBlur(const Request& r);
  // A request the preload thread is still to build.
  static bool _BuildWaits(const Request& r);
  ITalkCgImageTaskBase* _Layer(int id) const;
  GraphicsData* _Find(int id);
  const GraphicsData* _Find(int id) const;
  bool _EffectsOn() const;
  void _ShakeStep();
  void _ResetShake();
  void _DeleteTask(int id, bool now);

  Base::Graphics::Graphics3D::CTrans3DFactory m_TransFactory;
  GameBase::CTaskControlWithTrans m_Container;
  CConfigData* m_pConfig;
  GameBase::CTexturePool* m_pTexturePool;
  SoundFactory m_SoundFactory;
  OpenedSoundSource m_OpenedSounds;
  TalkCgImageManagerData m_Data;
  bool m_bShaking = false;
  bool m_bShakeStopAsked = false;
  int m_ShakeRunType = 0;
  int m_ShakePhase = 0;
  IntPair m_ShakeOffset;
  Base::Math::CRandom m_ShakeRandom;
  std::vector<Request> m_Preload;
  int m_PreloadBuilds = 0;
  std::atomic<bool> m_BlurQueued{false};  // a built request's blur waits to be made (see _BlurQueuedLayer)
  // Taken before any lock of the 3D layer (see d3d_device.h): the preload thread builds under it.
  mutable Base::Thread::CCriticalSection m_Lock;
  Base::Thread::CEventManual m_PreloadEvent;
  DWORD m_CreatorThreadId;
  CPreloader m_Preloader;  // last: it ends before anything it uses goes
};

/// The record fields a load of the kind fills from its arguments are equal (what a load compares with a
/// queued request).
bool SameLayerArguments(int kind, const GraphicsData& a, const GraphicsData& b);

}  // namespace VuskGameSDK4th::GameLibrary

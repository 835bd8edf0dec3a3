/*
 * Keeps the picture layers of a scene twice over: as tasks in a container that updates and draws
 * them, and as plain records that a save copies out and RestoreLayers plays back through the same
 * setters. Load takes a layer built ahead by the preload thread when its creation arguments match,
 * and builds one on the spot otherwise. A replacement loaded without `now` stands beside the
 * outgoing layer until UpdateCg starts the change. Each frame calls Update, then Draw. One lock
 * guards the preload queue and is held during a background build, so the two frame calls never
 * wait for it.
 */
#include "adventure/talk_cg_image_manager.h"

#include <algorithm>
#include <mutex>
#include <shared_mutex>

#include "adventure/talk_cg_image.h"
#include "adventure/talk_cg_image_zangeki.h"
#include "base/auxiliary/debug_print.h"
#include "base/math/sin_table.h"
#include "base/thread/application_attacher.h"
#include "graphics/graphics3d/app_window_link.h"
#include "graphics/graphics3d/d3d_device.h"
#include "graphics/graphics3d/d3d_device_caps.h"
#include "graphics/graphics3d/d3d_device_reference.h"
#include "graphics/graphics3d/direct3d8.h"
#include "graphics/graphics3d/direct3d8_manager.h"
#include "graphics/graphics3d/restore3d_resource_manager.h"
#include "platform/win_thread.h"

namespace VuskGameSDK4th::GameLibrary {

using Base::Thread::CCriticalLock;
using Kind = CTalkCgImageManager::Kind;

namespace {

// The configuration setting that switches effects; 0 means off. Transitions, motion blur, the
// reported shake offset and layered animations depend on it.
constexpr int kEffectsSetting = 1;
// What GetMatrix answers for an id that has no layer.
constexpr std::array<float, 16> kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Layer id n lives under task id 2n; the doubled id fits an int for every id a load accepts.
bool InRange(int id) { return id >= -CTalkCgImageManager::kMaxLayerId && id <= CTalkCgImageManager::kMaxLayerId; }
// Doubling leaves the odd number next to each layer free for its outgoing predecessor: id 100 uses
// 200 and 201, id -3 uses -6 and -5. Check InRange first, as the product of an unchecked id could
// overflow.
int TaskId(int id) { return id * 2; }
// Parity by the low bit: an odd negative id leaves -1 as remainder.
bool IsLayerTask(int taskId) { return (taskId & 1) == 0; }

// The floats are compared exactly on purpose: a request and its load match when they were given
// the same values, not merely close ones.
bool SameParticles(const ParticleInitializeInfo& a, const ParticleInitializeInfo& b) {
  return a.m_ImageFile == b.m_ImageFile && a.m_fSpeed == b.m_fSpeed && a.m_fSway == b.m_fSway &&
         a.m_nDirection == b.m_nDirection && a.m_nSpread == b.m_nSpread && a.m_nAmount == b.m_nAmount &&
         a.m_fX == b.m_fX && a.m_fY == b.m_fY;
}

/// The creation arguments of a kind, copied into a new record.
void CopyCreation(int kind, const GraphicsData& from, GraphicsData& to) {
  // Cases fall through from the kind with more arguments to the one with fewer, so a kAnime record
  // gets its frame count and then all that kAnime2 needs. An argument added to a kind belongs here
  // and in SameLayerArguments; otherwise it is missing from saves or a load takes a queued layer
  // built with another value. An unknown kind copies nothing.
  switch (kind) {
    case Kind::kAnime:
      to.m_AnimeFrameCount = from.m_AnimeFrameCount;
      [[fallthrough]];
    case Kind::kAnime2:
      to.m_AnimeStep = from.m_AnimeStep;
      to.m_bAnimeBlend = from.m_bAnimeBlend;
      to.m_FileName = from.m_FileName;
      break;
    case Kind::kImage:
    case Kind::kMovie:
      to.m_FileName = from.m_FileName;
      break;
    case Kind::kColor:
      to.m_Size = from.m_Size;
      to.m_Color = from.m_Color;
      break;
    case Kind::kNoiseEx:
      to.m_FileName = from.m_FileName;
      [[fallthrough]];
    case Kind::kNoise:
      to.m_Size = from.m_Size;
      break;
    case Kind::kScrollX:
      to.m_FileName = from.m_FileName;
      to.m_ScrollSpeedX = from.m_ScrollSpeedX;
      break;
    case Kind::kScrollY:
      to.m_FileName = from.m_FileName;
      to.m_ScrollSpeedY = from.m_ScrollSpeedY;
      break;
    case Kind::kSand:
      to.m_SandParam = from.m_SandParam;
      break;
    case Kind::kRain:
      to.m_RainParam = from.m_RainParam;
      break;
    case Kind::kRainEx:
      to.m_RainExParam = from.m_RainExParam;
      break;
    case Kind::kAura:
      to.m_FileName = from.m_FileName;
      to.m_AuraParam = from.m_AuraParam;
      break;
    case Kind::kZangeki:
      to.m_ZangekiParam = from.m_ZangekiParam;
      break;
    case Kind::kText:
      to.m_FileName = from.m_FileName;
      to.m_Color = from.m_Color;
      to.m_Color2 = from.m_Color2;
      to.m_TextParam0 = from.m_TextParam0;
      to.m_TextParam1 = from.m_TextParam1;
      to.m_Size = from.m_Size;
      break;
    case Kind::kParticle1:
      to.m_ParticleType = from.m_ParticleType;
      to.m_ParticleInfo = from.m_ParticleInfo;
      break;
    default:
      break;
  }
}

/// Two preload requests ask for the same layer.
bool SameRequest(int kind, const GraphicsData& a, const GraphicsData& b) {
  // For these kinds the first two parameters decide whether a request is already queued: slash
  // requests (1, 2, 3) and (1, 2, 4) count as one. Load compares all of them, so a load of (1, 2,
  // 4) does not take the layer queued for (1, 2, 3).
  auto firstTwo = [](const auto& x, const auto& y) { return x[0] == y[0] && x[1] == y[1]; };
  switch (kind) {
    case Kind::kSand:
      return firstTwo(a.m_SandParam, b.m_SandParam);
    case Kind::kRain:
      return firstTwo(a.m_RainParam, b.m_RainParam);
    case Kind::kRainEx:
      return firstTwo(a.m_RainExParam, b.m_RainExParam);
    case Kind::kZangeki:
      return firstTwo(a.m_ZangekiParam, b.m_ZangekiParam);
    case Kind::kParticle1:
      return a.m_ParticleType == b.m_ParticleType;
    default:
      return SameLayerArguments(kind, a, b);
  }
}

// Colour, movie and text layers are never queued; their load builds them on the spot.
bool TakesRequests(int kind) { return kind >= 0 && kind < CTalkCgImageManager::kKindCount && kind != Kind::kColor &&
                                      kind != Kind::kMovie && kind != Kind::kText; }

// A slash layer loads sprites and opens sounds that belong to the game thread: the preload thread leaves
// such requests for the load, which builds them there.
bool BuiltByPreloadThread(int kind) { return kind != Kind::kZangeki; }

// The device of the calling thread's window is lost, or its resources are released after a failed restore:
// every texture a build asks for now is refused.
bool DeviceLost() {
  // The device is looked up through the calling thread, so the preload thread must have been
  // attached to the game's first. No device at all counts as not lost.
  Base::Graphics::Graphics3D::CD3DDevice* device = Base::Graphics::Graphics3D::CD3DDeviceReference().GetD3DDevice();
  return device != nullptr && device->IsDeviceLost();
}

}  // namespace

// Load uses this to decide whether a queued layer can stand in for the one asked for. Only
// creation arguments count; position, brightness, blur and the like are set after the load and may
// differ. An unknown kind matches nothing, not even itself.
bool SameLayerArguments(int kind, const GraphicsData& a, const GraphicsData& b) {
  switch (kind) {
    case Kind::kImage:
    case Kind::kMovie:
      return a.m_FileName == b.m_FileName;
    case Kind::kAnime:
      return a.m_FileName == b.m_FileName && a.m_AnimeFrameCount == b.m_AnimeFrameCount &&
             a.m_AnimeStep == b.m_AnimeStep && a.m_bAnimeBlend == b.m_bAnimeBlend;
    case Kind::kAnime2:
      return a.m_FileName == b.m_FileName && a.m_AnimeStep == b.m_AnimeStep && a.m_bAnimeBlend == b.m_bAnimeBlend;
    case Kind::kColor:
      return a.m_Size == b.m_Size && a.m_Color == b.m_Color;
    case Kind::kNoise:
      return a.m_Size == b.m_Size;
    case Kind::kNoiseEx:
      return a.m_Size == b.m_Size && a.m_FileName == b.m_FileName;
    case Kind::kScrollX:
      return a.m_FileName == b.m_FileName && a.m_ScrollSpeedX == b.m_ScrollSpeedX;
    case Kind::kScrollY:
      return a.m_FileName == b.m_FileName && a.m_ScrollSpeedY == b.m_ScrollSpeedY;
    case Kind::kSand:
      return a.m_SandParam == b.m_SandParam;
    case Kind::kRain:
      return a.m_RainParam == b.m_RainParam;
    case Kind::kRainEx:
      return a.m_RainExParam == b.m_RainExParam;
    case Kind::kAura:
      return a.m_FileName == b.m_FileName && a.m_AuraParam == b.m_AuraParam;
    case Kind::kZangeki:
      return a.m_ZangekiParam == b.m_ZangekiParam;
    case Kind::kText:
      return a.m_FileName == b.m_FileName && a.m_Color == b.m_Color && a.m_Color2 == b.m_Color2 &&
             a.m_TextParam0 == b.m_TextParam0 && a.m_TextParam1 == b.m_TextParam1 && a.m_Size == b.m_Size;
    case Kind::kParticle1:
      return a.m_ParticleType == b.m_ParticleType && SameParticles(a.m_ParticleInfo, b.m_ParticleInfo);
    default:
      return false;
  }
}

// ---- life ----------------------------------------------------------------------------------------------

CTalkCgImageManager::CTalkCgImageManager(CConfigData* config, GameBase::CTexturePool* texturePool,
                                         PreloadThread preload)
    : m_pConfig(config), m_pTexturePool(texturePool), m_CreatorThreadId(GetCurrentThreadId()), m_Preloader(this) {
  m_Container.SetTransFactory(&m_TransFactory);
  bool start = preload == PreloadThread::kOn;
  // Building ahead keeps extra textures alive, so in this mode the thread runs only when more than
  // kPreloadTextureMemory is available. Without a Direct3D object or its caps the thread stays
  // off.
  if (preload == PreloadThread::kByTextureMemory) {
    using namespace Base::Graphics::Graphics3D;
    CDirect3D8* d3d = CDirect3D8Manager::GetInstance().Get(GetAppHWnd());
    const CD3DDeviceCaps* caps = d3d != nullptr ? d3d->GetDeviceCaps() : nullptr;
    start = caps != nullptr && caps->GetAvailableTextureMem() > kPreloadTextureMemory;
  }
  // Without the thread Preload still queues requests, but nothing builds them; Load then finds the
  // entry empty, removes it and builds the layer itself.
  if (start) m_Preloader.Start(THREAD_PRIORITY_NORMAL);
  m_pConfig->AddObserver(this);
}

// The observer is removed first so that a configuration change can no longer reach a manager that
// is being taken apart.
CTalkCgImageManager::~CTalkCgImageManager() {
  m_pConfig->RemoveObserver(this);
  {
    CCriticalLock lock(&m_Lock);
    m_Preloader.Stop();  // sets the event
    ReleaseAll();
  }
  // The join stands outside the lock: a preload pass that is waiting for the lock has to get it
  // before it can finish, and joining while holding it would hang both threads.
  m_Preloader.Join();
  // The layers go while every member they may reach through their owner is still there.
  m_Container.Release();
}

bool CTalkCgImageManager::_EffectsOn() const { return m_pConfig->GetSetting(kEffectsSetting) != 0; }

// The pointer goes into the record vector, so it holds only until a layer is loaded or deleted.
// Null means the id has no record.
GraphicsData* CTalkCgImageManager::_Find(int id) {
  for (GraphicsData& data : m_Data.m_Layers)
    if (data.m_Id == id) return &data;
  return nullptr;
}

const GraphicsData* CTalkCgImageManager::_Find(int id) const {
  return const_cast<CTalkCgImageManager*>(this)->_Find(id);
}

// Takes no lock itself, which lets Update use it without waiting for a build; GetLayer is the
// locked form. An id out of range gives null before it is doubled.
ITalkCgImageTaskBase* CTalkCgImageManager::_Layer(int id) const {
  if (!InRange(id)) return nullptr;
  // Only layers are put into the container.
  return static_cast<ITalkCgImageTaskBase*>(const_cast<GameBase::CTaskControlWithTrans&>(m_Container).GetTask(TaskId(id)));
}

ITalkCgImageTaskBase* CTalkCgImageManager::GetLayer(int id) const {
  CCriticalLock lock(&m_Lock);
  return _Layer(id);
}

// ---- the task ------------------------------------------------------------------------------------------

// Update and Draw leave the lock alone: the container, its layers and the records are the game thread's, and a
// preload thread building a layer under the lock must not hold up a frame.
void CTalkCgImageManager::Update() {
  // The shake moves on before the layers are told their offset, so the offset drawn this frame is
  // this frame's. In the frame a shake ends the offset is 0, which puts the layers back in place.
  _ShakeStep();
  // The outgoing layers shake with the rest while a transition shows them.
  m_Container.ForEachHeldTask([this](int, GameBase::ITask* task) {
    static_cast<ITalkCgImageTaskBase*>(task)->SetOffset(m_ShakeOffset.x, m_ShakeOffset.y);
  });
  m_Container.Update();
  // A finite animation that ran out leaves the layer at its end state, which the record already holds.
  for (GraphicsData& d : m_Data.m_Layers) {
    if (!d.m_bAnimation) continue;
    const ITalkCgImageTaskBase* layer = _Layer(d.m_Id);
    if (layer != nullptr && !layer->IsAnimating()) {
      d.m_bAnimation = d.m_bAnimationLoop = false;
      d.m_AnimationFrame = layer->GetAnimationFrame();
    }
  }
}

void CTalkCgImageManager::Draw() {
  // The blur of a queued layer is made here, on the drawing thread, before the container draws;
  // the preload thread only builds the layer and raises the flag.
  _BlurQueuedLayer();
  m_Container.Draw();
}

// A request waits while it has a built layer, a strength above 0 and no blur made yet. One that is
// not built yet does not count; the preload pass raises the flag once it is.
bool CTalkCgImageManager::_WaitsForBlur(const Request& r) { return r.layer && r.blur > 0 && !r.blurMade; }

bool CTalkCgImageManager::_BlurWaiting() const {
  return std::any_of(m_Preload.begin(), m_Preload.end(), _WaitsForBlur);
}

void CTalkCgImageManager::_BlurQueuedLayer() {
  // The flag spares most frames the lock. It may be out of date by a moment, which costs no more
  // than a blur made one frame later or one look at the queue for nothing.
  if (!m_BlurQueued.load(std::memory_order_acquire)) return;
  // A frame never waits for a build: the blur is made in a later frame instead.
  if (!m_Lock.TryEnter()) return;
  auto waiting = std::find_if(m_Preload.begin(), m_Preload.end(), _WaitsForBlur);
  if (waiting != m_Preload.end()) {
    // Marked before the call, so a layer gets one attempt whatever comes of it and cannot keep the
    // flag up for ever.
    waiting->blurMade = true;
    waiting->layer->PrepareBlur(waiting->blur);
  }
  // One layer is blurred per frame to spread the cost: three waiting layers take three frames, and
  // the flag drops after the third.
  m_BlurQueued.store(_BlurWaiting(), std::memory_order_release);
  m_Lock.Leave();
}

void CTalkCgImageManager::Restore() {
  CCriticalLock lock(&m_Lock);
  m_Container.Restore();
  // Queued layers are not in the container yet, so its Restore does not reach them; without this a
  // layer built before the device was lost would be loaded without its restore.
  for (Request& r : m_Preload)
    if (r.layer) r.layer->Restore();
  // The builds the preload thread put off while the device was lost go ahead now.
  if (std::any_of(m_Preload.begin(), m_Preload.end(), _BuildWaits)) m_PreloadEvent.Set();
}

void CTalkCgImageManager::Suspend() {
  CCriticalLock lock(&m_Lock);
  m_Container.Suspend();
}

void CTalkCgImageManager::Resume() {
  CCriticalLock lock(&m_Lock);
  m_Container.Resume();
}

// ---- layers --------------------------------------------------------------------------------------------

bool CTalkCgImageManager::Load(int kind, int id, bool now, const GraphicsData& args) {
  // The lock is taken again by DeleteLayer and by many other methods called from within one
  // another, so it has to be re-entrant for its own thread.
  CCriticalLock lock(&m_Lock);
  if (!InRange(id)) {
    Base::Auxiliary::DebugPrint("picture layer id %d is out of range (load refused)", id);
    return false;
  }
  // A load without `now` belongs to the next picture change, so a change still running is brought
  // to its end first and the two do not mix.
  if (!now && m_Container.IsTransition()) m_Container.EndTransition();
  // The old layer goes before the new one is built. A load that fails after this point therefore
  // leaves the id empty instead of showing the old picture.
  DeleteLayer(id, now);
  std::unique_ptr<ITalkCgImageTaskBase> layer;
  ZangekiDecoded decoded;
  auto queued = std::find_if(m_Preload.begin(), m_Preload.end(), [&](const Request& r) {
    return r.kind == kind && SameLayerArguments(kind, r.args, args);
  });
  if (queued != m_Preload.end()) {
    // A layered animation built before effects were switched off is not made now.
    if (kind != kAnime2 || queued->effects == _EffectsOn()) layer = std::move(queued->layer);
    // For a slash layer the preload thread has at most read the first pictures; they are handed
    // over here, and the layer itself is built below on the game thread.
    decoded = std::move(queued->decoded);
    // The entry is used up by the load even if nothing had been built for it or its layer was
    // turned down; a later Preload with the same arguments queues it anew.
    m_Preload.erase(queued);
  }
  // If nothing was read ahead, `decoded` is empty and the layer is still created.
  if (!layer && kind == kZangeki) {
    const auto& p = args.m_ZangekiParam;
    layer = CreateZangeki(p[0], p[1], p[2], std::move(decoded));
  }
  if (!layer) layer = CreateLayer(kind, args);
  // A layer that cannot be built leaves the id empty, without a record.
  if (!layer) return false;
  ITalkCgImageTaskBase* task = layer.get();
  // With `now` the layer joins the container's current tasks; otherwise it is staged for the next
  // transition, which UpdateCg starts.
  const bool placed = now ? m_Container.AddTask(task, TaskId(id), true) : m_Container.AddTaskNext(task, TaskId(id), true);
  if (!placed) return false;  // still ours: deleted here
  layer.release();            // the container's from here on
  // The record is made only once the container has taken the layer, so no failed load appears in a
  // save. It gets the creation arguments alone: RestoreLayers passes a whole saved record, but
  // placement and the rest reach the new one through the setters.
  GraphicsData record;
  record.m_bUse = true;
  record.m_Kind = kind;
  record.m_Id = id;
  CopyCreation(kind, args, record);
  m_Data.m_Layers.push_back(std::move(record));
  return true;
}

void CTalkCgImageManager::_DeleteTask(int id, bool now) {
  // Deleting id 100 with `now` detaches task 200 at once. Otherwise 200 is renamed to 201 and
  // marked for removal, which frees 200 for the replacement while the old picture is still shown.
  const int task = TaskId(id);
  if (now) {
    m_Container.DetachTaskById(task);
  } else {
    // The outgoing layer stays drawn under the odd id until the next transition starts.
    m_Container.SetTaskIdById(task, task + 1);
    m_Container.RemoveTaskById(task + 1);
  }
}

void CTalkCgImageManager::DeleteLayer(int id, bool now) {
  CCriticalLock lock(&m_Lock);
  if (!InRange(id)) return;
  if (!now && m_Container.IsTransition()) m_Container.EndTransition();
  _DeleteTask(id, now);
  auto& layers = m_Data.m_Layers;
  // The record goes at once even if the outgoing picture is still on screen, so a save made before
  // the change holds only what comes after it.
  layers.erase(std::remove_if(layers.begin(), layers.end(), [id](const GraphicsData& d) { return d.m_Id == id; }),
               layers.end());
}

void CTalkCgImageManager::RemoveAllLayers(bool now) {
  CCriticalLock lock(&m_Lock);
  if (!now && m_Container.IsTransition()) m_Container.EndTransition();
  // The ids are gathered first because deleting detaches or renames tasks, which would upset a
  // walk by index over the same container.
  std::vector<int> layerTasks;
  for (int i = 0, n = m_Container.GetTaskCount(); i < n; ++i) {
    const int task = m_Container.GetTaskIdAt(i);
    if (IsLayerTask(task)) layerTasks.push_back(task);
  }
  // Only even ids were gathered, so halving is exact for negative ones too: -6 gives layer -3.
  // Layers already on their way out under odd ids are left to the transition.
  for (int task : layerTasks) _DeleteTask(task / 2, now);
  m_Data.m_Layers.clear();
}

// Answers from the records, not the container, so an outgoing layer does not count.
bool CTalkCgImageManager::HasLayer(int id) const {
  CCriticalLock lock(&m_Lock);
  return _Find(id) != nullptr;
}

// Only kinds with an end of their own (the slash effect) ever answer false.
bool CTalkCgImageManager::IsLayerEnded(int id) const {
  CCriticalLock lock(&m_Lock);
  const ITalkCgImageTaskBase* layer = GetLayer(id);
  // An id without a layer counts as ended, so a caller waiting for the end is not held up by a
  // layer that was deleted or failed to load. The type check is also what makes the cast below
  // valid.
  if (layer == nullptr || layer->GetType() != ITalkCgImageTaskBase::kTypeZangeki) return true;
  return static_cast<const CTalkCgImageZangeki*>(layer)->IsEnd();
}

// ---- attributes ----------------------------------------------------------------------------------------

void CTalkCgImageManager::SetPos(int id, int x, int y) {
  CCriticalLock lock(&m_Lock);
  // Stopping comes first, as in the setters below: a finite animation jumps to its end state, and
  // the new value then replaces that one attribute. With an animation heading for x 100 and bright
  // 200, SetPos(id, 5, 0) in mid-run leaves x at 5 and bright at 200. The other way round, the
  // stop would move the layer off the new position.
  StopAnimation(id);
  if (ITalkCgImageTaskBase* layer = GetLayer(id)) layer->SetPos(x, y);
  // The final value follows the current one, so that an older animation's end is not left in the
  // record for a later stop to bring back.
  if (GraphicsData* d = _Find(id)) d->m_Pos = d->m_FinalPos = {x, y};
}

void CTalkCgImageManager::SetScale(int id, float sx, float sy, int cx, int cy) {
  CCriticalLock lock(&m_Lock);
  StopAnimation(id);
  if (ITalkCgImageTaskBase* layer = GetLayer(id)) layer->SetScale(sx, sy, cx, cy);
  if (GraphicsData* d = _Find(id)) {
    d->m_ScaleX = d->m_FinalScaleX = sx;
    d->m_ScaleY = d->m_FinalScaleY = sy;
    d->m_ScaleCenter = d->m_FinalScaleCenter = {cx, cy};
  }
}

void CTalkCgImageManager::SetRotate(int id, int angle, int cx, int cy) {
  CCriticalLock lock(&m_Lock);
  StopAnimation(id);
  if (ITalkCgImageTaskBase* layer = GetLayer(id)) layer->SetRotate(angle, cx, cy);
  if (GraphicsData* d = _Find(id)) {
    d->m_RotateAngle = d->m_FinalRotateAngle = angle;
    d->m_RotateCenter = d->m_FinalRotateCenter = {cx, cy};
  }
}

void CTalkCgImageManager::SetMatrix(int id, const std::array<float, 16>& matrix) {
  CCriticalLock lock(&m_Lock);
  StopAnimation(id);
  if (ITalkCgImageTaskBase* layer = GetLayer(id)) layer->SetMatrix(matrix);
  // The matrix has no final counterpart because an animation does not end on one; setting it still
  // ends a running animation.
  if (GraphicsData* d = _Find(id)) d->m_Matrix = matrix;
}

void CTalkCgImageManager::SetBright(int id, int bright) {
  CCriticalLock lock(&m_Lock);
  // Clamped before it is passed on, so layer and record agree: 300 is kept as 255, and -5 as 0.
  bright = std::clamp(bright, 0, 255);
  StopAnimation(id);
  if (ITalkCgImageTaskBase* layer = GetLayer(id)) layer->SetBright(bright);
  if (GraphicsData* d = _Find(id)) d->m_Bright = d->m_FinalBright = bright;
}

void CTalkCgImageManager::SetBlur(int id, int blur) {
  CCriticalLock lock(&m_Lock);
  blur = std::clamp(blur, 0, 255);
  StopAnimation(id);
  if (ITalkCgImageTaskBase* layer = GetLayer(id)) layer->SetBlur(blur);
  if (GraphicsData* d = _Find(id)) {
    d->m_bBlur = blur != 0;
    d->m_Blur = d->m_FinalBlur = blur;
  }
}

void CTalkCgImageManager::SetBlendMode(int id, int mode) {
  CCriticalLock lock(&m_Lock);
  StopAnimation(id);
  if (ITalkCgImageTaskBase* layer = GetLayer(id)) layer->SetBlendMode(mode);
  if (GraphicsData* d = _Find(id)) d->m_BlendMode = mode;
}

// The getters ask the live layer, not the record. During an animation they give the value of the
// moment, while the record keeps the starting and the final one.
POINT CTalkCgImageManager::GetPos(int id) const {
  CCriticalLock lock(&m_Lock);
  const ITalkCgImageTaskBase* layer = _Layer(id);
  return layer != nullptr ? layer->GetPos() : POINT{0, 0};
}

void CTalkCgImageManager::GetScale(int id, float* sx, float* sy, POINT* center) const {
  CCriticalLock lock(&m_Lock);
  // With no layer under the id the outputs are left untouched, and a layer without a scale of its
  // own may leave them so too; callers should set them beforehand. GetRotate behaves alike.
  if (const ITalkCgImageTaskBase* layer = _Layer(id)) layer->GetScale(sx, sy, center);
}

void CTalkCgImageManager::GetRotate(int id, int* angle, POINT* center) const {
  CCriticalLock lock(&m_Lock);
  if (const ITalkCgImageTaskBase* layer = _Layer(id)) layer->GetRotate(angle, center);
}

std::array<float, 16> CTalkCgImageManager::GetMatrix(int id) const {
  CCriticalLock lock(&m_Lock);
  const ITalkCgImageTaskBase* layer = _Layer(id);
  return layer != nullptr ? layer->GetMatrix() : kIdentity;
}

int CTalkCgImageManager::GetBright(int id) const {
  CCriticalLock lock(&m_Lock);
  const ITalkCgImageTaskBase* layer = _Layer(id);
  return layer != nullptr ? layer->GetBright() : 0;
}

int CTalkCgImageManager::GetBlur(int id) const {
  CCriticalLock lock(&m_Lock);
  const ITalkCgImageTaskBase* layer = _Layer(id);
  return layer != nullptr ? layer->GetBlur() : 0;
}

int CTalkCgImageManager::GetBlendMode(int id) const {
  CCriticalLock lock(&m_Lock);
  const ITalkCgImageTaskBase* layer = _Layer(id);
  return layer != nullptr ? layer->GetBlendMode() : 0;
}

IntPair CTalkCgImageManager::GetSize(int id) const {
  CCriticalLock lock(&m_Lock);
  const ITalkCgImageTaskBase* layer = _Layer(id);
  if (layer == nullptr) return {};
  const POINT size = layer->GetSize();
  return {static_cast<int>(size.x), static_cast<int>(size.y)};
}

// Unlike position or brightness, the wave settings leave a running animation alone, so a layer can
// start or stop waving while it moves.
void CTalkCgImageManager::SetWave(int id, bool on) {
  CCriticalLock lock(&m_Lock);
  if (ITalkCgImageTaskBase* layer = GetLayer(id)) layer->SetWave(on);
  if (GraphicsData* d = _Find(id)) d->m_bWave = on;
}

void CTalkCgImageManager::SetWaveSpeed(int id, int value) {
  CCriticalLock lock(&m_Lock);
  if (ITalkCgImageTaskBase* layer = GetLayer(id)) layer->SetWaveSpeed(value);
  if (GraphicsData* d = _Find(id)) d->m_WaveSpeed = value;
}

void CTalkCgImageManager::SetWavePitch(int id, int value) {
  CCriticalLock lock(&m_Lock);
  if (ITalkCgImageTaskBase* layer = GetLayer(id)) layer->SetWavePitch(value);
  if (GraphicsData* d = _Find(id)) d->m_WavePitch = value;
}

void CTalkCgImageManager::SetWaveAmplitude(int id, int value) {
  CCriticalLock lock(&m_Lock);
  if (ITalkCgImageTaskBase* layer = GetLayer(id)) layer->SetWaveAmplitude(value);
  if (GraphicsData* d = _Find(id)) d->m_WaveAmplitude = value;
}

bool CTalkCgImageManager::IsWave(int id) const {
  CCriticalLock lock(&m_Lock);
  const ITalkCgImageTaskBase* layer = _Layer(id);
  return layer != nullptr && layer->IsWave();
}

int CTalkCgImageManager::GetWaveSpeed(int id) const {
  CCriticalLock lock(&m_Lock);
  const ITalkCgImageTaskBase* layer = _Layer(id);
  return layer != nullptr ? layer->GetWaveSpeed() : 0;
}

int CTalkCgImageManager::GetWavePitch(int id) const {
  CCriticalLock lock(&m_Lock);
  const ITalkCgImageTaskBase* layer = _Layer(id);
  return layer != nullptr ? layer->GetWavePitch() : 0;
}

int CTalkCgImageManager::GetWaveAmplitude(int id) const {
  CCriticalLock lock(&m_Lock);
  const ITalkCgImageTaskBase* layer = _Layer(id);
  return layer != nullptr ? layer->GetWaveAmplitude() : 0;
}

void CTalkCgImageManager::SetInMotion(int id, int motion, int frames) {
  CCriticalLock lock(&m_Lock);
  if (ITalkCgImageTaskBase* layer = GetLayer(id)) layer->SetInMotion(motion, frames);
  if (GraphicsData* d = _Find(id)) {
    d->m_InMotionId = motion;
    d->m_InMotionFrames = frames;
  }
}

void CTalkCgImageManager::SetOutMotion(int id, int motion, int frames) {
  CCriticalLock lock(&m_Lock);
  if (ITalkCgImageTaskBase* layer = GetLayer(id)) layer->SetOutMotion(motion, frames);
  if (GraphicsData* d = _Find(id)) {
    d->m_OutMotionId = motion;
    d->m_OutMotionFrames = frames;
  }
}

void CTalkCgImageManager::ShowWithMotion(int id) {
  CCriticalLock lock(&m_Lock);
  if (ITalkCgImageTaskBase* layer = GetLayer(id)) layer->ShowWithMotion();
  // Recorded as shown at once, though the motion takes some frames. A save made halfway therefore
  // brings the layer back fully shown; HideWithMotion works likewise, and such a layer comes back
  // hidden.
  if (GraphicsData* d = _Find(id)) d->m_bShow = true;
}

void CTalkCgImageManager::ShowNow(int id) {
  CCriticalLock lock(&m_Lock);
  if (ITalkCgImageTaskBase* layer = GetLayer(id)) layer->ShowNow();
  if (GraphicsData* d = _Find(id)) d->m_bShow = true;
}

void CTalkCgImageManager::HideWithMotion(int id) {
  CCriticalLock lock(&m_Lock);
  if (ITalkCgImageTaskBase* layer = GetLayer(id)) layer->HideWithMotion();
  if (GraphicsData* d = _Find(id)) d->m_bShow = false;
}

void CTalkCgImageManager::HideNow(int id) {
  CCriticalLock lock(&m_Lock);
  if (ITalkCgImageTaskBase* layer = GetLayer(id)) layer->HideNow();
  if (GraphicsData* d = _Find(id)) d->m_bShow = false;
}

// ---- animation -----------------------------------------------------------------------------------------

void CTalkCgImageManager::ClearAnimation(int id) {
  CCriticalLock lock(&m_Lock);
  if (ITalkCgImageTaskBase* layer = GetLayer(id)) layer->ClearAnimation();
  // Unlike StopAnimation this does not carry the final values over into the current ones of the
  // record; it only forgets the text and the progress.
  if (GraphicsData* d = _Find(id)) {
    d->m_bAnimation = false;
    d->m_AnimationText.clear();
    d->m_AnimationFrame = 0;
  }
}

void CTalkCgImageManager::ParseAnimation(int id, const std::string& text, POINT* pos, int* bright, int* blur,
                                         float* sx, float* sy, POINT* scaleCenter, int* angle,
                                         POINT* rotateCenter) {
  CCriticalLock lock(&m_Lock);
  // An earlier finite animation is settled at its end first, so relative steps in the new text
  // build on a fixed state: from bright 255, "relative_bright -55" ends at 200.
  StopAnimation(id);
  ITalkCgImageTaskBase* layer = GetLayer(id);
  // Without a layer the caller's outputs are not written at all.
  if (layer == nullptr) return;
  // The record keeps where the animation ends, which a stop or a save takes.
  POINT endPos{}, endScaleCenter{}, endRotateCenter{};
  int endBright = 0, endBlur = 0, endAngle = 0;
  float endSx = 1.0f, endSy = 1.0f;
  // The layer is given the addresses of locals whatever the caller passed, since the record needs
  // all eight end values. That is why ParseAnimationText can pass null for every output.
  layer->ParseAnimation(text, &endPos, &endBright, &endBlur, &endSx, &endSy, &endScaleCenter, &endAngle,
                        &endRotateCenter);
  if (GraphicsData* d = _Find(id)) {
    // The text itself is saved: a restore parses it again and then jumps to the saved frame, so no
    // parsed steps need to be stored.
    d->m_AnimationText = text;
    d->m_AnimationFrame = 0;
    d->m_FinalPos = {static_cast<int>(endPos.x), static_cast<int>(endPos.y)};
    d->m_FinalBright = endBright;
    d->m_FinalBlur = endBlur;
    d->m_FinalScaleX = endSx;
    d->m_FinalScaleY = endSy;
    d->m_FinalScaleCenter = {static_cast<int>(endScaleCenter.x), static_cast<int>(endScaleCenter.y)};
    d->m_FinalRotateAngle = endAngle;
    d->m_FinalRotateCenter = {static_cast<int>(endRotateCenter.x), static_cast<int>(endRotateCenter.y)};
  }
  if (pos) *pos = endPos;
  if (bright) *bright = endBright;
  if (blur) *blur = endBlur;
  if (sx) *sx = endSx;
  if (sy) *sy = endSy;
  if (scaleCenter) *scaleCenter = endScaleCenter;
  if (angle) *angle = endAngle;
  if (rotateCenter) *rotateCenter = endRotateCenter;
}

void CTalkCgImageManager::ParseAnimationText(int id, const std::string& text) {
  ParseAnimation(id, text, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}

void CTalkCgImageManager::StartAnimation(int id, bool loop) {
  CCriticalLock lock(&m_Lock);
  if (ITalkCgImageTaskBase* layer = GetLayer(id)) layer->StartAnimation(loop);
  if (GraphicsData* d = _Find(id)) {
    d->m_AnimationFrame = 0;
    d->m_bAnimation = true;
    d->m_bAnimationLoop = loop;
  }
}

void CTalkCgImageManager::StopAnimation(int id) {
  CCriticalLock lock(&m_Lock);
  if (ITalkCgImageTaskBase* layer = GetLayer(id)) layer->StopAnimation();
  GraphicsData* d = _Find(id);
  if (d == nullptr) return;
  // The flag makes a repeated stop harmless: the setters all call this, and without a running
  // animation the final values are not copied again. A looping animation has no end to jump to, so
  // the record keeps the values it had before the loop.
  if (d->m_bAnimation && !d->m_bAnimationLoop) {
    // A finite animation stops at its end.
    d->m_Pos = d->m_FinalPos;
    d->m_Bright = d->m_FinalBright;
    d->m_Blur = d->m_FinalBlur;
    d->m_ScaleX = d->m_FinalScaleX;
    d->m_ScaleY = d->m_FinalScaleY;
    d->m_ScaleCenter = d->m_FinalScaleCenter;
    d->m_RotateAngle = d->m_FinalRotateAngle;
    d->m_RotateCenter = d->m_FinalRotateCenter;
  }
  d->m_bAnimation = false;
  d->m_bAnimationLoop = false;
}

bool CTalkCgImageManager::IsAnimating(int id) const {
  CCriticalLock lock(&m_Lock);
  const ITalkCgImageTaskBase* layer = _Layer(id);
  return layer != nullptr && layer->IsAnimating();
}

void CTalkCgImageManager::SetAnimationFrame(int id, int frame) {
  CCriticalLock lock(&m_Lock);
  // Comes after StartAnimation when an animation is resumed, because starting sets the frame back
  // to 0.
  if (ITalkCgImageTaskBase* layer = GetLayer(id)) layer->SetAnimationFrame(frame);
  if (GraphicsData* d = _Find(id)) d->m_AnimationFrame = frame;
}

int CTalkCgImageManager::GetAnimationFrame(int id) const {
  CCriticalLock lock(&m_Lock);
  const ITalkCgImageTaskBase* layer = _Layer(id);
  return layer != nullptr ? layer->GetAnimationFrame() : 0;
}

// ---- transitions and motion blur -----------------------------------------------------------------------

bool CTalkCgImageManager::UpdateCg(int transition, int frames) {
  CCriticalLock lock(&m_Lock);
  // With effects off every change becomes a cut: 0 frames lets the test below end the transition
  // in the same call.
  if (!_EffectsOn()) transition = frames = 0;
  const bool prepared = m_Container.StartTransition(transition, frames);
  // A change over no frames is a cut: the new picture is the one this frame draws.
  if (frames <= 0) m_Container.EndTransition();
  return prepared;
}

void CTalkCgImageManager::EndTransition() {
  CCriticalLock lock(&m_Lock);
  m_Container.EndTransition();
}

bool CTalkCgImageManager::IsTransition() const {
  CCriticalLock lock(&m_Lock);
  return m_Container.IsTransition();
}

bool CTalkCgImageManager::BeginMotionBlur(int strength) {
  CCriticalLock lock(&m_Lock);
  // The wish is recorded even with effects off, and the call then answers true; OnUpdateConfig
  // starts the blur when they come on.
  m_Data.m_bMotionBlur = true;
  m_Data.m_MotionBlur = strength;
  // With effects off the blur waits for them to be switched on.
  return _EffectsOn() ? m_Container.BeginMotionBlur(strength) : true;
}

void CTalkCgImageManager::EndMotionBlur(int frames) {
  CCriticalLock lock(&m_Lock);
  // Recorded as off at once although the blur may take `frames` to fade, so a save made meanwhile
  // does not start it again.
  m_Data.m_bMotionBlur = false;
  m_Container.EndMotionBlur(frames);
}

void CTalkCgImageManager::StopMotionBlur() {
  CCriticalLock lock(&m_Lock);
  m_Data.m_bMotionBlur = false;
  m_Container.StopMotionBlur();
}

bool CTalkCgImageManager::IsMotionBlur() const {
  CCriticalLock lock(&m_Lock);
  return m_Container.IsMotionBlur();
}

void CTalkCgImageManager::OnUpdateConfig(CConfigData&) {
  CCriticalLock lock(&m_Lock);
  // Follows the effects switch both ways. Switching off stops the blur but leaves the record's
  // wish standing, so switching on again brings it back with the same strength.
  if (m_Data.m_bMotionBlur && _EffectsOn() && !m_Container.IsMotionBlur())
    m_Container.BeginMotionBlur(m_Data.m_MotionBlur);
  if (m_Container.IsMotionBlur() && !_EffectsOn()) m_Container.StopMotionBlur();
}

// ---- shake ---------------------------------------------------------------------------------------------

bool CTalkCgImageManager::StartShake(int type) {
  CCriticalLock lock(&m_Lock);
  m_Data.m_bShake = true;
  m_Data.m_ShakeType = type;
  // Starts the phase at 0 and drops a stop still asked of an earlier shake, which would otherwise
  // end this one on its first step.
  _ResetShake();
  m_bShaking = true;
  // The running type is kept apart from the saved one: StopShake clears the saved type at once,
  // while the shake may still have to finish its cycle.
  m_ShakeRunType = type;
  return true;
}

void CTalkCgImageManager::StopShake(bool atCycleEnd) {
  CCriticalLock lock(&m_Lock);
  m_Data.m_bShake = false;
  m_Data.m_ShakeType = 0;
  if (atCycleEnd) {
    // The shake goes on until _ShakeStep finds its phase at 0. Types 4, 5 and 8 do not return to 0
    // once under way and simply run out.
    m_bShakeStopAsked = true;
  } else {
    _ResetShake();
  }
}

IntPair CTalkCgImageManager::GetShakeOffset() const {
  CCriticalLock lock(&m_Lock);
  // The shake itself keeps stepping with effects off; only the offset reported here becomes 0.
  return _EffectsOn() ? m_ShakeOffset : IntPair{};
}

void CTalkCgImageManager::_ResetShake() {
  m_bShaking = false;
  m_bShakeStopAsked = false;
  m_ShakeRunType = 0;
  m_ShakePhase = 0;
}

void CTalkCgImageManager::_ShakeStep() {
  using Base::Math::GetSin;
  // Cleared before anything else, so each early return below leaves the layers unshifted.
  m_ShakeOffset = {};
  if (!m_bShaking) return;
  // Phase 0 is the start of a cycle, where the swing has come round. Type 0 stopped after its +2
  // frame still draws the -2 frame and ends on the step after.
  if (m_bShakeStopAsked && m_ShakePhase == 0) {
    _ResetShake();
    return;
  }
  // A bound of 0 or less gives 0 and never reaches the unsigned cast, where -1 would become
  // 4294967295.
  auto rand = [this](int n) { return n <= 0 ? 0 : static_cast<int>(m_ShakeRandom.Get(static_cast<uint32_t>(n))); };
  // A decaying shake ends in the frame its amplitude reaches 0.
  auto end = [this] {
    m_Data.m_bShake = false;
    m_Data.m_ShakeType = 0;
    _ResetShake();
  };
  int& phase = m_ShakePhase;
  switch (m_ShakeRunType) {
    case 0:
    case 1: {
      // Two frames make a cycle: +2, then -2, sideways for type 0 and up and down for type 1.
      const int d = phase == 0 ? 2 : -2;
      m_ShakeOffset = m_ShakeRunType == 0 ? IntPair{d, 0} : IntPair{0, d};
      phase = phase == 0 ? 1 : 0;
      break;
    }
    case 2:
    case 3: {
      // The sine is a fixed-point number with 16 fractional bits: a value of 65536 gives 32
      // pixels, and half of that 16. The product is taken in 64 bits to rule out overflow.
      const int d = static_cast<int>((static_cast<int64_t>(GetSin(phase)) * 32) >> 16);
      m_ShakeOffset = m_ShakeRunType == 2 ? IntPair{d, 0} : IntPair{0, d};
      // Steps of 32 up to 512 make a cycle of 16 frames, after which the phase is 0 again and a
      // pending stop can take effect.
      phase = (phase + 32) % 512;
      break;
    }
    case 4:
    case 5: {
      // Phases 0 and 1 both give 27, then each frame takes 3 away: 24 at phase 2, 3 at phase 9 and
      // 0 at phase 10. The shake thus lasts ten frames and ends on the eleventh step.
      const int amplitude = std::max(30 - 3 * std::max(phase, 1), 0);
      if (amplitude == 0) {
        end();
        return;
      }
      const int d = static_cast<int>((static_cast<int64_t>(GetSin((phase + 1) * 128)) * amplitude) >> 16);
      m_ShakeOffset = m_ShakeRunType == 4 ? IntPair{d, 0} : IntPair{0, d};
      ++phase;
      break;
    }
    case 6:
      m_ShakeOffset = {rand(6) - 3, rand(6) - 3};
      // The phase stays at 0 because random jolts have no cycle; a stop at the cycle's end takes
      // effect on the next step.
      phase = 0;
      break;
    case 7:
      m_ShakeOffset = {rand(60) - 30, rand(60) - 30};
      phase = 0;
      break;
    case 8: {
      // The range shrinks by 4 a frame and its half by 2, so the jolts stay centred: 60 and 30 at
      // phase 0, 56 and 28 at phase 4, 4 and 2 at phase 56. At phase 60 nothing is left, which
      // makes 15 frames.
      const int amplitude = std::max(60 - phase, 0), half = std::max(30 - phase / 2, 0);
      if (amplitude == 0) {
        end();
        return;
      }
      m_ShakeOffset = {rand(amplitude) - half, rand(amplitude) - half};
      phase += 4;
      break;
    }
    default:
      break;
  }
}

// ---- preload -------------------------------------------------------------------------------------------

bool CTalkCgImageManager::Preload(int kind, const GraphicsData& args) {
  CCriticalLock lock(&m_Lock);
  // Not an error: such a layer is simply built when it is loaded.
  if (!TakesRequests(kind)) return true;
  for (Request& r : m_Preload) {
    if (r.kind != kind || !SameRequest(kind, r.args, args)) continue;
    // The same request again, now with the blur the script gives the layer after its load.
    if (args.m_Blur > 0 && r.blur == 0) {
      // Only a request without a blur takes one over; a strength already set stays. If the layer
      // is built, the preload pass is done with it, so the flag has to be raised here for Draw to
      // find it.
      r.blur = std::min(args.m_Blur, 255);
      if (r.layer) m_BlurQueued.store(true, std::memory_order_release);
    }
    return true;
  }
  Request request;
  request.kind = kind;
  // The switch is read now and carried with the request, so the build uses this value; Load later
  // compares it for layered animations.
  request.effects = _EffectsOn();
  request.blur = std::clamp(args.m_Blur, 0, 255);
  CopyCreation(kind, args, request.args);
  m_Preload.push_back(std::move(request));
  m_PreloadEvent.Set();
  return true;
}

void CTalkCgImageManager::ClearPreloadQueue() {
  CCriticalLock lock(&m_Lock);
  // This may happen while the preload thread is reading slash pictures without the lock; it looks
  // its request up again afterwards and drops the pictures if it is gone.
  m_Preload.clear();
}

size_t CTalkCgImageManager::GetPreloadCount() const {
  CCriticalLock lock(&m_Lock);
  return m_Preload.size();
}

size_t CTalkCgImageManager::GetPreloadedCount() const {
  CCriticalLock lock(&m_Lock);
  // A slash request is as far as the thread takes it once its first pictures are read.
  return static_cast<size_t>(std::count_if(m_Preload.begin(), m_Preload.end(), [](const Request& r) {
    return r.layer != nullptr || !r.decoded.empty();
  }));
}

int CTalkCgImageManager::GetPreloadBuildCount() const {
  CCriticalLock lock(&m_Lock);
  return m_PreloadBuilds;
}

const ITalkCgImageTaskBase* CTalkCgImageManager::GetQueuedLayer(size_t i) const {
  CCriticalLock lock(&m_Lock);
  // The queue still owns the layer, so the pointer holds only until the request is loaded or
  // cleared.
  return i < m_Preload.size() ? m_Preload[i].layer.get() : nullptr;
}

bool CTalkCgImageManager::_BuildWaits(const Request& r) { return !r.layer && BuiltByPreloadThread(r.kind); }

void CTalkCgImageManager::_PreloadPass() {
  // A pass holds the lock through its build and makes at most one layer, so calls waiting for the
  // lock get a turn between two builds.
  CCriticalLock lock(&m_Lock);
  bool built = false, putOff = false;
  for (auto it = m_Preload.begin(); it != m_Preload.end();) {
    if (!_BuildWaits(*it)) {
      ++it;
      continue;
    }
    {
      // A device restore waits for the build to end, and the build waits while a restore runs: the textures
      // the layer makes and then reads (their sizes, the visible part of a grain, a copied streak) are not
      // taken away in between.
      std::shared_lock<std::shared_mutex> building(
          Base::Graphics::Graphics3D::CRestore3DResourceManager::GetInstance().GetBuildLock());
      // On a lost device every texture the build asks for is refused, and the restore that will mend the
      // device waits for the build: what it makes then lacks its pictures for good. The request waits in the
      // queue for a restore instead, and is built again after it.
      putOff = DeviceLost();
      if (!putOff) {
        it->layer = _CreateLayer(it->kind, it->args, it->effects);
        // Asked again after the build, since the device may have been lost in the middle of it; a
        // layer made then may lack pictures and is thrown away, while its request stays queued.
        putOff = DeviceLost();
        if (putOff) it->layer.reset();
      }
    }
    if (putOff) break;
    if (it->layer) {
      ++m_PreloadBuilds;
      built = true;
      if (it->blur > 0) m_BlurQueued.store(true, std::memory_order_release);
      break;
    }
    // A request that cannot be built leaves the queue without a trace; its load fails as well.
    it = m_Preload.erase(it);
  }
  auto unread = [](const Request& r) { return r.kind == kZangeki && !r.decodeTaken; };
  // Slash pictures are read only in a pass that built nothing, so whole layers come first.
  if (!built) {
    auto slash = std::find_if(m_Preload.begin(), m_Preload.end(), unread);
    if (slash != m_Preload.end()) {
      // Set before the lock is let go and left set, so pictures that cannot be read are not tried
      // again on every pass.
      slash->decodeTaken = true;
      // Copied because the queue may change while the lock is released, which would leave `slash`
      // pointing nowhere.
      const std::array<int, 3> p = slash->args.m_ZangekiParam;
      // Reading needs nothing the lock guards; a load meanwhile builds its layer as if nothing was read.
      lock.Leave();
      ZangekiDecoded decoded = DecodeZangekiFirstPictures(p[0], p[1], p[2]);
      lock.Enter();
      // The request is looked up again by its parameters, as a load or a clear may have removed it
      // meanwhile. If it is gone, what was read is dropped.
      auto still = std::find_if(m_Preload.begin(), m_Preload.end(), [&](const Request& r) {
        return r.kind == kZangeki && r.decodeTaken && r.decoded.empty() && r.args.m_ZangekiParam == p;
      });
      if (still != m_Preload.end()) still->decoded = std::move(decoded);
    }
  }
  // While work remains the event stays set, so the wait in _PreloadMain returns at once and the
  // next pass goes on with it.
  const bool unbuilt = std::any_of(m_Preload.begin(), m_Preload.end(), [&](const Request& r) {
    return _BuildWaits(r) || unread(r);
  });
  // A build put off waits for the restore (Restore sets the event), a new request or the next idle pass.
  if (!unbuilt || putOff) m_PreloadEvent.Reset();
}

void CTalkCgImageManager::_PreloadMain() {
  // Textures look their window up by thread: attached, this one finds the game's.
  Base::Thread::AttachToApplicationOf(m_CreatorThreadId);
  while (m_Preloader.IsRunning()) {
    _PreloadPass();
    // A stop clears the running flag before it sets the event, so one that came before the reset is seen
    // here and one that comes after it leaves the event set for the wait.
    if (!m_Preloader.IsRunning()) break;
    // The wait also ends after kPreloadIdleWaitMs with no event set, which gives builds that were
    // put off another try.
    m_PreloadEvent.Wait(kPreloadIdleWaitMs);
  }
}

// ---- save, restore, thumbnail --------------------------------------------------------------------------

TalkCgImageManagerData CTalkCgImageManager::GetData() const {
  TalkCgImageManagerData out = m_Data;
  for (GraphicsData& d : out.m_Layers) {
    if (!d.m_bUse) continue;
    const ITalkCgImageTaskBase* layer = _Layer(d.m_Id);
    // The record's frame is not advanced while an animation runs, so the copy takes it from the
    // layer; the manager's own record is left as it is.
    if (layer != nullptr && layer->IsAnimating()) d.m_AnimationFrame = layer->GetAnimationFrame();
  }
  return out;
}

void CTalkCgImageManager::RestoreLayers(const TalkCgImageManagerData& data) {
  CCriticalLock lock(&m_Lock);
  ReleaseAll();
  for (const GraphicsData& saved : data.m_Layers) {
    // Sheet animations and slash effects are moments of the story, not states: they are not rebuilt.
    if (!saved.m_bUse || saved.m_Kind == kAnime2 || saved.m_Kind == kZangeki) continue;
    const int id = saved.m_Id;
    // A layer whose picture no longer loads is skipped, and the rest are still restored.
    if (!Load(saved.m_Kind, id, true, saved)) continue;
    SetInMotion(id, saved.m_InMotionId, saved.m_InMotionFrames);
    SetOutMotion(id, saved.m_OutMotionId, saved.m_OutMotionFrames);
    // Shown at once even if the layer has an appearing motion, so the restored scene is complete
    // from its first frame.
    if (saved.m_bShow) ShowNow(id);
    SetPos(id, saved.m_Pos.x, saved.m_Pos.y);
    SetRotate(id, saved.m_RotateAngle, saved.m_RotateCenter.x, saved.m_RotateCenter.y);
    SetMatrix(id, saved.m_Matrix);
    SetScale(id, saved.m_ScaleX, saved.m_ScaleY, saved.m_ScaleCenter.x, saved.m_ScaleCenter.y);
    // A record never given a bright holds 256, which the layer takes as its full 255.
    SetBright(id, saved.m_Bright);
    SetBlur(id, saved.m_Blur);
    SetBlendMode(id, saved.m_BlendMode);
    // The wave is part of how the layer looks, so a restored layer waves as it did when it was saved.
    if (saved.m_bWave) {
      SetWaveSpeed(id, saved.m_WaveSpeed);
      SetWavePitch(id, saved.m_WavePitch);
      SetWaveAmplitude(id, saved.m_WaveAmplitude);
      SetWave(id, true);
    }
    // The animation comes after the plain values because each of those setters stops a running
    // one, and because its text may count from them.
    if (saved.m_bAnimation) {
      ParseAnimationText(id, saved.m_AnimationText);
      StartAnimation(id, saved.m_bAnimationLoop);
      SetAnimationFrame(id, saved.m_AnimationFrame);
    }
  }
  // The shakes that end by themselves are not started again.
  if (data.m_bShake && data.m_ShakeType != 4 && data.m_ShakeType != 5 && data.m_ShakeType != 8)
    StartShake(data.m_ShakeType);
  if (data.m_bMotionBlur) BeginMotionBlur(data.m_MotionBlur);
}

void CTalkCgImageManager::DrawSmallAll() {
  CCriticalLock lock(&m_Lock);
  std::vector<int> tasks;
  for (int i = 0, n = m_Container.GetTaskCount(); i < n; ++i) tasks.push_back(m_Container.GetTaskIdAt(i));
  // Sorted so the thumbnail stacks layers as the screen does, lowest id first: ids 0, 5 and 9 are
  // tasks 0, 10 and 18. Outgoing layers under odd ids are left out.
  std::sort(tasks.begin(), tasks.end());
  for (int task : tasks)
    if (IsLayerTask(task)) static_cast<ITalkCgImageTaskBase*>(m_Container.GetTask(task))->DrawSmall();
}

void CTalkCgImageManager::ReleaseAll() {
  CCriticalLock lock(&m_Lock);
  ReleaseLayers();
  ClearPreloadQueue();
}

void CTalkCgImageManager::ReleaseLayers() {
  CCriticalLock lock(&m_Lock);
  // The running change is finished first, so no outgoing layer is held back by it. The preload
  // queue is left alone, so layers built ahead are still there for the next scene; ReleaseAll
  // empties that as well.
  m_Container.EndTransition();
  EndMotionBlur(0);
  StopShake(false);
  RemoveAllLayers(true);
}

}  // namespace VuskGameSDK4th::GameLibrary

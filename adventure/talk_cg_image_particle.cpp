/*
 * Simulates additive particles for a layer that owns one emitter. CreateParticle builds the
 * emitter for a type, loads its info and pictures and starts it; after that Update runs the kind's
 * Step, which moves and drops particles and, for sprays and streams, emits new ones, and Draw
 * turns the list into quads. Load has to come before Start, because the bursts emit inside OnStart
 * and need their pictures by then. Emitters of one kind share a random generator, reached through
 * a RandomDraws object that holds its lock.
 */
#include "adventure/talk_cg_image_particle.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

#include "base/auxiliary/system_functions.h"
#include "base/math/matrix.h"
#include "base/math/sin_table.h"

namespace VuskGameSDK4th::GameLibrary {

using Base::Math::CMatrix;
using Base::Math::GetSinF;

namespace {

constexpr int kKinds = 6;
// In radians, for std::cos and std::sin in Draw; emission directions and sway phases use the sine
// table's integer units instead, 512 to a turn.
constexpr float kQuarterTurn = 1.5707964f;
// Speeds and sways beyond this many pixels an update only come from damaged saves; they are held here so
// that every product below stays a finite float that converts to an int.
constexpr float kMaxSpeed = 1000.0f;
constexpr float kMaxPoint = 100000.0f;

// The stream's drop margins: a particle is gone once it is this far past the 800 x 600 screen.
constexpr float kStreamLeft = -112.0f, kStreamRight = 912.0f, kStreamTop = -212.0f, kStreamBottom = 812.0f;

struct SharedRandom {
  std::mutex lock;
  Base::Math::CRandom random;
};

// The kind is clamped, so a number outside 0..5 shares the first or last generator instead of
// indexing past the array.
SharedRandom& KindRandom(int kind) {
  static SharedRandom generators[kKinds];
  return generators[std::clamp(kind, 0, kKinds - 1)];
}

// NaN and both infinities become 0 rather than the limit; only finite values are clamped.
float Finite(float v, float limit) { return std::isfinite(v) ? std::clamp(v, -limit, limit) : 0.0f; }

// Truncation toward zero that saturates instead of overflowing.
int ToInt(float v) {
  if (!(v == v)) return 0;
  // 2147483520 is the largest float below 2^31, so the cast at the end only sees values an int can
  // hold.
  if (v >= 2147483520.0f) return std::numeric_limits<int>::max();
  if (v <= -2147483520.0f) return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}

float Cos(int d) { return Base::Math::GetCosF(d); }

CMatrix Translation(float x, float y) {
  CMatrix m;
  Base::Math::MatrixTranslation(&m, x, y, 0.0f);
  return m;
}

}  // namespace

// ---- CParticleBase ----------------------------------------------------------------------------------------

CParticleBase::RandomDraws::RandomDraws(int kind) : m_Kind(kind) { KindRandom(m_Kind).lock.lock(); }
CParticleBase::RandomDraws::~RandomDraws() { KindRandom(m_Kind).lock.unlock(); }

int CParticleBase::RandomDraws::Below(int64_t n) {
  if (n <= 0) return 0;
  const auto bound = static_cast<uint32_t>(std::min<int64_t>(n, std::numeric_limits<int32_t>::max()));
  return static_cast<int>(KindRandom(m_Kind).random.Get(bound));
}

void CParticleBase::SeedRandom(int type, uint32_t seed) {
  SharedRandom& shared = KindRandom(type);
  std::lock_guard<std::mutex> guard(shared.lock);
  shared.random.Seed(seed);
}

CParticleBase::~CParticleBase() { Release(); }

// A picture that fails makes the result false, but the remaining slots are still loaded. Empty
// names are skipped and count as success, so an info without pictures loads and simply never
// emits.
bool CParticleBase::Load(const ParticleInitializeInfo& info) {
  m_Info = info;
  m_Info.m_fSpeed = Finite(info.m_fSpeed, kMaxSpeed);
  m_Info.m_fSway = Finite(info.m_fSway, kMaxSpeed);
  m_Info.m_fX = Finite(info.m_fX, kMaxPoint);
  m_Info.m_fY = Finite(info.m_fY, kMaxPoint);
  bool loaded = true;
  for (int i = 0; i < kPictureCount; ++i) {
    m_Textures[i].Release();
    const std::string& name = m_Info.m_ImageFile[i];
    if (name.empty()) continue;
    if (!m_Textures[i].Load(name.c_str(), D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false)) loaded = false;
  }
  return loaded;
}

// Particles left in the list are harmless to Draw, which skips those whose texture is no longer
// valid.
void CParticleBase::Release() {
  m_Info = ParticleInitializeInfo();
  for (auto& texture : m_Textures) texture.Release();
}

bool CParticleBase::HasPicture() const {
  return std::any_of(m_Textures.begin(), m_Textures.end(), [](const auto& t) { return t.IsValid(); });
}

int CParticleBase::SetAlpha(int alpha) {
  m_Alpha = std::clamp(alpha, 0, 255);
  return m_Alpha;
}

void CParticleBase::Start() {
  m_Particles.clear();
  m_bActive = true;
  OnStart();
}

void CParticleBase::Update() {
  if (m_bActive) Step();
}

// Both ends of the arc are wrapped into 0..511. Direction 0 with spread 64 gives l = 480 and r =
// 32, an arc across 0, so either comparison is enough. Equal ends mean the whole circle, which
// covers a spread of 0 or 1 as well as full turns such as 1024. The 64-bit sums keep extreme
// directions from overflowing.
bool CParticleBase::PassesDirection(int d) const {
  auto wrap = [](int64_t v) { return static_cast<int>(((v % 512) + 512) % 512); };
  const int64_t half = m_Info.m_nSpread / 2;
  const int l = wrap(m_Info.m_nDirection - half), r = wrap(m_Info.m_nDirection + half);
  d = wrap(d);
  if (l == r) return true;
  if (l < r) return l <= d && d <= r;
  return d >= l || d <= r;
}

Particle* CParticleBase::Emit(RandomDraws& random) {
  if (m_Particles.size() >= kMaxParticles || !HasPicture()) return nullptr;
  Particle& p = m_Particles.emplace_back();
  p.m_bAlive = true;
  // Redrawing until a loaded slot comes up gives the loaded pictures equal chances. The loop can
  // end because HasPicture was checked above.
  do {
    p.m_Picture = random.Below(kPictureCount);
  } while (!m_Textures[p.m_Picture].IsValid());
  return &p;
}

// At speed 1 a particle moves 8 pixels an update. With a fade of 3 its alpha is 0 after 85
// updates, with a fade of 4 it is below 0 after 64. Speed scales both motion and fade, so the
// distance covered stays about the same.
bool CParticleBase::EmitOutward(RandomDraws& random, int d, float fade) {
  Particle* p = Emit(random);
  if (p == nullptr) return false;
  const float s = m_Info.m_fSpeed;
  p->m_X = m_Info.m_fX;
  p->m_Y = m_Info.m_fY;
  p->m_Alpha = 255.0f;
  p->m_VX = Cos(d) * 8.0f * s;
  p->m_VY = GetSinF(d) * 8.0f * s;
  p->m_VA = -fade * s;
  p->m_SwayAmplitude = 30.0f * m_Info.m_fSway;
  p->m_SwayStep = 8.0f * s * 0.6f;
  return true;
}

bool CParticleBase::EmitInward(RandomDraws& random, int d) {
  Particle* p = Emit(random);
  if (p == nullptr) return false;
  const float s = m_Info.m_fSpeed;
  // Alpha gains 4 per 8 pixels travelled, so 512 pixels bring it to 256; starting one step nearer
  // puts the drop one step past the centre. At speed 2 the radius is 496: after 31 updates the
  // particle is at the centre with alpha 248, and the 32nd drops it.
  const float radius = 512.0f - 8.0f * s;
  p->m_X = m_Info.m_fX + static_cast<float>(ToInt(Cos(d) * radius));
  p->m_Y = m_Info.m_fY + static_cast<float>(ToInt(GetSinF(d) * radius));
  p->m_Alpha = 0.0f;
  p->m_VX = Cos(d) * (-8.0f * s);
  p->m_VY = GetSinF(d) * (-8.0f * s);
  p->m_VA = 4.0f * s;
  p->m_SwayAmplitude = 30.0f * m_Info.m_fSway;
  p->m_SwayStep = -8.0f * s * 0.6f;
  return true;
}

void CParticleBase::EmitStream(RandomDraws& random) {
  const float speed = m_Info.m_fSpeed;
  // Amount 1000 gives 0 to 59 candidates, of which one in ten is taken: about 2.95 new particles
  // an update.
  const int candidates = random.Below(static_cast<int64_t>(m_Info.m_nAmount) * 60 / 1000);
  for (int i = 0; i < candidates; ++i) {
    if (random.Below(10) != 0) continue;
    const int c = random.Below(200) - 100;
    // c runs from -100 to 99, so at speed 1 a particle moves between 6 and just under 10 pixels an
    // update.
    const float s = 8.0f * speed + 2.0f * speed * static_cast<float>(c) / 100.0f;
    Particle* p = Emit(random);
    // A full list or missing pictures would refuse the remaining candidates too.
    if (p == nullptr) return;
    const int e = random.Below(1024);
    // The circle is centred on the screen, whose corners are 500 pixels away, so at radius 512
    // particles start out of the screen area.
    p->m_X = 400.0f + 512.0f * Cos(e);
    p->m_Y = 300.0f + 512.0f * GetSinF(e);
    p->m_Alpha = 255.0f;
    p->m_VX = Cos(m_Info.m_nDirection) * s;
    p->m_VY = GetSinF(m_Info.m_nDirection) * s;
    p->m_VA = 0.0f;
    p->m_SwayPhase = static_cast<float>(random.Below(1024));
    p->m_SwayAmplitude = 30.0f * m_Info.m_fSway;
    p->m_SwayStep = s * 0.6f;
  }
}

// One margin serves all pictures, since the drop rule does not look at which one a particle
// carries. An 8 x 8 picture without sway gives 4 + 0 + 2 = 6.
float CParticleBase::VisibleMargin() const {
  int side = 0;
  for (const auto& texture : m_Textures) {
    if (!texture.IsValid()) continue;
    const SIZE size = texture.GetSize();
    side = std::max({side, static_cast<int>(size.cx), static_cast<int>(size.cy)});
  }
  return static_cast<float>((side + 1) / 2) + std::fabs(30.0f * m_Info.m_fSway) + 2.0f;
}

void CParticleBase::Draw() {
  if (!m_bActive) return;
  const RECT screen{0, 0, 800, 600};
  for (const Particle& p : m_Particles) {
    auto& texture = m_Textures[static_cast<size_t>(p.m_Picture)];
    if (!texture.IsValid()) continue;
    const float heading = p.m_VX == 0.0f && p.m_VY == 0.0f ? 0.0f : std::atan2(p.m_VY, p.m_VX);
    // Sway is applied only while drawing, at right angles to the motion. The stored position stays
    // on its straight path, which is why the stream's drop rule has to allow for the amplitude
    // separately.
    const float b = GetSinF(ToInt(p.m_SwayPhase)) * p.m_SwayAmplitude;
    const float across = heading + kQuarterTurn;
    const float swayX = std::cos(across) * b, swayY = std::sin(across) * b;

    const SIZE size = texture.GetSize();
    const float w = static_cast<float>(size.cx), h = static_cast<float>(size.cy);
    CMatrix own;
    std::copy(p.m_Matrix.begin(), p.m_Matrix.end(), own.m);
    // The picture is centred on the origin so that the particle's own matrix acts about its
    // middle, then shifted back, placed with its centre at the particle and moved by the sway. The
    // order of the products matters.
    CMatrix m = Translation(-w / 2, -h / 2);
    m.Multiply(m, own);
    m.Multiply(m, Translation(w / 2, h / 2));
    m.Multiply(m, Translation(p.m_X - static_cast<float>(size.cx / 2), p.m_Y - static_cast<float>(size.cy / 2)));
    m.Multiply(m, Translation(swayX, swayY));

    // Drawing is additive, so brightness is carried by the grey level, not by the alpha byte.
    // Layer alpha 128 and particle alpha 225 give 112, and the multiplication copies it into all
    // three channels: 0xFF707070. The clamp covers particle alphas outside 0..255, which a
    // negative speed produces.
    const int intensity = std::clamp(ToInt(static_cast<float>(m_Alpha) * p.m_Alpha / 255.0f), 0, 255);
    const DWORD color = 0xFF000000u + static_cast<DWORD>(intensity) * 0x010101u;

    // The picture's box on the screen, a pixel wider all round; a particle outside is not drawn.
    const float x0 = m.m[12], y0 = m.m[13];
    const float x1 = w * m.m[0] + h * m.m[4] + m.m[12], y1 = w * m.m[1] + h * m.m[5] + m.m[13];
    const RECT box{ToInt(std::min(x0, x1) - 1.0f), ToInt(std::min(y0, y1) - 1.0f), ToInt(std::max(x0, x1) + 1.0f),
                   ToInt(std::max(y0, y1) + 1.0f)};
    if (!Base::Auxiliary::IsRectIntersect(box, screen)) continue;
    texture.DrawAddTransform(&m, 0.0f, 0.0f, color);
  }
}

// ---- the six kinds ----------------------------------------------------------------------------------------

namespace {

// Directions of a burst of n particles: k x 512 / n. Beyond 512 x the particle cap every direction the arc
// lets through would fill the list by itself, so no larger burst is walked.
template <class F>
void ForEachBurstDirection(int amount, F emit) {
  // Amount 1000 gives 30 particles at directions 0, 17, 34, 51 and so on. With zero or a negative
  // amount the loop body, and with it the division by n, is not reached.
  const int64_t n = std::min<int64_t>(static_cast<int64_t>(amount) * 30 / 1000,
                                      512 * static_cast<int64_t>(CParticleBase::kMaxParticles));
  for (int64_t k = 0; k < n; ++k) {
    if (!emit(static_cast<int>(k * 512 / n))) return;
  }
}

}  // namespace

void CParticle1::OnStart() {
  if (!HasPicture()) return;
  RandomDraws random(GetKind());
  ForEachBurstDirection(m_Info.m_nAmount, [&](int d) {
    // A direction outside the arc returns true to continue the walk; only a failed emission ends
    // it. The lock is held for the whole burst, which works because Emit draws through the object
    // passed in.
    return !PassesDirection(d) || EmitOutward(random, d, 3.0f);
  });
}

void CParticle1::Step() {
  if (!HasPicture()) return;
  MoveAndDrop([](const Particle& p) { return p.m_Alpha <= 0.0f; });
}

void CParticle2::OnStart() {
  if (!HasPicture()) return;
  RandomDraws random(GetKind());
  ForEachBurstDirection(m_Info.m_nAmount, [&](int d) {
    return !PassesDirection(d) || EmitInward(random, d);
  });
}

void CParticle2::Step() {
  if (!HasPicture()) return;
  MoveAndDrop([](const Particle& p) { return p.m_Alpha >= 255.0f; });
}

// The sprays emit nothing at a speed of 0 or less: their particles would never fade out or in far enough
// to be dropped, and a new batch would join them every update.
void CParticle3::Step() {
  if (m_Info.m_fSpeed > 0.0f) {
    RandomDraws random(GetKind());
    // Amount 1000 gives 0 to 5 tries an update. Below 334 the bound is at most 1, so nothing is
    // emitted.
    const int k = random.Below(static_cast<int64_t>(m_Info.m_nAmount) * 6 / 1000);
    for (int i = 0; i < k; ++i) {
      const int d = random.Below(512);
      if (PassesDirection(d) && !EmitOutward(random, d, 4.0f)) break;
    }
  }
  // Runs after the lock is released, and moves the new particles in the same update that made
  // them.
  MoveAndDrop([](const Particle& p) { return p.m_Alpha <= 0.0f; });
}

void CParticle4::Step() {
  if (m_Info.m_fSpeed > 0.0f) {
    RandomDraws random(GetKind());
    const int k = random.Below(static_cast<int64_t>(m_Info.m_nAmount) * 6 / 1000);
    for (int i = 0; i < k; ++i) {
      const int d = random.Below(512);
      if (PassesDirection(d) && !EmitInward(random, d)) break;
    }
  }
  // At speed 1 alpha reaches 256 on the 64th update, just past the emission point.
  MoveAndDrop([](const Particle& p) { return p.m_Alpha >= 255.0f; });
}

void CParticle5::Step() {
  {
    RandomDraws random(GetKind());
    EmitStream(random);
  }
  // Besides the drop past the screen on both axes, a particle goes as soon as it can never be seen again:
  // beyond an edge and not moving back towards it. Half of a stream's particles start there (on the circle
  // round the screen, behind their direction of travel) and a slanting one takes thousands of updates to
  // pass the far margin across its drift; kept, they would fill the list and starve the emission of the
  // ones the player sees.
  const float margin = VisibleMargin();
  const float left = -margin, right = 800.0f + margin, top = -margin, bottom = 600.0f + margin;
  MoveAndDrop([=](const Particle& p) {
    // An axis without motion counts as already past, otherwise a straight stream could not meet
    // both conditions. Moving right with m_VY = 0, a particle goes once m_X exceeds 912. At speed
    // 0 both axes count as past, so new particles go in the same update.
    const bool pastX = (p.m_VX < 0 && p.m_X < kStreamLeft) || p.m_VX == 0 || (p.m_VX > 0 && p.m_X > kStreamRight);
    const bool pastY = (p.m_VY < 0 && p.m_Y < kStreamTop) || p.m_VY == 0 || (p.m_VY > 0 && p.m_Y > kStreamBottom);
    const bool unseen = (p.m_X < left && p.m_VX <= 0) || (p.m_X > right && p.m_VX >= 0) ||
                        (p.m_Y < top && p.m_VY <= 0) || (p.m_Y > bottom && p.m_VY >= 0);
    return (pastX && pastY) || unseen;
  });
}

void CParticle6::OnStart() {
  // Runs complete steps, drops included, so the list settles as it would in play. Step takes the
  // generator's lock itself, so no RandomDraws may be held here.
  for (int i = 0; i < 1000; ++i) Step();
}

// ---- CTalkCgImageParticle1 --------------------------------------------------------------------------------

CTalkCgImageParticle1::~CTalkCgImageParticle1() {
  ClearAnimation();
  _ReleaseEmitter();
}

void CTalkCgImageParticle1::_ReleaseEmitter() {
  if (m_pEmitter == nullptr) return;
  m_pEmitter->Stop();
  m_pEmitter->Release();
  m_pEmitter.reset();
}

// The old emitter goes before the type is checked, so an unknown type leaves the layer without
// one. After a failed load the new emitter is kept but not started, and its Update and Draw do
// nothing.
bool CTalkCgImageParticle1::CreateParticle(int type, const ParticleInitializeInfo& info) {
  _ReleaseEmitter();
  switch (type) {
    case 0: m_pEmitter = std::make_unique<CParticle1>(); break;
    case 1: m_pEmitter = std::make_unique<CParticle2>(); break;
    case 2: m_pEmitter = std::make_unique<CParticle3>(); break;
    case 3: m_pEmitter = std::make_unique<CParticle4>(); break;
    case 4: m_pEmitter = std::make_unique<CParticle5>(); break;
    case 5: m_pEmitter = std::make_unique<CParticle6>(); break;
    default: return false;
  }
  m_ParticleType = type;
  if (!m_pEmitter->Load(info)) return false;
  m_pEmitter->Start();
  return true;
}

void CTalkCgImageParticle1::Initialize() {
  if (m_pEmitter) m_pEmitter->Initialize();
}
void CTalkCgImageParticle1::Update() {
  if (m_pEmitter) m_pEmitter->Update();
}
void CTalkCgImageParticle1::Draw() {
  // With effects off only drawing stops; Update keeps the particles moving.
  if (m_pEmitter && EffectsOn()) m_pEmitter->Draw();
}
void CTalkCgImageParticle1::Restore() {
  if (m_pEmitter) m_pEmitter->Restore();
}
void CTalkCgImageParticle1::Suspend() {
  if (m_pEmitter) m_pEmitter->Suspend();
}
void CTalkCgImageParticle1::Resume() {
  if (m_pEmitter) m_pEmitter->Resume();
}
void CTalkCgImageParticle1::Finalize() {
  if (m_pEmitter) m_pEmitter->Finalize();
}

void CTalkCgImageParticle1::SetBright(int bright) {
  // The value is kept as given while the emitter clamps its own copy: 300 reads back as 300 but
  // draws like 255.
  m_Bright = bright;
  if (m_pEmitter) m_pEmitter->SetAlpha(bright);
}

std::array<float, 16> CTalkCgImageParticle1::GetMatrix() const {
  // The identity, since particles are placed in screen pixels from the info and not through a
  // layer transform.
  return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

bool CTalkCgImageParticle1::DrawSmall() {
  // Draws at full size, the same as Draw.
  Draw();
  return true;
}

}  // namespace VuskGameSDK4th::GameLibrary

// The particle layer: the emission arc, the six emitters' counts and motion with seeded generators, what
// is drawn and how bright, the bound on the list, and the shared generators used from two threads.
#include "adventure/talk_cg_image_particle.h"

#include "adventure/talk_cg_image_aura.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <set>

#include "adventure/testing/effect_layer_fixture.h"

using namespace VuskGameSDK4th::GameLibrary;

namespace {

class ParticleTest : public adventuretest::EffectLayerTest {
 protected:
  void SetUp() override {
    EffectLayerTest::SetUp();
    for (int kind = 0; kind < 6; ++kind) CParticleBase::SeedRandom(kind, 1234 + kind);
    // A small soft dot: white in the middle, grey at the edge.
    spark = Picture("spark.bmp", 8, 8, [](int x, int y) { return (x >= 2 && x < 6 && y >= 2 && y < 6) ? 0xFFFFFFu : 0x404040u; });
  }
  ParticleInitializeInfo Info(float speed, int amount, int direction = 0, int spread = 0) {
    ParticleInitializeInfo info;
    info.m_ImageFile[0] = spark;
    info.m_fSpeed = speed;
    info.m_nAmount = amount;
    info.m_nDirection = direction;
    info.m_nSpread = spread;
    info.m_fX = 400;
    info.m_fY = 300;
    return info;
  }
  std::unique_ptr<CTalkCgImageParticle1> Layer(int type, const ParticleInitializeInfo& info) {
    auto layer = std::make_unique<CTalkCgImageParticle1>();
    Adopt(*layer);
    EXPECT_TRUE(layer->CreateParticle(type, info));
    return layer;
  }
  static const std::list<Particle>& Particles(const CTalkCgImageParticle1& layer) {
    return layer.GetEmitter()->GetParticles();
  }
  std::vector<transitiontest::DrawnQuad> Drawn(CTalkCgImageParticle1& layer) {
    recorder->ClearCalls();
    device->BeginScene();
    layer.Draw();
    device->EndScene();
    return Quads(recorder);
  }

  std::string spark;
};

TEST_F(ParticleTest, DirectionFilterKeepsTheArcAroundTheDirection) {
  struct Case {
    int direction, spread;
    std::vector<int> pass, fail;
  } cases[] = {
      {128, 128, {64, 128, 192}, {63, 193, 0, 320}},
      {0, 64, {480, 511, 0, 32, 512, -10}, {479, 33, 256}},
      {0, 0, {0, 100, 300, 511}, {}},
      {-128, 64, {384, 416, 352}, {351, 417, 128}},  // a negative direction wraps into 0..511
      {600, 2, {87, 88, 89}, {86, 90}},
      {100, 1024, {0, 100, 511}, {}},  // a whole-turn arc: both ends meet
  };
  for (const Case& c : cases) {
    CParticle1 emitter;
    ParticleInitializeInfo info;
    info.m_nDirection = c.direction;
    info.m_nSpread = c.spread;
    emitter.Load(info);
    for (int d : c.pass) EXPECT_TRUE(emitter.PassesDirection(d)) << c.direction << "/" << c.spread << " d " << d;
    for (int d : c.fail) EXPECT_FALSE(emitter.PassesDirection(d)) << c.direction << "/" << c.spread << " d " << d;
  }
}

TEST_F(ParticleTest, OutwardBurstEmitsEvenDirectionsAndFadesOut) {
  // 1000 x 30 / 1000 = 30 particles, directions k x 512 / 30.
  auto layer = Layer(0, Info(1.0f, 1000));
  const auto& particles = Particles(*layer);
  ASSERT_EQ(particles.size(), 30u);
  std::vector<int> directions;
  for (const Particle& p : particles) {
    directions.push_back(static_cast<int>(std::lround(std::atan2(p.m_VY, p.m_VX) / (2 * M_PI) * 512 + 512)) % 512);
    EXPECT_FLOAT_EQ(p.m_X, 400.0f);
    EXPECT_FLOAT_EQ(p.m_Alpha, 255.0f);
    EXPECT_NEAR(std::hypot(p.m_VX, p.m_VY), 8.0f, 1e-3f);
    EXPECT_FLOAT_EQ(p.m_VA, -3.0f);
  }
  EXPECT_EQ(std::vector<int>(directions.begin(), directions.begin() + 4), (std::vector<int>{0, 17, 34, 51}));

  // S = 1: alpha 255 - 3 per update, 8 pixels an update; alive after 84 updates (alpha 3), gone at 85.
  for (int i = 0; i < 84; ++i) layer->Update();
  ASSERT_EQ(particles.size(), 30u);
  EXPECT_FLOAT_EQ(particles.front().m_Alpha, 3.0f);
  EXPECT_NEAR(particles.front().m_X, 400.0f + 84 * 8, 1e-2f);
  layer->Update();
  EXPECT_TRUE(particles.empty());
  EXPECT_TRUE(layer->GetEmitter()->IsActive()) << "the spent burst stays active, drawing nothing";

  // Only the arc passes: D = 128 with spread 128 keeps the directions 64..192.
  layer = Layer(0, Info(1.0f, 1000, 128, 128));
  int expected = 0;
  for (int k = 0; k < 30; ++k) expected += (k * 512 / 30 >= 64 && k * 512 / 30 <= 192);
  EXPECT_EQ(Particles(*layer).size(), static_cast<size_t>(expected));
  for (const Particle& p : Particles(*layer)) EXPECT_GE(p.m_VY, 0.0f);
}

TEST_F(ParticleTest, InwardBurstClosesInAndDropsAtFullAlpha) {
  // S = 2: a circle of radius 512 - 16 = 496, 16 pixels an update inward, alpha +8 an update.
  auto layer = Layer(1, Info(2.0f, 1000));
  const auto& particles = Particles(*layer);
  ASSERT_EQ(particles.size(), 30u);
  const Particle& first = particles.front();  // direction 0: right of the point
  EXPECT_FLOAT_EQ(first.m_X, 400.0f + 496);
  EXPECT_FLOAT_EQ(first.m_Y, 300.0f);
  EXPECT_FLOAT_EQ(first.m_Alpha, 0.0f);
  EXPECT_FLOAT_EQ(first.m_VX, -16.0f);
  for (const Particle& p : particles) EXPECT_NEAR(std::hypot(p.m_X - 400, p.m_Y - 300), 496.0f, 1.5f);  // each axis truncated
  for (int i = 0; i < 31; ++i) layer->Update();
  ASSERT_EQ(particles.size(), 30u);
  EXPECT_NEAR(particles.front().m_X, 400.0f, 1e-3f) << "at the centre after 31 updates";
  EXPECT_FLOAT_EQ(particles.front().m_Alpha, 248.0f);
  layer->Update();  // the 32nd: alpha 256, 16 pixels beyond the centre
  EXPECT_TRUE(particles.empty());
}

TEST_F(ParticleTest, SpraysEmitUpToAmountTimesSixPerThousandAnUpdate) {
  for (int type : {2, 3}) {
    SCOPED_TRACE(type);
    // Below 334 the bound is 0 or 1, and random below that is always 0.
    auto quiet = Layer(type, Info(1.0f, 333));
    for (int i = 0; i < 200; ++i) quiet->Update();
    EXPECT_TRUE(Particles(*quiet).empty());

    // At 1000: 0 to 5 new particles an update, each of them.
    auto layer = Layer(type, Info(1.0f, 1000));
    std::set<size_t> emitted;
    for (int i = 0; i < 400; ++i) {
      layer->Update();
      size_t fresh = 0;  // moved once since they were made
      for (const Particle& p : Particles(*layer)) fresh += type == 2 ? p.m_Alpha == 251.0f : p.m_Alpha == 4.0f;
      EXPECT_LE(fresh, 5u);
      emitted.insert(fresh);
    }
    EXPECT_EQ(emitted, (std::set<size_t>{0, 1, 2, 3, 4, 5}));
    // Each lives 255 / 4 updates: about 64 x 2.5 alive at once.
    EXPECT_GT(Particles(*layer).size(), 80u);
    EXPECT_LT(Particles(*layer).size(), 260u);
  }
}

TEST_F(ParticleTest, StreamDriftsOneWayAndDropsPastTheScreen) {
  for (int type : {4, 5}) {
    SCOPED_TRACE(type);
    // Direction 0: to the right; about 3 new particles an update at amount 1000. A sway as wide as the circle
    // the particles start on keeps every one of them in sight until it passes the right margin.
    auto info = Info(1.0f, 1000, 0);
    info.m_fSway = 20.0f;
    auto layer = Layer(type, info);
    const auto& particles = Particles(*layer);
    if (type == 5) {
      EXPECT_GT(particles.size(), 150u) << "kind 5 starts with the screen covered";
    }
    size_t made = 0;
    for (int i = 0; i < 2000; ++i) {
      // What this update drops is known beforehand: the particles about to cross the right margin.
      size_t leaving = 0;
      for (const Particle& p : particles) leaving += p.m_X + p.m_VX > 912.0f;
      const size_t before = particles.size();
      layer->Update();
      made += particles.size() + leaving - before;
      for (const Particle& p : particles) {
        ASSERT_EQ(p.m_VY, 0.0f);
        ASSERT_LE(p.m_X, 912.0f) << "dropped once past the right margin";
        ASSERT_GE(p.m_VX, 6.0f - 1e-4f);
        ASSERT_LT(p.m_VX, 10.0f);
      }
    }
    // Below 60 candidates an update, one in ten taken: about 2.95 an update.
    EXPECT_GT(made, 2000u * 25 / 10);
    EXPECT_LT(made, 2000u * 35 / 10);
  }
  // Straight down: nothing moves across, so only the bottom margin drops.
  auto down = Layer(4, Info(1.0f, 1000, 128));
  for (int i = 0; i < 300; ++i) down->Update();
  for (const Particle& p : Particles(*down)) {
    EXPECT_EQ(p.m_VX, 0.0f);
    EXPECT_LE(p.m_Y, 812.0f);
  }
}

// A slow dense stream, as the manager makes it (the warm-up included): the list holds what is on the screen
// and what is on its way there, so the emission is never held back by a full list. The rules, followed
// without any bound on the list, give the counts below on the screen for each of these directions
// (straight down, slanting, diagonal; the slowest the upward slant of the sample's embers); a list that
// kept the particles gone past the screen, or a bound below what the rules keep alive, shows far fewer.
TEST_F(ParticleTest, ADenseSlowStreamShowsAllThatItsEmissionKeepsOnTheScreen) {
  struct Case {
    float speed;
    int direction;
    int updates;  // after the warm-up: the slowest particle's way across the screen and more
    size_t least, most;
  } cases[] = {{0.15f, 128, 500, 400, 500}, {0.15f, 140, 500, 400, 500}, {0.15f, 64, 500, 400, 500},
               {0.05f, 416, 3000, 1250, 1550}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.speed) + " towards " + std::to_string(c.direction));
    auto layer = Layer(5, Info(c.speed, 1000, c.direction));
    for (int i = 0; i < CTalkCgImageParticle1::kWarmUpUpdates; ++i) layer->Update();
    size_t most = 0;
    for (int i = 0; i < c.updates; ++i) {
      layer->Update();
      most = std::max(most, Particles(*layer).size());
    }
    EXPECT_LT(most, CParticleBase::kMaxParticles) << "the list was never full";
    const size_t shown = Drawn(*layer).size();
    EXPECT_GE(shown, c.least);
    EXPECT_LE(shown, c.most);
    // Each particle listed shows on the screen or moves towards it (an 8 x 8 picture, no sway: 6 pixels).
    for (const Particle& p : Particles(*layer)) {
      ASSERT_TRUE((p.m_X >= -6 || p.m_VX > 0) && (p.m_X <= 806 || p.m_VX < 0)) << p.m_X;
      ASSERT_TRUE((p.m_Y >= -6 || p.m_VY > 0) && (p.m_Y <= 606 || p.m_VY < 0)) << p.m_Y;
    }
  }
}

TEST_F(ParticleTest, DrawsAdditivelyWithTheLayersBrightnessAndSkipsWhatIsOffScreen) {
  auto layer = Layer(0, Info(1.0f, 1000));
  for (int i = 0; i < 10; ++i) layer->Update();  // alpha 225, 80 pixels out
  auto quads = Drawn(*layer);
  ASSERT_EQ(quads.size(), 30u);
  for (const auto& q : quads) EXPECT_EQ(q.color, 0xFFE1E1E1u);
  // The first particle (direction 0) is centred 80 pixels right of the point.
  EXPECT_NEAR((quads[0].left + quads[0].right) / 2, 480.0f, 0.51f);
  EXPECT_NEAR((quads[0].top + quads[0].bottom) / 2, 300.0f, 0.51f);

  struct Case {
    int bright;
    DWORD color;
  } cases[] = {{128, 0xFF707070u}, {300, 0xFFE1E1E1u}, {0, 0xFF000000u}};
  for (const Case& c : cases) {
    layer->SetBright(c.bright);
    EXPECT_EQ(layer->GetBright(), c.bright);
    EXPECT_EQ(Drawn(*layer).at(0).color, c.color) << c.bright;  // trunc(bright x 225 / 255)
  }
  layer->SetBright(255);

  // Effects off: nothing drawn, but the particles go on moving.
  SetEffects(false);
  EXPECT_TRUE(Drawn(*layer).empty());
  layer->Update();
  EXPECT_NEAR(Particles(*layer).front().m_X, 400.0f + 88, 1e-3f);
  SetEffects(true);

  // A point far off the screen: every particle is skipped while it moves and fades as before.
  auto info = Info(1.0f, 1000);
  info.m_fX = -500;
  auto away = Layer(0, info);
  away->Update();
  EXPECT_TRUE(Drawn(*away).empty());
  EXPECT_EQ(Particles(*away).size(), 30u);
  for (int i = 0; i < 84; ++i) away->Update();
  EXPECT_TRUE(Particles(*away).empty());
}

TEST_F(ParticleTest, ScreenshotShowsTheBurstAroundItsPoint) {
  auto layer = Layer(0, Info(1.0f, 1000));
  for (int i = 0; i < 8; ++i) layer->Update();  // 64 pixels out
  const auto screen = Frame([&] { layer->Draw(); }, 0xFF202020);
  WriteScreenshot("particle_burst", screen);
  // Bright where each particle is, on the ring 64 pixels out; the background untouched far away and at the
  // emptied centre.
  for (const Particle& p : Particles(*layer)) {
    EXPECT_NEAR(std::hypot(p.m_X - 400, p.m_Y - 300), 64.0f, 0.01f);
    EXPECT_GT(At(screen, static_cast<int>(p.m_X), static_cast<int>(p.m_Y)) & 0xFF, 0xC0u);
  }
  EXPECT_EQ(At(screen, 400, 300), 0x202020u);
  EXPECT_EQ(At(screen, 100, 100), 0x202020u);
  // Additive: a lit pixel is brighter than the background, never darker.
  for (int x = 380; x < 480; ++x) EXPECT_GE(At(screen, x, 300) & 0xFF, 0x20u);
}

TEST_F(ParticleTest, CreateFailsForAnUnknownTypeOrAMissingPicture) {
  CTalkCgImageParticle1 layer;
  Adopt(layer);
  EXPECT_FALSE(layer.CreateParticle(6, Info(1.0f, 1000)));
  EXPECT_FALSE(layer.CreateParticle(-1, Info(1.0f, 1000)));
  EXPECT_EQ(layer.GetEmitter(), nullptr);
  auto missing = Info(1.0f, 1000);
  missing.m_ImageFile[3] = dir.Engine("none.bmp");
  EXPECT_FALSE(layer.CreateParticle(0, missing));
  // Without any picture the emitter loads but never emits.
  ASSERT_TRUE(layer.CreateParticle(4, ParticleInitializeInfo{}));
  for (int i = 0; i < 100; ++i) layer.Update();
  EXPECT_EQ(layer.GetEmitter()->GetParticleCount(), 0u);
  EXPECT_EQ(layer.GetType(), ITalkCgImageTaskBase::kTypeParticle1);
  EXPECT_EQ(layer.GetSize().x, 0);

  // Only loaded pictures are picked: pictures 1 and 3 of five.
  auto two = Info(1.0f, 1000);
  two.m_ImageFile[0].clear();
  two.m_ImageFile[1] = spark;
  two.m_ImageFile[3] = Picture("other.bmp", 4, 4, 0xFF0000);
  ASSERT_TRUE(layer.CreateParticle(0, two));
  std::set<int> pictures;
  for (const Particle& p : Particles(layer)) pictures.insert(p.m_Picture);
  EXPECT_EQ(pictures, (std::set<int>{1, 3}));
}

TEST_F(ParticleTest, ListStaysUnderItsCapForTenThousandUpdatesAtAbsurdSettings) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    int type;
    float speed;
    int amount;
  } cases[] = {{0, 0.001f, INT_MAX}, {1, -5.0f, INT_MAX}, {2, 0.001f, INT_MAX}, {2, 0.0f, INT_MAX},
               {3, -1.0f, INT_MAX},  {3, nan, 1000000},    {4, 0.001f, INT_MAX}, {5, 1e30f, 1000},
               {2, 1.0f, INT_MIN}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " at speed " + std::to_string(c.speed));
    auto info = Info(c.speed, c.amount, 64, 300);
    info.m_fSway = c.speed;
    auto layer = Layer(c.type, info);
    size_t most = Particles(*layer).size();
    for (int i = 0; i < 10000; ++i) {
      layer->Update();
      most = std::max(most, Particles(*layer).size());
    }
    EXPECT_LE(most, CParticleBase::kMaxParticles);
    for (const Particle& p : Particles(*layer)) ASSERT_TRUE(std::isfinite(p.m_X) && std::isfinite(p.m_Y));
    Drawn(*layer);
  }
}

// The manager's preload thread warms particle layers up while the game thread steps others of the same
// kinds; both draw from the kinds' shared generators (the thread sanitizer run watches this).
TEST_F(ParticleTest, SharedGeneratorsServeThePreloadAndGameThreadsAtOnce) {
  CTalkCgImageManager preloading(&config, &pool, CTalkCgImageManager::PreloadThread::kOn);
  ASSERT_TRUE(preloading.HasPreloadThread());
  auto playing = Layer(5, Info(1.0f, 4000));
  auto spray = Layer(2, Info(1.0f, 4000));
  for (int type : {2, 5}) {
    GraphicsData request;
    request.m_ParticleType = type;
    request.m_ParticleInfo = Info(1.0f, 4000);
    ASSERT_TRUE(preloading.Preload(CTalkCgImageManager::kParticle1, request));
  }
  // The game thread goes on stepping until both are built (the thread is never waited for by the clock).
  int frames = 0;
  while (preloading.GetPreloadedCount() < 2 && frames < 10000000) {
    playing->Update();
    spray->Update();
    ++frames;
  }
  EXPECT_EQ(preloading.GetPreloadedCount(), 2u);
  EXPECT_GT(Particles(*playing).size(), 0u);
  EXPECT_LE(Particles(*spray).size(), CParticleBase::kMaxParticles);
}

}  // namespace

namespace {

// The manager builds particle, aura and text layers from their records, warms particles up, and a saved
// record brings each kind back.
TEST_F(ParticleTest, ManagerBuildsTheseKindsAndRestoresThemFromASave) {
  GraphicsData particles;
  particles.m_ParticleType = 4;
  particles.m_ParticleInfo = Info(1.0f, 1000, 0);
  ASSERT_TRUE(manager.Load(CTalkCgImageManager::kParticle1, 500, true, particles));
  auto* layer = dynamic_cast<CTalkCgImageParticle1*>(manager.GetLayer(500));
  ASSERT_NE(layer, nullptr);
  // About 3 new particles an update; those on the screen after the warm-up are many more.
  EXPECT_GT(layer->GetEmitter()->GetParticleCount(), 50u) << "already under way";

  Picture("hero.bmp", 40, 40, 0x808080);
  Picture("hero_ol.bmp", 40, 40, 0x202020);
  dir.Write("hero.txt", "hero\n#aura_pos\n30 0 20\n");
  GraphicsData aura;
  aura.m_FileName = dir.Engine("hero.bmp");
  aura.m_AuraParam = 2;
  ASSERT_TRUE(manager.Load(CTalkCgImageManager::kAura, 200, true, aura));
  auto* auraLayer = dynamic_cast<CTalkCgImageAura*>(manager.GetLayer(200));
  ASSERT_NE(auraLayer, nullptr);
  EXPECT_EQ(auraLayer->GetAura().GetStrips().size(), 1u);

  GraphicsData text;
  text.m_FileName = "Title";
  text.m_Color = 0xFFFFFFFF;
  text.m_Color2 = 0xFF000000;
  text.m_TextParam0 = 1;
  text.m_TextParam1 = 0;
  text.m_Size = {0, 24};
  ASSERT_TRUE(manager.Load(CTalkCgImageManager::kText, 300, true, text));
  ASSERT_NE(manager.GetLayer(300), nullptr);
  EXPECT_GT(manager.GetSize(300).x, 0);

  // Records that cannot build leave their ids empty.
  particles.m_ParticleType = 9;
  EXPECT_FALSE(manager.Load(CTalkCgImageManager::kParticle1, 501, true, particles));
  text.m_FileName.clear();
  EXPECT_FALSE(manager.Load(CTalkCgImageManager::kText, 301, true, text));

  CTalkCgImageManager restored(&config, &pool);
  restored.RestoreLayers(manager.GetData());
  for (int id : {200, 300, 500}) {
    ASSERT_NE(restored.GetLayer(id), nullptr) << id;
    EXPECT_EQ(restored.GetLayer(id)->GetType(), manager.GetLayer(id)->GetType());
  }
  EXPECT_EQ(restored.GetSize(300), manager.GetSize(300));
}

}  // namespace

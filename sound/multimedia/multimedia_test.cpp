// The movie texture and its renderer: the frame copy, the two-texture flip, and whole movies made by the
// tests' own encoders played on a virtual clock into textures of the stand-in device.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <thread>

#include "base/file/file_pool.h"
#include "base/testing/temp_folder.h"
#include "graphics/graphics3d/testing/graphics3d_fixture.h"
#include "platform/dshow/testing/movie_writer.h"
#include "platform/dsound.h"
#include "platform/testing/audio_capture.h"
#include "platform/testing/wait_for.h"
#include "platform/win_time.h"
#include "sound/multimedia/direct_show.h"
#include "sound/multimedia/movie_texture.h"
#include "sound/multimedia/texture_renderer.h"
#include "sound/sound_file.h"

namespace {

namespace mm = VuskGameSDK4th::Base::Multimedia;
namespace snd = VuskGameSDK4th::Base::Sound;
namespace g3d = VuskGameSDK4th::Base::Graphics::Graphics3D;
using platform::testing::MovieSpec;
using platform::testing::WaitFor;

// ---- the frame copy --------------------------------------------------------------------------------------

// A 24-bit frame whose pixel (x, stored row r) is (b, g, r) = (x, r, x + r), rows padded to the pitch.
std::vector<uint8_t> Frame(int width, int height, int pitch) {
  std::vector<uint8_t> bytes(static_cast<size_t>(pitch) * height, 0xEE);
  for (int r = 0; r < height; ++r)
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &bytes[static_cast<size_t>(r) * pitch + x * 3];
      p[0] = static_cast<uint8_t>(x);
      p[1] = static_cast<uint8_t>(r);
      p[2] = static_cast<uint8_t>(x + r);
    }
  return bytes;
}

TEST(CopyFrameToTexture, RowsLandUprightInBothFormatsAndOrders) {
  struct Case {
    int width, height, format;
    bool topDown;
  } cases[] = {{320, 240, 21, false}, {322, 240, 21, false}, {322, 7, 25, false}, {5, 3, 21, true}, {6, 4, 25, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " format " + std::to_string(c.format));
    const int pitch = (c.width * 3 + 3) & ~3;
    const std::vector<uint8_t> frame = Frame(c.width, c.height, pitch);
    const int bpp = c.format == 21 ? 4 : 2;
    const int texturePitch = c.width * bpp + 16;
    std::vector<uint8_t> texture(static_cast<size_t>(texturePitch) * c.height, 0);
    ASSERT_TRUE(mm::CopyFrameToTexture(frame.data(), frame.size(), c.width, c.height, pitch, c.topDown, texture.data(),
                                       texturePitch, c.width, c.height, c.format));
    for (int y = 0; y < c.height; ++y) {
      const int stored = c.topDown ? y : c.height - 1 - y;  // the stored row that shows as texture row y
      for (int x = 0; x < c.width; ++x) {
        const uint8_t b = static_cast<uint8_t>(x), g = static_cast<uint8_t>(stored), r = static_cast<uint8_t>(x + stored);
        const uint8_t* t = &texture[static_cast<size_t>(y) * texturePitch + x * bpp];
        if (c.format == 21) {
          uint32_t v;
          std::memcpy(&v, t, 4);
          ASSERT_EQ(v, 0xFF000000u | uint32_t{r} << 16 | uint32_t{g} << 8 | b) << x << "," << y;
        } else {
          uint16_t v;
          std::memcpy(&v, t, 2);
          ASSERT_EQ(v, 0x8000u | (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3)) << x << "," << y;
        }
      }
      // Nothing past the row's pixels is touched.
      EXPECT_EQ(texture[static_cast<size_t>(y) * texturePitch + c.width * bpp], 0);
    }
  }
  // 320 x 240 bottom-up: the first stored row is texture row 239.
  const std::vector<uint8_t> frame = Frame(320, 240, 960);
  std::vector<uint32_t> texture(320 * 240);
  ASSERT_TRUE(mm::CopyFrameToTexture(frame.data(), frame.size(), 320, 240, 960, false,
                                     reinterpret_cast<uint8_t*>(texture.data()), 1280, 320, 240, 21));
  EXPECT_EQ(texture[239 * 320 + 1], 0xFF010001u);
}

TEST(CopyFrameToTexture, ShortFramesAndOtherFormatsWriteNothing) {
  const std::vector<uint8_t> frame = Frame(16, 8, 48);
  std::vector<uint8_t> texture(64 * 8, 0x11);
  const std::vector<uint8_t> before = texture;
  // One byte short of the last row.
  EXPECT_FALSE(mm::CopyFrameToTexture(frame.data(), 48 * 7 + 47, 16, 8, 48, false, texture.data(), 64, 16, 8, 21));
  EXPECT_FALSE(mm::CopyFrameToTexture(frame.data(), frame.size(), 16, 8, 48, false, texture.data(), 64, 16, 8, 26));
  EXPECT_EQ(texture, before);
  // A texture smaller than the frame gets only what fits.
  ASSERT_TRUE(mm::CopyFrameToTexture(frame.data(), frame.size(), 16, 8, 48, false, texture.data(), 64, 4, 2, 21));
  EXPECT_EQ(texture[4 * 4], 0x11);
  EXPECT_EQ(texture[2 * 64], 0x11);
}

// ---- the renderer on a device ---------------------------------------------------------------------------

class Sample : public IMediaSample {
 public:
  explicit Sample(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}
  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT GetPointer(BYTE** buffer) override {
    *buffer = m_bytes.data();
    return S_OK;
  }
  LONG GetSize() override { return static_cast<LONG>(m_bytes.size()); }
  LONG GetActualDataLength() override { return static_cast<LONG>(m_bytes.size()); }
  HRESULT GetTime(REFERENCE_TIME* s, REFERENCE_TIME* e) override {
    *s = *e = 0;
    return S_OK;
  }

 private:
  std::vector<uint8_t> m_bytes;
};

CMediaType VideoType(GUID format, GUID major, GUID subtype, int width, int height) {
  CMediaType type;
  type.formattype = format;
  type.majortype = major;
  type.subtype = subtype;
  VIDEOINFOHEADER info{};
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biBitCount = 24;
  type.SetFormat(&info, sizeof(info));
  return type;
}

// The pixel at (x, y) of a locked texture, read on the test thread.
uint32_t TexturePixel(g3d::CD3DTexture* texture, int x, int y) {
  uint32_t v = 0;
  if (!texture->Lock()) return 0xDEADBEEF;
  std::memcpy(&v, texture->GetBits() + static_cast<size_t>(y) * texture->GetPitch() + x * 4, 4);
  texture->Unlock();
  return v;
}

class MovieTest : public graphics3dtest::Graphics3DTest {
 protected:
  void SetUp() override {
    Graphics3DTest::SetUp();
    ASSERT_NE(MakeDevice(), nullptr);
    platform::SetClockForTesting(&m_clock);
    platform::SetAudioOutputKind(platform::AudioOutputKind::Null);
    snd::SetSoundFileOpener([this](const char* name) -> std::unique_ptr<snd::ISoundFile> {
      auto it = m_files.find(name);
      if (it == m_files.end()) return nullptr;
      return std::make_unique<snd::CMemorySoundFile>(it->second.data(), it->second.size());
    });
    mm::CDirectShowManager::GetInstance();  // installs the engine's movie opener
  }
  void TearDown() override {
    snd::SetSoundFileOpener({});
    platform::SetClockForTesting(nullptr);
    Graphics3DTest::TearDown();
  }

  // The frame number the movie texture shows, -1 when it shows none of ours.
  int Shown(mm::CMovieTexture& movie) {
    g3d::CD3DTexture* texture = movie.GetTexture();
    if (!texture || !texture->Lock()) return -1;
    const int n = platform::testing::ReadFrameNumber(texture->GetBits(), texture->GetPitch(), texture->GetSize().cx,
                                                     texture->GetSize().cy);
    texture->Unlock();
    return n;
  }

  // Play returns before the graph is cued, and the movie's clock starts only once it is: steps the clock
  // until the first frame has been handed over (the renderer then names its other texture).
  void StepToFirstFrame(mm::CMovieTexture& movie) {
    g3d::CD3DTexture* before = movie.GetTexture();
    for (int i = 0; i < 100 && !WaitFor([&] { return movie.GetTexture() != before; }, 200); ++i) m_clock.Advance(10);
    ASSERT_NE(movie.GetTexture(), before);
  }

  platform::VirtualClock m_clock{5000};
  std::map<std::string, std::vector<uint8_t>> m_files;
};

TEST_F(MovieTest, RendererTakesOnlyRgb24VideoInfo) {
  HRESULT hr = E_FAIL;
  auto* renderer = new mm::CTextureRenderer(nullptr, &hr);
  EXPECT_EQ(hr, S_OK);
  CLSID clsid{};
  renderer->GetClassID(&clsid);
  EXPECT_TRUE(clsid == mm::CLSID_TextureRenderer);
  struct Case {
    CMediaType type;
    HRESULT expected;
  } cases[] = {
      {VideoType(FORMAT_None, MEDIATYPE_Video, MEDIASUBTYPE_RGB24, 8, 8), E_INVALIDARG},
      {VideoType(FORMAT_VideoInfo, MEDIATYPE_Audio, MEDIASUBTYPE_RGB24, 8, 8), E_FAIL},
      {VideoType(FORMAT_VideoInfo, MEDIATYPE_Video, MEDIASUBTYPE_RGB32, 8, 8), E_FAIL},
      {VideoType(FORMAT_VideoInfo, MEDIATYPE_Video, MEDIASUBTYPE_RGB24, 8, 8), S_OK},
  };
  for (const Case& c : cases) EXPECT_EQ(renderer->CheckMediaType(&c.type), c.expected);
  renderer->Release();
}

TEST_F(MovieTest, RendererFlipsBetweenItsTwoTexturesOneFrameBehind) {
  for (int height : {240, -240}) {
    SCOPED_TRACE(height);
    HRESULT hr = E_FAIL;
    auto* renderer = new mm::CTextureRenderer(nullptr, &hr);
    const CMediaType type = VideoType(FORMAT_VideoInfo, MEDIATYPE_Video, MEDIASUBTYPE_RGB24, 320, height);
    ASSERT_EQ(renderer->SetMediaType(&type), S_OK);
    EXPECT_EQ(renderer->GetSourcePitch(), 960);
    g3d::CD3DTexture* first = renderer->GetTexture();
    EXPECT_EQ(first->GetSize().cx, 320);
    EXPECT_EQ(first->GetSize().cy, 240);
    EXPECT_EQ(first->GetTextureSize().cx, 512);
    EXPECT_EQ(first->GetTextureSize().cy, 256);
    EXPECT_EQ(first->GetFormat(), 21);

    // Frame k is one colour all over, k = 1 and 2; its top row carries a marker that shows it upright.
    auto frame = [&](uint8_t value) {
      std::vector<uint8_t> bytes(960 * 240, value);
      const int topStored = height > 0 ? 239 : 0;
      for (int x = 0; x < 320; ++x) bytes[static_cast<size_t>(topStored) * 960 + x * 3 + 2] = 0x77;
      return Sample(bytes);
    };
    Sample one = frame(0x10), two = frame(0x20);
    ASSERT_EQ(renderer->DoRenderSample(&one), S_OK);
    g3d::CD3DTexture* afterOne = renderer->GetTexture();
    EXPECT_NE(afterOne, first);
    ASSERT_EQ(renderer->DoRenderSample(&two), S_OK);
    EXPECT_EQ(renderer->GetTexture(), first);
    EXPECT_EQ(TexturePixel(first, 5, 100), 0xFF101010u);
    EXPECT_EQ(TexturePixel(first, 5, 0), 0xFF771010u);
    EXPECT_EQ(TexturePixel(afterOne, 5, 100), 0xFF202020u);
    // A short frame is dropped and leaves the texture as it was.
    Sample shortFrame(std::vector<uint8_t>(960 * 239, 0x30));
    EXPECT_EQ(renderer->DoRenderSample(&shortFrame), E_FAIL);
    EXPECT_EQ(TexturePixel(first, 5, 100), 0xFF101010u);
    // Another dropped frame keeps the newest frame in front: the picture never steps back to frame 1.
    EXPECT_EQ(renderer->DoRenderSample(&shortFrame), E_FAIL);
    EXPECT_EQ(renderer->GetTexture(), afterOne);
    renderer->Release();
  }
}

// The end of the stream ends the delay: the last frame handed over comes to the front, also when its own copy
// met the shown texture locked for a draw.
TEST_F(MovieTest, TheLastFrameComesToTheFrontWhenTheStreamEnds) {
  auto frame = [](uint8_t value) { return Sample(std::vector<uint8_t>(960 * 240, value)); };
  for (bool lockedAtTheLastFrame : {false, true}) {
    SCOPED_TRACE(lockedAtTheLastFrame);
    HRESULT hr = E_FAIL;
    auto* renderer = new mm::CTextureRenderer(nullptr, &hr);
    const CMediaType type = VideoType(FORMAT_VideoInfo, MEDIATYPE_Video, MEDIASUBTYPE_RGB24, 320, 240);
    ASSERT_EQ(renderer->SetMediaType(&type), S_OK);
    Sample one = frame(0x10), two = frame(0x20), three = frame(0x30);
    ASSERT_EQ(renderer->DoRenderSample(&one), S_OK);
    ASSERT_EQ(renderer->DoRenderSample(&two), S_OK);
    g3d::CD3DTexture* shown = renderer->GetTexture();
    ASSERT_EQ(TexturePixel(shown, 5, 100), 0xFF101010u);
    // The third frame goes into the texture shown now; the game may hold it locked just then.
    if (lockedAtTheLastFrame) {
      ASSERT_TRUE(shown->Lock());
    }
    EXPECT_EQ(renderer->DoRenderSample(&three), lockedAtTheLastFrame ? E_FAIL : S_OK);
    if (lockedAtTheLastFrame) shown->Unlock();
    EXPECT_EQ(TexturePixel(renderer->GetTexture(), 5, 100), 0xFF202020u) << "one frame behind while it plays";
    EXPECT_EQ(renderer->EndOfStream(), S_OK);
    EXPECT_EQ(TexturePixel(renderer->GetTexture(), 5, 100), 0xFF303030u);
    EXPECT_EQ(renderer->EndOfStream(), S_OK);
    EXPECT_EQ(TexturePixel(renderer->GetTexture(), 5, 100), 0xFF303030u) << "a second end changes nothing";
    // Played again, the first new frame goes behind the last one, which stays until the next frame comes.
    ASSERT_EQ(renderer->DoRenderSample(&one), S_OK);
    EXPECT_EQ(TexturePixel(renderer->GetTexture(), 5, 100), 0xFF303030u);
    ASSERT_EQ(renderer->DoRenderSample(&two), S_OK);
    EXPECT_EQ(TexturePixel(renderer->GetTexture(), 5, 100), 0xFF101010u);
    renderer->Release();
  }
}

TEST_F(MovieTest, AMissingMovieDoesNotOpen) {
  mm::CMovieTexture movie;
  EXPECT_FALSE(movie.IsOpen());
  EXPECT_FALSE(movie.Open("movie\\none.mpg"));
  EXPECT_FALSE(movie.IsOpen());
  EXPECT_EQ(movie.GetTexture(), nullptr);
  EXPECT_FALSE(movie.Play());
  EXPECT_FALSE(movie.Pause());
  EXPECT_FALSE(movie.Stop());
  EXPECT_FALSE(movie.IsPause());
  EXPECT_FALSE(movie.SetVolume(1000));
  EXPECT_FALSE(movie.SetPan(0));
}

// A movie the file pool has read ahead plays from the pool's copy, which goes back to the pool with the movie.
TEST_F(MovieTest, AMovieTheFilePoolReadAheadPlaysFromItsCopy) {
  namespace file = VuskGameSDK4th::Base::File;
  enginetest::TempFolder dir;
  MovieSpec recipe;
  recipe.frames = 30;
  const std::vector<uint8_t> bytes = platform::testing::MakeMovie(recipe);
  dir.Write("op.mpg", std::string(bytes.begin(), bytes.end()));
  const std::string path = dir.Engine("op.mpg");
  file::CFilePool& pool = file::CFilePool::GetInstance();
  pool.Clear();
  ASSERT_TRUE(pool.PreloadFile(path.c_str()));
  ASSERT_TRUE(WaitFor([&] { return pool.GetLoadedCount() == 1; }));
  std::filesystem::remove(dir.Path() / "op.mpg");  // from here on only the pool's copy holds the movie
  {
    mm::CMovieTexture movie;
    ASSERT_TRUE(movie.Open(path.c_str()));
    ASSERT_TRUE(movie.Play());
    StepToFirstFrame(movie);
    m_clock.Advance(150);
    EXPECT_TRUE(WaitFor([&] { return Shown(movie) >= 0; }, 2000));
    EXPECT_EQ(pool.GetRequestCount(), 1u);
  }
  EXPECT_EQ(pool.GetRequestCount(), 0u);
  mm::CMovieTexture again;
  EXPECT_FALSE(again.Open(path.c_str())) << "the copy went back with the movie that took it";
}

TEST_F(MovieTest, PlaysIntoItsTextureOneFrameLateThenEndsOnItsLastFrame) {
  for (auto container : {MovieSpec::MpegPs, MovieSpec::Avi}) {
    MovieSpec recipe;
    recipe.container = container;
    recipe.frames = 30;
    m_files["movie\\op.mpg"] = platform::testing::MakeMovie(recipe);
    mm::CMovieTexture movie;
    ASSERT_TRUE(movie.Open("movie\\op.mpg"));
    EXPECT_TRUE(movie.IsOpen());
    ASSERT_NE(movie.GetTexture(), nullptr);
    EXPECT_FALSE(movie.IsPause());
    ASSERT_TRUE(movie.Play());
    // Each step of a frame's time shows the frame before the one just handed over, until the stream ends.
    const int lastFrame = recipe.frames - 1;
    int last = -1;
    for (int step = 0; step < 60 && last < lastFrame; ++step) {
      m_clock.Advance(34);
      // A step whose time reaches no new frame keeps the frame shown, so the wait may end without a change;
      // the frame is read once afterwards, as a frame handed over just after the wait must not count against it.
      WaitFor([&] { return Shown(movie) > last || Shown(movie) == lastFrame; }, 2000);
      const int now = Shown(movie);
      if (now >= 0) {
        EXPECT_GE(now, last);
        last = now;
      }
    }
    EXPECT_EQ(last, lastFrame);
    // The last frame stays once the movie has stopped by itself.
    m_clock.Advance(500);
    EXPECT_FALSE(WaitFor([&] { return Shown(movie) != lastFrame; }, 100));
    ASSERT_TRUE(movie.Pause());
    EXPECT_TRUE(movie.IsPause());
    ASSERT_TRUE(movie.Stop());
    EXPECT_FALSE(movie.IsPause());
    EXPECT_TRUE(movie.IsOpen()) << "stopped, not closed";
    movie.Close();
    EXPECT_FALSE(movie.IsOpen());
  }
}

TEST_F(MovieTest, VolumeAndPanShapeTheSoundTrack) {
  MovieSpec recipe;
  recipe.frames = 60;
  recipe.amplitude = 16000;
  m_files["movie\\op.mpg"] = platform::testing::MakeMovie(recipe);
  mm::CMovieTexture movie;
  ASSERT_TRUE(movie.Open("movie\\op.mpg"));
  ASSERT_TRUE(movie.Play());
  StepToFirstFrame(movie);
  auto peaks = [&](int volume, int pan) {
    EXPECT_TRUE(movie.SetVolume(volume));
    EXPECT_TRUE(movie.SetPan(pan));
    platform::testing::SetAudioCaptureForTesting(2205);
    m_clock.Advance(60);
    const std::vector<int16_t> mix = platform::testing::TakeAudioCaptureForTesting();
    int left = 0, right = 0;
    for (size_t i = 0; i + 1 < mix.size(); i += 2) {
      left = std::max(left, std::abs(static_cast<int>(mix[i])));
      right = std::max(right, std::abs(static_cast<int>(mix[i + 1])));
    }
    return std::make_pair(left, right);
  };
  const auto full = peaks(1000, 0);
  EXPECT_GT(full.first, 10000);
  EXPECT_GT(full.second, 10000);
  const auto silent = peaks(0, 0);
  EXPECT_EQ(silent.first + silent.second, 0);
  const auto left = peaks(1000, -1000);
  EXPECT_GT(left.first, 10000);
  EXPECT_EQ(left.second, 0);
  const auto right = peaks(1000, 1000);
  EXPECT_EQ(right.first, 0);
  EXPECT_GT(right.second, 10000);
  platform::testing::SetAudioCaptureForTesting(0);
}

// The application thread closes (and reopens) the movie while the streaming thread is handing frames over;
// run under the sanitizers, nothing may touch the freed renderer or its textures.
TEST_F(MovieTest, ClosingWhileFramesArriveIsSafe) {
  MovieSpec recipe;
  recipe.frames = 30;
  m_files["movie\\op.mpg"] = platform::testing::MakeMovie(recipe);
  mm::CMovieTexture movie;
  for (int round = 0; round < 25; ++round) {
    ASSERT_TRUE(movie.Open("movie\\op.mpg"));
    ASSERT_TRUE(movie.Play());
    m_clock.Advance(200 + round * 7);  // several frames due at once
    std::this_thread::yield();
    if (round % 2) movie.GetTexture();
    movie.Close();
    EXPECT_EQ(movie.GetTexture(), nullptr);
  }
}

}  // namespace

#include "sound/audio_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "base/file/file_impl.h"
#include "base/testing/temp_folder.h"
#include "sound/sound_file.h"
#include "platform/text_encoding.h"
#include "sound/testing/ogg_fixture.h"
#include "tools/pack_writer.h"

namespace VuskGameSDK4th::Base::Sound {
namespace {

// Serves named files from memory.
class MemoryFiles {
 public:
  MemoryFiles() {
    SetSoundFileOpener([this](const char* name) -> std::unique_ptr<ISoundFile> {
      auto it = m_files.find(name);
      if (it == m_files.end()) return nullptr;
      return std::make_unique<CMemorySoundFile>(it->second.data(), it->second.size());
    });
  }
  ~MemoryFiles() { SetSoundFileOpener({}); }
  void Add(const std::string& name, std::vector<uint8_t> bytes) { m_files[name] = std::move(bytes); }

 private:
  std::map<std::string, std::vector<uint8_t>> m_files;
};

std::vector<uint8_t> Ramp(size_t bytes) {
  std::vector<uint8_t> data(bytes);
  for (size_t i = 0; i < bytes; ++i) data[i] = static_cast<uint8_t>(i * 7 + i / 251);
  return data;
}

std::vector<uint8_t> DecodeAll(IAudioFile& file) {
  std::vector<uint8_t> all;
  std::vector<uint8_t> chunk(65536);
  bool end = false;
  while (!end) {
    uint32_t n = file.Read(chunk.data(), static_cast<uint32_t>(chunk.size()), false, end);
    all.insert(all.end(), chunk.begin(), chunk.begin() + n);
  }
  return all;
}

// A memory file counts what it reads as the engine's files do: whole elements only.
TEST(AudioFile, MemoryFileCountsWholeElements) {
  const std::vector<uint8_t> bytes = Ramp(10);
  CMemorySoundFile file(bytes.data(), bytes.size());
  uint8_t out[12] = {};
  EXPECT_EQ(file.Read(out, 4, 3), 2u);  // 10 bytes: two whole elements of 4
  EXPECT_EQ(file.Tell(), 10u);
  EXPECT_EQ(file.Read(out, 4, 1), 0u);
  ASSERT_TRUE(file.Seek(0, 0));
  EXPECT_EQ(file.Read(out, 1, 12), 10u);
}

TEST(AudioFile, ExtensionChoosesTheDecoder) {
  MemoryFiles files;
  std::vector<uint8_t> ogg = soundtest::MakeOggSweep(0.5);
  std::vector<uint8_t> wave = soundtest::MakeWave(2, 44100, 16, Ramp(400));
  files.Add("bgm\\title.OGG", ogg);
  files.Add("se\\click.wav", wave);
  files.Add("se\\noext", wave);
  files.Add("se\\ogg_as.wav", ogg);
  struct Case {
    const char* name;
    bool opens;
    int type;
  } const cases[] = {
      {"bgm\\title.OGG", true, IAudioFile::kTypeOgg},
      {"se\\click.wav", true, IAudioFile::kTypeWave},
      {"se\\noext", true, IAudioFile::kTypeWave},
      {"se\\ogg_as.wav", false, 0},  // not RIFF
      {"missing.ogg", false, 0},
  };
  for (const Case& c : cases) {
    CAudioFile file;
    EXPECT_EQ(file.Open(c.name), c.opens) << c.name;
    EXPECT_EQ(file.GetType(), c.type) << c.name;
    EXPECT_EQ(file.IsOpen(), c.opens) << c.name;
    EXPECT_EQ(file.GetFormat() != nullptr, c.opens) << c.name;
  }
}

TEST(AudioFileWave, LengthsPositionsAndTheDataSearch) {
  MemoryFiles files;
  files.Add("ten.wav", soundtest::MakeWave(2, 44100, 16, Ramp(1764000)));
  files.Add("half.wav", soundtest::MakeWave(2, 44100, 16, Ramp(441000)));
  // The data tag is looked for in 4-byte steps from 36: a 24-byte chunk before it keeps the step, 26 not.
  files.Add("list24.wav", soundtest::MakeWave(2, 44100, 16, Ramp(400), 24));
  files.Add("list26.wav", soundtest::MakeWave(2, 44100, 16, Ramp(400), 26));
  files.Add("short.wav", {'R', 'I', 'F', 'F', 0, 0});

  CAudioFile file;
  ASSERT_TRUE(file.Open("ten.wav"));
  EXPECT_DOUBLE_EQ(file.GetLength(), 10.0);
  EXPECT_EQ(file.GetFormat()->nAvgBytesPerSec + 0, 176400u);
  ASSERT_TRUE(file.SetCurrentPos(0.125));
  // 22050 bytes, rounded down to whole frames.
  std::vector<uint8_t> four(4);
  bool end = false;
  ASSERT_EQ(file.Read(four.data(), 4, false, end), 4u);
  std::vector<uint8_t> ramp = Ramp(22052);
  EXPECT_EQ(four, std::vector<uint8_t>(ramp.begin() + 22048, ramp.begin() + 22052));
  EXPECT_DOUBLE_EQ(file.GetCurrentPos(), 0.125);

  ASSERT_TRUE(file.Open("half.wav"));
  EXPECT_DOUBLE_EQ(file.GetLength(), 2.5);
  EXPECT_TRUE(file.Open("list24.wav"));
  EXPECT_FALSE(file.Open("list26.wav"));
  EXPECT_FALSE(file.Open("short.wav"));
}

TEST(AudioFileWave, ReadsToTheEndThenLoopsOrStops) {
  MemoryFiles files;
  const std::vector<uint8_t> data = Ramp(1000);
  files.Add("a.wav", soundtest::MakeWave(1, 8000, 8, data));
  // Claims twice the bytes it holds: only real bytes are handed out.
  files.Add("cut.wav", soundtest::MakeWave(1, 8000, 8, data, 0, 2000));
  files.Add("empty.wav", soundtest::MakeWave(1, 8000, 8, {}));

  CAudioFile file;
  ASSERT_TRUE(file.Open("a.wav"));
  std::vector<uint8_t> buffer(1500);
  bool end = false;
  EXPECT_EQ(file.Read(buffer.data(), 1500, false, end), 1000u);
  EXPECT_TRUE(end);
  EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + 1000), data);
  // The next read starts from the beginning again.
  EXPECT_EQ(file.Read(buffer.data(), 10, false, end), 10u);
  EXPECT_FALSE(end);
  EXPECT_EQ(buffer[0], data[0]);
  ASSERT_TRUE(file.SetCurrentPos(0.0));
  EXPECT_EQ(file.Read(buffer.data(), 1500, true, end), 1500u);
  EXPECT_FALSE(end);
  EXPECT_EQ(buffer[1000], data[0]);
  EXPECT_EQ(buffer[1499], data[499]);

  for (const char* name : {"cut.wav", "empty.wav"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(file.Open(name));
    std::vector<uint8_t> big(5000);
    uint32_t n = file.Read(big.data(), 5000, false, end);
    EXPECT_TRUE(end);
    EXPECT_EQ(n, std::string(name) == "cut.wav" ? 1000u : 0u);
    // Looping over data that runs out keeps cycling over the real bytes, and nothing at all ends it.
    n = file.Read(big.data(), 5000, true, end);
    if (std::string(name) == "cut.wav") {
      EXPECT_EQ(n, 5000u);
      EXPECT_EQ(big[3000], data[0]);
    } else {
      EXPECT_EQ(n, 0u);
      EXPECT_TRUE(end);
    }
  }
}

class AudioFileOgg : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { s_ogg = new std::vector<uint8_t>(soundtest::MakeOggSweep(3.5)); }
  static void TearDownTestSuite() { delete s_ogg; }
  static std::vector<uint8_t>* s_ogg;
  MemoryFiles m_files;
};
std::vector<uint8_t>* AudioFileOgg::s_ogg = nullptr;

TEST_F(AudioFileOgg, DecodesWhatTheReferenceDecoderDecodes) {
  if (std::system("command -v oggdec > /dev/null 2>&1") != 0) GTEST_SKIP() << "oggdec is not installed";
  enginetest::TempFolder dir;
  std::filesystem::path ogg = dir.Path() / "sweep.ogg";
  std::filesystem::path raw = dir.Path() / "sweep.raw";
  {
    std::ofstream out(ogg, std::ios::binary);
    out.write(reinterpret_cast<const char*>(s_ogg->data()), static_cast<std::streamsize>(s_ogg->size()));
  }
  std::string command = "oggdec -Q -R -b 16 -e 0 -s 1 -o '" + raw.string() + "' '" + ogg.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream in(raw, std::ios::binary);
  std::vector<uint8_t> reference((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

  m_files.Add("sweep.ogg", *s_ogg);
  CAudioFile file;
  ASSERT_TRUE(file.Open("sweep.ogg"));
  const WAVEFORMATEX f = *file.GetFormat();  // a copy: the packed fields cannot bind to references
  EXPECT_EQ(f.nChannels + 0, 2);
  EXPECT_EQ(f.nSamplesPerSec + 0, 44100u);
  EXPECT_EQ(f.nBlockAlign + 0, 4);
  EXPECT_EQ(f.nAvgBytesPerSec + 0, 176400u);
  EXPECT_NEAR(file.GetLength(), 3.5, 0.001);
  std::vector<uint8_t> decoded = DecodeAll(file);
  ASSERT_EQ(decoded.size(), reference.size());
  EXPECT_TRUE(decoded == reference);
}

TEST_F(AudioFileOgg, ReadsThroughTheFileLayerFromAPack) {
  m_files.Add("sweep.ogg", *s_ogg);
  CAudioFile reference;
  ASSERT_TRUE(reference.Open("sweep.ogg"));
  const std::vector<uint8_t> expected = DecodeAll(reference);
  SetSoundFileOpener({});

  enginetest::TempFolder game;
  std::string error;
  ASSERT_TRUE(packwriter::WriteDirectoryPack({{"title.ogg", *s_ogg}}, (game.Path() / "bgm.pak").string(), &error))
      << error;
  File::SetDataRoot(game.Engine());
  CAudioFile file;
  const bool opened = file.Open(game.Engine("bgm\\title.ogg").c_str());
  File::SetDataRoot("");
  ASSERT_TRUE(opened);
  EXPECT_EQ(file.GetFileSize(), s_ogg->size());
  EXPECT_TRUE(DecodeAll(file) == expected);
}

TEST_F(AudioFileOgg, LoopingReadContinuesFromTheStart) {
  m_files.Add("sweep.ogg", *s_ogg);
  CAudioFile file;
  ASSERT_TRUE(file.Open("sweep.ogg"));
  std::vector<uint8_t> once = DecodeAll(file);
  ASSERT_TRUE(file.SetCurrentPos(3.0));
  const size_t tail = once.size() - static_cast<size_t>(3.0 * 44100) * 4;
  std::vector<uint8_t> across(tail + 40000);
  bool end = true;
  EXPECT_EQ(file.Read(across.data(), static_cast<uint32_t>(across.size()), true, end), across.size());
  EXPECT_FALSE(end);
  EXPECT_TRUE(std::equal(across.begin(), across.begin() + tail, once.end() - tail));
  EXPECT_TRUE(std::equal(across.begin() + tail, across.end(), once.begin()));
  EXPECT_NEAR(file.GetCurrentPos(), 10000.0 / 44100, 1e-3);
}

// The start heard right after the open (where no seek is made) is the start a real seek back gives.
TEST_F(AudioFileOgg, OpenedAndSoughtBackStartsAreTheSame) {
  m_files.Add("sweep.ogg", *s_ogg);
  CAudioFile opened;
  ASSERT_TRUE(opened.Open("sweep.ogg"));
  ASSERT_TRUE(opened.SetCurrentPos(0.0));
  const std::vector<uint8_t> fresh = DecodeAll(opened);
  CAudioFile moved;
  ASSERT_TRUE(moved.Open("sweep.ogg"));
  std::vector<uint8_t> some(4096);
  bool end = false;
  ASSERT_EQ(moved.Read(some.data(), static_cast<uint32_t>(some.size()), false, end), some.size());
  ASSERT_TRUE(moved.SetCurrentPos(0.0));
  EXPECT_EQ(moved.GetCurrentPos(), 0.0);
  EXPECT_TRUE(DecodeAll(moved) == fresh);
  ASSERT_TRUE(moved.SetCurrentPos(2.0));
  ASSERT_TRUE(moved.SetCurrentPos(0.0));
  EXPECT_TRUE(DecodeAll(moved) == fresh);
}

TEST_F(AudioFileOgg, DamagedStreamsFailOrEndCleanly) {
  // Cut at several points, and with bytes overwritten in the audio pages.
  std::vector<std::vector<uint8_t>> damaged;
  for (size_t cut : {size_t{0}, size_t{27}, size_t{200}, s_ogg->size() / 3, s_ogg->size() - 5})
    damaged.emplace_back(s_ogg->begin(), s_ogg->begin() + cut);
  for (size_t at : {s_ogg->size() / 4, s_ogg->size() / 2}) {
    std::vector<uint8_t> broken = *s_ogg;
    for (size_t i = at; i < at + 300 && i < broken.size(); ++i) broken[i] = static_cast<uint8_t>(i * 31);
    damaged.push_back(broken);
  }
  for (size_t i = 0; i < damaged.size(); ++i) {
    SCOPED_TRACE(i);
    m_files.Add("bad.ogg", damaged[i]);
    CAudioFile file;
    if (!file.Open("bad.ogg")) continue;
    std::vector<uint8_t> decoded = DecodeAll(file);
    EXPECT_LE(decoded.size(), static_cast<size_t>(3.6 * 176400));
    std::vector<uint8_t> buffer(400000);
    bool end = false;
    file.Read(buffer.data(), static_cast<uint32_t>(buffer.size()), true, end);
  }
}

// A file that starts as an Ogg Vorbis stream and ends early or goes wrong inside its headers is told as
// cut or damaged; only a file that never was one is "not an Ogg Vorbis file".
TEST_F(AudioFileOgg, AFileCutInsideItsHeadersIsToldAsCutNotAsAnotherKindOfFile) {
  const std::string cut = "Ogg Vorbis ファイルが途中で切れているか壊れています";
  const std::string other = "Ogg Vorbis ファイルではありません";
  std::vector<uint8_t> noise(4000);
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<uint8_t>(i * 131 + 7);
  std::vector<uint8_t> overwritten = *s_ogg;  // the headers' second page garbled
  for (size_t i = 200; i < 600; ++i) overwritten[i] = static_cast<uint8_t>(i * 31);
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    std::string words;
  } cases[] = {
      {"cut after the first page", {s_ogg->begin(), s_ogg->begin() + 200}, cut},
      {"cut inside the setup header", {s_ogg->begin(), s_ogg->begin() + 1500}, cut},
      {"headers overwritten", overwritten, "Ogg Vorbis ファイルが壊れています"},
      {"noise", noise, other},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_files.Add("bad.ogg", c.bytes);
    CAudioFile file;
    ASSERT_FALSE(file.Open("bad.ogg"));
    EXPECT_EQ(file.GetOpenFailure().rfind(c.words, 0), 0u) << platform::SjisToUtf8(file.GetOpenFailure());
  }
}

}  // namespace
}  // namespace VuskGameSDK4th::Base::Sound

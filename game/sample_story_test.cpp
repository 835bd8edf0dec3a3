// The sample game's seven chapters as the build compiled them into the game folder, read back with the
// engine's own script loader: together they use every command the engine has, every file they name (and
// every file the layers they start read) is in the folder, each layer they load is built by its own reader,
// and what they show and play opens the gallery's story pictures and the music room's story tracks.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "adventure/config_data.h"
#include "adventure/script_command.h"
#include "adventure/script_command_control.h"
#include "adventure/talk_cg_image.h"
#include "adventure/talk_cg_image_anime2.h"
#include "adventure/talk_cg_image_aura.h"
#include "adventure/talk_cg_image_manager.h"
#include "adventure/talk_manager.h"
#include "adventure/talk_manager_data.h"
#include "adventure/talk_message_manager.h"
#include "adventure/talk_msg_task.h"
#include "adventure/talk_selection_manager.h"
#include "adventure/talk_sound_manager.h"
#include "adventure/talk_translator.h"
#include "base/appframe/initializer_script.h"
#include "base/file/file.h"
#include "base/input/virtual_key.h"
#include "base/testing/log_capture.h"
#include "graphics/graphics2d/image_file.h"
#include "graphics/graphics2d/testing/bmp_builder.h"
#include "game/testing/story_fixture.h"
#include "game/testing/story_talk.h"
#include "gamebase/texture_pool.h"
#include "graphics/transition/testing/transition_fixture.h"
#include "platform/testing/d3d8_hooks.h"
#include "platform/text_encoding.h"
#include "sound/audio_file.h"
#include "sound/multimedia/movie_texture.h"

namespace {

namespace fs = std::filesystem;
using VuskGameSDK4th::Base::File::CFile;
using VuskGameSDK4th::Base::Graphics::Graphics2D::CImageFile;
using VuskGameSDK4th::Base::Multimedia::CMovieTexture;
using VuskGameSDK4th::Base::Sound::CAudioFile;
using namespace VuskGameSDK4th::GameLibrary;

constexpr int kChapters = 7;

// One chapter's commands, copied out of the loader.
struct Chapter {
  std::string name;
  std::vector<SCRIPT_COMMAND> commands;
};

std::vector<Chapter> LoadChapters() {
  std::vector<Chapter> chapters;
  for (int i = 1; i <= kChapters; ++i) {
    Chapter chapter;
    chapter.name = "scr\\00" + std::to_string(i) + ".txt";
    CScriptCommandControl control(nullptr);
    EXPECT_TRUE(control.Load(chapter.name)) << chapter.name;
    for (int k = 0; k < control.GetCommandCount(); ++k) chapter.commands.push_back(*control.GetCommandAt(k));
    chapters.push_back(std::move(chapter));
  }
  return chapters;
}

// The voice a message names, completed as the show-message command completes it; empty for none.
std::string CompleteVoice(std::string voice) {
  if (voice.empty() || voice == "voice\\.ogg") return "";
  if (voice.compare(0, 6, "voice\\") != 0) voice = "voice\\" + voice;
  if (voice.size() < 4 || voice.compare(voice.size() - 4, 4, ".ogg") != 0) voice += ".ogg";
  return voice;
}

enum class Kind { Picture, Sound, Other };

// Every file a command names or makes a layer read, by kind.
std::vector<std::pair<Kind, std::string>> FilesOf(const SCRIPT_COMMAND& c) {
  std::vector<std::pair<Kind, std::string>> files;
  const std::string& s0 = c.m_Str[0];
  switch (c.m_Code) {
    case 5:
      if (!CompleteVoice(c.m_Str[2]).empty()) files.push_back({Kind::Sound, CompleteVoice(c.m_Str[2])});
      break;
    case 9:
      if (!s0.empty() && c.m_Arg[0] == 2) files.push_back({Kind::Picture, s0});
      break;
    case 10: case 11: case 13: case 15: case 16: case 90: case 91: case 92: case 94:
      files.push_back({Kind::Picture, s0});
      break;
    case 88:
      files.push_back({Kind::Picture, s0});
      files.push_back({Kind::Picture, CTalkCgImageAura::OutlineName(s0)});
      files.push_back({Kind::Other, CTalkCgImageAura::DefinitionName(s0)});
      break;
    case 95:
      for (const std::string& s : {c.m_Str[0], c.m_Str[1], c.m_Str[2], c.m_Str[3], c.m_Str[4]})
        if (!s.empty()) files.push_back({Kind::Picture, s});
      break;
    case 97:
    case 100:
      files.push_back({Kind::Other, s0});
      break;
    case 30: case 35: case 41:
      files.push_back({Kind::Sound, s0});
      break;
    case 48: {
      size_t from = 0;
      while (from <= s0.size()) {
        const size_t end = std::min(s0.find('\n', from), s0.size());
        std::string line = s0.substr(from, end - from);
        line = line.substr(0, line.find_first_of(" \t\r,"));
        if (!CompleteVoice(line).empty()) files.push_back({Kind::Sound, CompleteVoice(line)});
        from = end + 1;
      }
      break;
    }
    // The layers' own pictures: the noise grain, the sand grains and the rain streak.
    case 51:
      files.push_back({Kind::Picture, "sys\\noise2_small.bmp"});
      break;
    case 82:
      for (int k = 0; k < 3; ++k) files.push_back({Kind::Picture, "parts\\0_000_00" + std::to_string(k) + ".bmp"});
      break;
    case 84: case 86:
      files.push_back({Kind::Picture, "sys\\rain.bmp"});
      break;
    default:
      break;
  }
  return files;
}

// A screen (800 x 600) made `shrink` times smaller, each pixel the average of its square (an ordered dither
// shows as the shade it makes).
std::vector<uint32_t> Shrink(const std::vector<uint32_t>& picture, int shrink) {
  constexpr int kW = transitiontest::kScreenWidth, kH = transitiontest::kScreenHeight;
  const int tw = kW / shrink, th = kH / shrink, area = shrink * shrink;
  std::vector<uint32_t> small(static_cast<size_t>(tw) * th, 0xFF000000u);
  if (picture.size() != static_cast<size_t>(kW) * kH) return small;
  for (int y = 0; y < th; ++y)
    for (int x = 0; x < tw; ++x) {
      uint32_t sum[3] = {0, 0, 0};
      for (int dy = 0; dy < shrink; ++dy)
        for (int dx = 0; dx < shrink; ++dx) {
          const uint32_t p = picture[static_cast<size_t>(shrink * y + dy) * kW + shrink * x + dx];
          for (int c = 0; c < 3; ++c) sum[c] += (p >> (8 * c)) & 0xFF;
        }
      small[static_cast<size_t>(y) * tw + x] = 0xFF000000u | (sum[2] / area) << 16 | (sum[1] / area) << 8 | sum[0] / area;
    }
  return small;
}

// Screens shrunk `shrink` times into a contact sheet, `columns` thumbnails a row.
void WriteThumbnailSheet(const std::vector<std::vector<uint32_t>>& thumbnails, int shrink, int columns,
                         const fs::path& file) {
  const int tw = transitiontest::kScreenWidth / shrink, th = transitiontest::kScreenHeight / shrink;
  const int rows = (static_cast<int>(thumbnails.size()) + columns - 1) / columns;
  enginetest::BmpPicture sheet;
  sheet.width = columns * tw;
  sheet.height = std::max(1, rows) * th;
  sheet.pixels.assign(static_cast<size_t>(sheet.width) * sheet.height, 0);
  for (size_t n = 0; n < thumbnails.size(); ++n) {
    if (thumbnails[n].size() != static_cast<size_t>(tw) * th) continue;
    const int ox = static_cast<int>(n % columns) * tw, oy = static_cast<int>(n / columns) * th;
    for (int y = 0; y < th; ++y)
      std::copy_n(thumbnails[n].begin() + static_cast<std::ptrdiff_t>(y) * tw, tw,
                  sheet.pixels.begin() + static_cast<std::ptrdiff_t>(oy + y) * sheet.width + ox);
  }
  std::ofstream(file, std::ios::binary) << enginetest::BuildBmp(sheet);
  EXPECT_TRUE(fs::exists(file)) << file;
}

// Screens (800 x 600) as a contact sheet: eight thumbnails a row, each averaged 2 x 2 to 400 x 300.
void WriteContactSheet(const std::vector<std::vector<uint32_t>>& screens, const fs::path& file) {
  std::vector<std::vector<uint32_t>> thumbnails;
  for (const auto& screen : screens) thumbnails.push_back(Shrink(screen, 2));
  WriteThumbnailSheet(thumbnails, 2, 8, file);
}

// The part of a screen above the message window (whose wait mark moves by itself), colours only.
std::vector<uint32_t> Above(const std::vector<uint32_t>& screen) {
  constexpr std::ptrdiff_t kAbove = static_cast<std::ptrdiff_t>(transitiontest::kScreenWidth) * 400;
  std::vector<uint32_t> part(screen.begin(), screen.begin() + std::min<std::ptrdiff_t>(kAbove, std::ssize(screen)));
  for (uint32_t& p : part) p &= 0xFFFFFF;
  return part;
}

// What a picture change showed above the message window: the screen before it and after it, the frames
// between, and the whole screen halfway.
struct Seen {
  std::vector<uint32_t> before, after, middle;
  std::vector<std::vector<uint32_t>> between;
};

// The frames between the ends of a change: most differ from both ends, none is black, and they run through
// many different pictures (a dither or a blind moves in steps, so neighbours may repeat), unless the change
// holds `still` one picture. Prints the counts after `label`.
void ExpectFramesBetween(const Seen& s, const std::string& label, bool still) {
  size_t likeEnd = 0, black = 0;
  std::set<size_t> pictures;
  for (const auto& f : s.between) {
    likeEnd += f == s.before || f == s.after;
    black += std::all_of(f.begin(), f.end(), [](uint32_t p) { return p == 0; });
    pictures.insert(std::hash<std::string>{}(std::string(reinterpret_cast<const char*>(f.data()), f.size() * 4)));
  }
  std::printf("%s: %zu frames between, %zu different, %zu like an end\n", label.c_str(), s.between.size(),
              pictures.size(), likeEnd);
  EXPECT_LE(likeEnd, s.between.size() / 3) << "frames showing only the start or the end";
  EXPECT_EQ(black, 0u) << "black frames";
  if (!still) {
    EXPECT_GE(pictures.size(), std::min<size_t>(8, s.between.size() / 2)) << "different pictures between";
  }
}

// The share of a screen (0x00RRGGBB) that shows a colour key's flat colour, green (0x00FF00) or magenta
// (0xFF00FF), each channel within a few steps of it: a picture whose key is not keyed out, or a stand-in for a
// missing picture. No picture of the sample shows either over much of the screen.
double KeyColourShare(const std::vector<uint32_t>& screen) {
  size_t keyed = 0;
  for (const uint32_t p : screen) {
    const uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    keyed += (r < 24 && g > 231 && b < 24) || (r > 231 && g < 24 && b > 231);
  }
  return screen.empty() ? 0.0 : static_cast<double>(keyed) / static_cast<double>(screen.size());
}

// The frames of a play that are mostly a flat key colour, which a player never sees: how many, and the first
// few. Fails the test as it goes, once.
class KeyColourFrames {
 public:
  void Look(const std::vector<uint32_t>& screen, const std::string& what) {
    const double share = KeyColourShare(screen);
    if (share < 0.5) return;
    if (++m_count <= 3) m_first += "\n  " + what + ": " + std::to_string(static_cast<int>(share * 100)) + "%";
  }
  ~KeyColourFrames() {
    EXPECT_EQ(m_count, 0) << "frames mostly a flat key colour (green or magenta), the first:" << m_first;
  }

 private:
  int m_count = 0;
  std::string m_first;
};

// The raster paths a player's processor may take (on one without AVX-512, "all" runs the AVX2 loops), taken in
// turn by the frames a test draws, whatever this processor has.
constexpr platform::RasterPaths kPlayerPaths[] = {platform::RasterPaths::kAll, platform::RasterPaths::kWide256,
                                                  platform::RasterPaths::kBaseline};
const char* PathsName(platform::RasterPaths paths) {
  switch (paths) {
    case platform::RasterPaths::kAll: return "all";
    case platform::RasterPaths::kWide256: return "AVX2";
    case platform::RasterPaths::kBaseline: return "baseline";
    case platform::RasterPaths::kGeneral: return "general";
  }
  return "?";
}

// The game folder's chapters, loaded for each test.
class SampleStory : public storytest::StoryFixture {
 protected:
  void SetUp() override {
    StoryFixture::SetUp();
    if (HasFatalFailure()) return;
    m_chapters = LoadChapters();
  }

  std::vector<Chapter> m_chapters;
};

TEST_F(SampleStory, ChaptersTogetherUseEveryCommandTheEngineHas) {
  std::map<int, int> uses;
  for (const Chapter& chapter : m_chapters) {
    SCOPED_TRACE(chapter.name);
    ASSERT_FALSE(chapter.commands.empty());
    EXPECT_EQ(chapter.commands.front().m_Id, 1u) << "a chapter starts at id 1";
    bool ends = false;
    for (const SCRIPT_COMMAND& c : chapter.commands) {
      ++uses[c.m_Code];
      // A code without a command would only write a failure line into the log.
      EXPECT_NE(GetTalkTranslatorCreator().GetTranslator(c.m_Code), nullptr) << "code " << c.m_Code;
      ends |= c.m_NextId == 0;
    }
    EXPECT_TRUE(ends) << "some command ends the chapter";
  }
  int commands = 0;
  for (int code = 0; code < 200; ++code) {
    if (GetTalkTranslatorCreator().GetTranslator(code) == nullptr) continue;
    ++commands;
    EXPECT_GT(uses[code], 0) << "no chapter uses command code " << code;
  }
  EXPECT_EQ(commands, 75);
}

TEST_F(SampleStory, EveryFileTheChaptersNameIsInTheGameFolder) {
  std::set<std::string> checked;
  for (const Chapter& chapter : m_chapters) {
    for (const SCRIPT_COMMAND& c : chapter.commands) {
      for (const auto& [kind, name] : FilesOf(c)) {
        if (!checked.insert(name).second) continue;
        SCOPED_TRACE(chapter.name + ": code " + std::to_string(c.m_Code) + " names " + name);
        if (kind == Kind::Picture) {
          CImageFile image;
          EXPECT_TRUE(image.Open(name.c_str()) && image.IsValid());
        } else if (kind == Kind::Sound) {
          CAudioFile audio;
          ASSERT_TRUE(audio.Open(name.c_str()));
          EXPECT_GT(audio.GetLength(), 0.1);
        } else {
          CFile file;
          EXPECT_EQ(file.Load(name.c_str()), 1);
        }
      }
    }
  }
  // Pictures, sounds, the film and the definition files, chapter by chapter.
  EXPECT_GT(checked.size(), 80u);
}

// Every message of the story (the seven chapters and the showcase, which the chapter game and the script-driven
// start both play on a talk screen of the window keys in "cfg\init.ini") laid out by the message window's own
// text: it fits the window's lines, and no line the layout breaks by itself (not at a line break of the text)
// begins with a mark that closes what stands before it, such as a full stop left alone on a line, or holds only
// one or two characters, the tail of a sentence left alone below it.
TEST_F(SampleStory, NoMessageLineTheWindowBreaksBeginsWithAClosingMarkOrHoldsATail) {
  storytest::StoryPlay* play = StartPlay(false);
  ASSERT_NE(play, nullptr);
  storytest::StoryTalk& story = play->story;
  const VuskGameSDK4th::GameBase::CStringTexture& text = story.talk->GetMessages().GetTextTask().GetText();
  ASSERT_EQ(text.GetMaxColumns(), m_init.GetInt("MsgMaxCharNum"));
  ASSERT_EQ(text.GetMaxLines(), m_init.GetInt("MsgMaxLineNum"));
  const std::set<std::string> closing = {"。", "、", "」", "』", "）", "！", "？", "…"};
  std::vector<Chapter> chapters = m_chapters;
  {
    Chapter showcase;
    showcase.name = "scr\\008.txt";
    CScriptCommandControl control(nullptr);
    ASSERT_TRUE(control.Load(showcase.name));
    for (int k = 0; k < control.GetCommandCount(); ++k) showcase.commands.push_back(*control.GetCommandAt(k));
    chapters.push_back(std::move(showcase));
  }
  int messages = 0;
  for (const Chapter& chapter : chapters) {
    for (const SCRIPT_COMMAND& c : chapter.commands) {
      if (c.m_Code != 5 && c.m_Code != 89) continue;
      MSG_INFO message;
      message.m_Name = c.m_Str[0];
      message.m_Text = c.m_Str[1];
      story.talk->GetMessages().SetMessage(message);
      ++messages;
      // Where each character of the text starts, line feeds left out, and whether a line feed comes before it.
      std::vector<bool> afterLineFeed;
      const std::string& source = message.m_Text;
      for (size_t i = 0; i < source.size(); ++i) {
        if (source[i] == '\n' || source[i] == '\r') continue;
        afterLineFeed.push_back(i > 0 && source[i - 1] == '\n');
        if (platform::IsSjisLeadByte(static_cast<unsigned char>(source[i]))) ++i;
      }
      const std::string shown = chapter.name + ": " + platform::SjisToUtf8(source);
      EXPECT_EQ(text.GetCellCount(), static_cast<int>(afterLineFeed.size())) << shown << " does not fit the window";
      size_t before = 0;
      for (int line = 0; line < text.GetLineCount(); ++line) {
        std::string first;
        const int count = text.GetLineCharCount(line);
        if (line > 0 && text.GetCharText(line, 0, first) && before < afterLineFeed.size() && !afterLineFeed[before]) {
          EXPECT_FALSE(closing.count(first)) << shown << ": line " << line + 1 << " begins with "
                                             << platform::SjisToUtf8(first);
          std::string tail;
          for (int k = 0; k < count; ++k) {
            std::string cell;
            if (text.GetCharText(line, k, cell)) tail += cell;
          }
          EXPECT_GT(count, 2) << shown << ": line " << line + 1 << " holds only " << platform::SjisToUtf8(tail);
        }
        before += static_cast<size_t>(count);
      }
    }
  }
  EXPECT_GT(messages, 150);
}

// Every gallery entry and music-room track opens from the pictures the chapters load and the music they
// play, as the commands name them; every voice belongs to a voice type.
TEST_F(SampleStory, WhatTheChaptersShowAndPlayOpensTheGalleryAndMusicRoom) {
  CConfigData config(m_init);
  config.Reset();
  std::set<std::string> voices;
  for (const Chapter& chapter : m_chapters)
    for (const SCRIPT_COMMAND& c : chapter.commands) {
      switch (c.m_Code) {
        case 10: case 11: case 13: case 15: case 16: case 88: case 90: case 91: case 92: case 97:
          config.SetCgSeen(c.m_Str[0]);
          break;
        case 30: case 35: case 41:
          config.SetSoundHeard(c.m_Str[0]);
          break;
        case 5:
          if (!CompleteVoice(c.m_Str[2]).empty()) voices.insert(CompleteVoice(c.m_Str[2]));
          break;
        default:
          break;
      }
    }
  for (int category = 0; category < config.GetCgPageCount(); ++category)
    for (int n = 0; n < config.GetCgCountInPage(category); ++n) {
      const auto* entry = config.GetCgEntry(category, n);
      ASSERT_NE(entry, nullptr);
      ASSERT_FALSE(entry->m_Items.empty());
      for (const auto& item : entry->m_Items) EXPECT_EQ(config.GetCgFlag(item.m_FlagIndex), 1) << item.m_Picture;
    }
  for (int k = 0; k < config.GetSoundViewCount(); ++k) EXPECT_TRUE(config.IsSoundViewUnlocked(k)) << config.GetSoundViewName(k);
  // Every speaker's voice belongs to a voice type, so the configuration's per-type volume reaches it.
  for (const std::string& voice : voices) EXPECT_NE(config.GetVoiceType(voice), 0) << voice;
}

// Each layer the chapters start, built by the picture manager's own creators from the game folder: the
// pictures, the frame sheet, the "#anime_text" animation, the aura with its outline and flame strips, the
// scrolling pictures, the grain, the weather, the particles, the text and the film.
TEST_F(SampleStory, EveryLayerTheChaptersStartIsBuiltByItsReader) {
  auto* device = MakeTransitionDevice();
  ASSERT_NE(device, nullptr);
  CConfigData config(m_init);
  config.Reset();
  config.SetSetting(1, 1);
  VuskGameSDK4th::GameBase::CTexturePool pool;
  CTalkCgImageManager manager(&config, &pool);
  std::set<int> kinds;
  for (const Chapter& chapter : m_chapters) {
    for (const SCRIPT_COMMAND& c : chapter.commands) {
      const auto& i = c.m_Arg;
      const std::string& s0 = c.m_Str[0];
      SCOPED_TRACE(chapter.name + ": code " + std::to_string(c.m_Code) + " " + s0);
      std::unique_ptr<ITalkCgImageTaskBase> layer;
      switch (c.m_Code) {
        case 10: case 11: case 13: case 15: case 92:
          layer = manager.CreateImage(s0);
          break;
        case 16:
          layer = manager.CreateAnime(s0, i[7], i[8], i[9] != 0);
          break;
        case 97: {
          layer = manager.CreateAnime2(s0, i[8], i[11] != 0);
          ASSERT_NE(layer, nullptr);
          EXPECT_TRUE(static_cast<CTalkCgImageAnime2&>(*layer).IsLoaded());
          EXPECT_GT(static_cast<CTalkCgImageAnime2&>(*layer).GetPictureCount(), 0);
          break;
        }
        case 88: {
          layer = manager.CreateAura(s0, i[7]);
          ASSERT_NE(layer, nullptr);
          auto& aura = static_cast<CTalkCgImageAura&>(*layer);
          EXPECT_GE(aura.GetAura().GetStrips().size(), 2u) << "flame strips behind the figure";
          break;
        }
        case 90:
          layer = manager.CreateScrollX(s0, static_cast<float>(i[3]) / 1000.0f);
          break;
        case 91:
          layer = manager.CreateScrollY(s0, static_cast<float>(i[3]) / 1000.0f);
          break;
        case 51:
          layer = manager.CreateNoise(800, 600);
          break;
        case 94:
          layer = manager.CreateNoiseEx(s0, 800, 600);
          break;
        case 82:
          layer = manager.CreateSand(i[1], i[0], i[2]);
          break;
        case 84:
          layer = manager.CreateRain(i[1], i[0], i[2]);
          break;
        case 86:
          layer = manager.CreateRainEx(i[1], i[0], i[2], i[3], i[4]);
          break;
        case 93:
          layer = manager.CreateText(s0, 0xFF000000u | (i[7] & 0xFF) << 16 | (i[8] & 0xFF) << 8 | (i[9] & 0xFF),
                                     0xFF000000u | (i[10] & 0xFF) << 16 | (i[11] & 0xFF) << 8 | (i[12] & 0xFF), i[14],
                                     i[13] == 0 ? 3 : i[13] == 1 ? 1 : 0, 0, i[15]);
          break;
        case 95: {
          ParticleInitializeInfo info;
          for (int k = 0; k < 5; ++k) info.m_ImageFile[k] = c.m_Str[k];
          info.m_fSpeed = static_cast<float>(i[2]) / 1000.0f;
          info.m_fSway = static_cast<float>(i[7]) / 1000.0f;
          info.m_nDirection = i[8];
          info.m_nSpread = i[9];
          info.m_nAmount = i[3];
          info.m_fX = static_cast<float>(i[4]);
          info.m_fY = static_cast<float>(i[5]);
          layer = manager.CreateParticle1(i[1], info);
          break;
        }
        case 100: {
          CMovieTexture movie;
          EXPECT_TRUE(movie.Open(s0.c_str())) << "the film plays";
          continue;
        }
        default:
          continue;
      }
      ASSERT_NE(layer, nullptr);
      kinds.insert(layer->GetType());
    }
  }
  // Pictures, frame sheets, "#anime_text", aura, both noises, both rains, both scrolls, sand, text, particles.
  EXPECT_EQ(kinds.size(), 13u);
}

// The seven chapters played one after another on one talk manager, as the chapter sequencer plays them: a
// player who clicks now and then, and one who skips, reaches the end of each, the engine writes no line into its
// log on the way (no missing file, no refused layer, no unknown command), and each chapter leaves no effect,
// character, sound or wait behind for the next. SAMPLE_STORY_SCREENSHOTS=<folder> writes what the player sees at each message
// and at every tenth frame of the picture changes.
TEST_F(SampleStory, EveryChapterPlaysToItsEndAndLeavesNothingBehind) {
  storytest::StoryPlay* play = StartPlay();
  ASSERT_NE(play, nullptr);
  storytest::StoryTalk& story = play->story;
  CTalkManager& talk = play->talk;
  const char* shots = std::getenv("SAMPLE_STORY_SCREENSHOTS");
  // Each frame drawn takes the next of the raster paths a player's processor may take, and none is mostly a
  // flat key colour.
  int drawn = 0;
  std::string place;
  KeyColourFrames keyColour;
  auto draw = [&](const std::string& shot) {
    const platform::RasterPaths paths = kPlayerPaths[drawn++ % std::size(kPlayerPaths)];
    platform::UseRasterPathsForTesting(paths);
    std::vector<uint32_t> screen = DrawFrame();
    keyColour.Look(screen, place + ", " + PathsName(paths) + " path");
    if (shots == nullptr || shot.empty()) return;
    enginetest::BmpPicture picture;
    picture.width = transitiontest::kScreenWidth;
    picture.height = transitiontest::kScreenHeight;
    picture.pixels = std::move(screen);
    std::ofstream(fs::path(shots) / (shot + ".bmp"), std::ios::binary) << enginetest::BuildBmp(picture);
  };

  enginetest::LogCapture log;
  // Read by a player, then again in skip mode, which cuts waits and picture changes short and lets layers that
  // only animate go at once.
  int total = 0;
  std::map<bool, int> frames;
  // What the galleries show after one play-through: every entry of every gallery category and every track
  // of the music room open, counted as the pages count them.
  const auto countGalleries = [&story] {
    const CConfigData& config = story.config;
    int entries = 0, open = 0, tracks = 0;
    for (int category = 0; category < config.GetCgPageCount(); ++category)
      for (int n = 0; n < config.GetCgCountInPage(category); ++n, ++entries)
        open += config.CountCgSeen(*config.GetCgEntry(category, n)) > 0;
    for (int k = 0; k < config.GetSoundViewCount(); ++k) tracks += config.IsSoundViewUnlocked(k);
    int replays = 0;
    for (const auto& entry : config.GetPlayViewTable()) replays += config.GetPlayViewFlag(entry.m_FlagIndex) != 0;
    std::printf("after one play-through: %d of %d gallery entries open, %d of %d tracks, %d of %zu replays\n", open,
                entries, tracks, config.GetSoundViewCount(), replays, config.GetPlayViewTable().size());
    EXPECT_EQ(entries, 36);  // 12 pictures, each in its kind's category, its part's and the list of all
    EXPECT_EQ(open, entries);
    EXPECT_EQ(tracks, config.GetSoundViewCount());
  };
  std::map<int, int> opening;  // by chapter: the frames the reader waits for its first line
  for (const bool skipping : {false, true}) {
    SCOPED_TRACE(skipping ? "skipping" : "reading");
    if (skipping) countGalleries();
    talk.Reset();
    talk.SetSkipMode(skipping);
    for (int n = 1; n <= kChapters; ++n) {
      const std::string name = "scr\\00" + std::to_string(n) + ".txt";
      SCOPED_TRACE(name);
      ASSERT_TRUE(talk.PlayScript(name));
      // A reader who clicks a fifth of a second after a message's whole text shows, and lets waits and picture
      // changes run; every 24th frame drawn, and the first frame of each message's full text.
      int frame = 0, messages = 0, shownFor = 0, changeFrame = 0;
      bool wasShown = false;
      for (; frame < 60 * 240 && !talk.IsScriptEnd(); ++frame) {
        const bool click = !skipping && wasShown && ++shownFor % 12 == 0;
        const bool shown = story.Step(click);
        const std::string at = "ch" + std::to_string(n) + "_" + (messages < 10 ? "0" : "") + std::to_string(messages);
        place = std::string(skipping ? "skipping " : "reading ") + name + ", frame " + std::to_string(frame) +
                " after message " + std::to_string(messages);
        if (shown && !wasShown && !skipping) {
          if (++messages == 1) opening[n] = frame;
          draw("ch" + std::to_string(n) + "_" + (messages < 10 ? "0" : "") + std::to_string(messages));
        } else if (shots != nullptr && !skipping && talk.GetLayers().IsTransition() && ++changeFrame % 10 == 0) {
          // Every tenth frame of a picture change, after the message it follows.
          draw(at + "_change" + (changeFrame < 100 ? "0" : "") + std::to_string(changeFrame));
        } else if (frame % 24 == 0) {
          draw("");
        }
        if (!shown) shownFor = 0;
        wasShown = shown;
      }
      EXPECT_TRUE(talk.IsScriptEnd()) << "still running after " << frame << " frames";
      frames[skipping] += frame;
      total += messages;
      if (!skipping) {
        EXPECT_GE(messages, 8) << "a chapter tells a little of the story";
      }
      // Let the last picture change finish, then only the background (or nothing) may stand on the black base.
      for (int k = 0; k < 240; ++k) {
        talk.Update();
        story.TickSounds();
      }
      for (const GraphicsData& layer : talk.GetLayers().GetData().m_Layers)
        if (layer.m_bUse) {
          EXPECT_TRUE(layer.m_Id == CTalkManager::kBaseLayer || layer.m_Id == 100) << "layer " << layer.m_Id << " stays";
        }
      EXPECT_FALSE(talk.GetLayers().IsShaking());
      EXPECT_FALSE(talk.GetLayers().IsMotionBlur());
      for (int group = 0; group < 3; ++group)
        for (int slot = 0; slot < 30; ++slot)
          EXPECT_FALSE(talk.GetSounds().IsPlaying(group, slot)) << group << ":" << slot;
    }
  }
  // The waits: each chapter's opening waits as long after the chapter before it as after a reset (after the
  // sixth's slashes, the seventh's opening runs its length).
  talk.SetSkipMode(false);
  for (int n = 1; n <= kChapters; ++n) {
    talk.Reset();
    ASSERT_TRUE(talk.PlayScript(storytest::StoryTalk::ChapterScript(n)));
    int frame = 0;
    while (frame < 60 * 60 && !story.Step(false)) ++frame;
    std::printf("chapter %d: its first line after %d frames after the chapter before, %d after a reset\n", n,
                opening[n], frame);
    EXPECT_NEAR(opening[n], frame, 3) << "chapter " << n;
  }
  // A few minutes of reading: some seventy messages or more; skipping goes through them much faster.
  EXPECT_GE(total, 70);
  EXPECT_LT(frames[true] * 2, frames[false]) << frames[true] << " frames skipping, " << frames[false] << " reading";
  // A machine without a sound device has the game say so: that is the machine's, not the story's.
  std::vector<std::string> lines;
  for (const std::string& line : log.Lines())
    if (line.find("スクリプト再生 : ") == std::string::npos &&
        line.rfind("The sound device could not be opened ", 0) != 0)
      lines.push_back(line);
  EXPECT_TRUE(lines.empty()) << lines.size() << " log lines, the first: " << (lines.empty() ? "" : lines.front());
}

// Every loop the rasteriser runs on this processor draws the story as its general path does. The chapters are
// read (whole lines at once, a click a fifth of a second after each), and a frame is drawn at each message,
// every twelfth frame of a picture change and once a second between; each batch of draws of those frames is
// drawn again from the same pixels by every path the processor runs (general, baseline, AVX2, AVX-512) and
// compared with the general path's. Every layer kind and screen effect the story shows stands in some frame
// drawn, so each is drawn by each path. The frames shown take the player's paths in turn, and none is mostly a
// flat key colour.
TEST_F(SampleStory, EveryRasterPathDrawsTheStoryAsTheGeneralOne) {
  storytest::StoryPlay* play = StartPlay();
  ASSERT_NE(play, nullptr);
  storytest::StoryTalk& story = play->story;
  CTalkManager& talk = play->talk;
  story.config.SetSetting(4, 100);  // whole lines at once
  KeyColourFrames keyColour;
  int drawn = 0;
  // The layer kinds and the screen effects of the story's frames, and of the frames drawn.
  std::set<std::string> inStory, looked;
  static const char* const kKinds[CTalkCgImageManager::kKindCount] = {
      "picture", "frame sheet", "animation", "colour", "noise", "picture noise", "scroll across", "scroll down",
      "sand", "rain", "driven rain", "aura", "slash", "movie", "text", "particles"};
  auto standing = [&talk] {
    std::set<std::string> now;
    for (const GraphicsData& layer : talk.GetLayers().GetData().m_Layers) {
      if (!layer.m_bUse || layer.m_Id == CTalkManager::kBaseLayer) continue;
      const bool known = layer.m_Kind >= 0 && layer.m_Kind < CTalkCgImageManager::kKindCount;
      now.insert(known ? kKinds[layer.m_Kind] : "kind " + std::to_string(layer.m_Kind));
      if (talk.GetLayers().IsWave(layer.m_Id)) now.insert("wave");
    }
    if (talk.GetLayers().IsTransition()) now.insert("picture change");
    if (talk.GetLayers().IsMotionBlur()) now.insert("motion blur");
    if (talk.GetLayers().IsShaking()) now.insert("shake");
    return now;
  };
  platform::CompareRasterPathsForTesting(true);
  for (int n = 1; n <= kChapters; ++n) {
    const std::string name = storytest::StoryTalk::ChapterScript(n);
    SCOPED_TRACE(name);
    ASSERT_TRUE(talk.PlayScript(name));
    int frame = 0, changeFrame = 0, shownFor = 0;
    bool wasShown = false;
    for (; frame < 60 * 240 && !talk.IsScriptEnd(); ++frame) {
      const bool click = wasShown && ++shownFor % 12 == 0;
      const bool shown = story.Step(click);
      const bool look = (shown && !wasShown) ||
                        (talk.GetLayers().IsTransition() ? ++changeFrame % 12 == 0 : frame % 60 == 0);
      if (!shown) shownFor = 0;
      wasShown = shown;
      const std::set<std::string> now = standing();
      inStory.insert(now.begin(), now.end());
      if (!look) continue;
      looked.insert(now.begin(), now.end());
      const platform::RasterPaths paths = kPlayerPaths[drawn++ % std::size(kPlayerPaths)];
      platform::UseRasterPathsForTesting(paths);
      keyColour.Look(DrawFrame(), name + ", frame " + std::to_string(frame) + ", " + PathsName(paths) + " path");
    }
    EXPECT_TRUE(talk.IsScriptEnd()) << "still running after " << frame << " frames";
  }
  platform::CompareRasterPathsForTesting(false);
  const platform::RasterPathComparison tally = platform::RasterPathComparisonForTesting();
  std::string paths;
  for (const platform::RasterPaths p : platform::RasterPathsThisProcessorRuns()) paths += std::string(" ") + PathsName(p);
  std::printf("%d frames drawn, %llu batches of draws each drawn by the paths%s\n", drawn,
              static_cast<unsigned long long>(tally.batches), paths.c_str());
  EXPECT_GT(tally.batches, 300u) << "batches of the story's draws compared";
  std::string kinds;
  for (const std::string& k : inStory) kinds += " (" + k + ")";
  std::printf("the story shows%s\n", kinds.c_str());
  EXPECT_EQ(looked, inStory) << "every layer kind and effect of the story is drawn by each path";
  for (const platform::RasterPaths p : platform::RasterPathsThisProcessorRuns()) {
    const size_t k = static_cast<size_t>(p);
    EXPECT_EQ(tally.compared[k], tally.batches) << PathsName(p);
    EXPECT_EQ(tally.differing[k], 0u) << "batches the " << PathsName(p) << " path draws otherwise ("
                                      << tally.pixels[k] << " pixels), the first: " << tally.firstDifference;
  }
}

// The showcase ("scr\008.txt", the extra of the script-driven menu) played by a reader who clicks on: after
// its opening fade its transitions come in the order of their ids, -1 first, then 0 to 55 with the rule-image
// fade twice (two rule pictures). For each (but "none", which has nothing between), looked at above the
// message window (whose wait mark moves by itself): the frame halfway differs from both ends, most frames
// between differ from both ends, none is black, and they run through many different pictures (a dither or
// a blind moves in steps, so neighbours may repeat; a transition that stands still shows one). One thumbnail
// a transition, its middle frame averaged 2 x 2, goes into a contact sheet beside the test program.
TEST_F(SampleStory, TheShowcasePlaysEveryTransitionWithFramesBetweenItsEnds) {
  storytest::StoryPlay* play = StartPlay();
  ASSERT_NE(play, nullptr);
  storytest::StoryTalk& story = play->story;
  CTalkManager& talk = play->talk;
  story.config.SetSetting(4, 100);  // whole lines at once
  auto draw = [&] { return DrawFrame(); };
  std::vector<int> ids = {-1};
  for (int id = 0; id <= 55; ++id) {
    ids.push_back(id);
    if (id == 2) ids.push_back(2);
  }
  std::vector<Seen> seen;
  ASSERT_TRUE(talk.PlayScript("scr\\008.txt"));
  std::vector<uint32_t> last;
  bool was = false, wasShown = false;
  int shownFor = 0, inside = 0;
  std::vector<std::vector<uint32_t>> frames;
  for (int frame = 0; frame < 60 * 900 && !talk.IsScriptEnd() && (seen.size() < ids.size() + 1 || was); ++frame) {
    const bool click = wasShown && ++shownFor % 4 == 0 && !was;
    // A transition starts with the commands a click lets run: the screen before the click is its start.
    if (click) last = draw();
    const bool shown = story.Step(click);
    if (!shown) shownFor = 0;
    wasShown = shown;
    const bool in = talk.GetLayers().IsTransition();
    if (!in && !was) continue;
    // Inside a transition every other frame is looked at (the software device draws slowly).
    if (in && was && ++inside % 2 != 0) continue;
    if (!was) inside = 0;
    std::vector<uint32_t> screen = draw();
    if (in && !was) {
      seen.push_back(Seen{});
      seen.back().before = Above(last.empty() ? screen : last);
      frames.clear();
    }
    if (in) frames.push_back(screen);
    if (!in && was) {
      Seen& s = seen.back();
      s.after = Above(screen);
      // The first frame drawn inside the transition may still be its start; the rest lie between.
      for (size_t k = 1; k < frames.size(); ++k) s.between.push_back(Above(frames[k]));
      if (!frames.empty()) s.middle = frames[frames.size() / 2];
      frames.clear();
    }
    last = screen;
    was = in;
  }
  // The opening fade from black is not one of the tour's.
  ASSERT_FALSE(seen.empty());
  seen.erase(seen.begin());
  EXPECT_EQ(seen.size(), ids.size()) << "transitions seen before the showcase's first effect";
  seen.resize(std::min(seen.size(), ids.size()));

  std::vector<std::vector<uint32_t>> thumbnails;
  for (size_t n = 0; n < seen.size(); ++n) {
    const int id = ids[n];
    const Seen& s = seen[n];
    SCOPED_TRACE("transition " + std::to_string(id) + (n == 4 ? " (second rule)" : ""));
    thumbnails.push_back(s.middle.empty() ? last : s.middle);
    // No transition: the new picture at once, nothing between.
    if (id == 0) continue;
    if (s.between.size() < 10) {
      ADD_FAILURE() << s.between.size() << " frames between start and end";
      continue;
    }
    EXPECT_NE(s.before, s.after) << "the showcase changes the place at every transition";
    const auto& half = s.between[s.between.size() / 2];
    EXPECT_NE(half, s.before) << "halfway still the start";
    EXPECT_NE(half, s.after) << "halfway already the end";
    // The flush holds its one colour from start to end.
    ExpectFramesBetween(s, "transition " + std::to_string(id), id == -1);
  }
  WriteContactSheet(thumbnails, m_previous / "showcase_contact_sheet.bmp");
}


// The showcase's appearing motions: after its transitions, effects and picture kinds, a lantern slide (layer 660)
// appears with each motion from 0 to 43 in turn and fades away before the next, the reader clicking on
// between them. For each (but 0, the motionless default, which shows the slide at once), looked at above the
// message window: the slide stands out from the bare screen before it, most frames between differ from both
// ends, none is black, and they run through many different pictures. One thumbnail a motion, its middle frame,
// goes into a second contact sheet beside the test program.
TEST_F(SampleStory, TheShowcaseShowsEveryMotionWithFramesBetweenItsEnds) {
  storytest::StoryPlay* play = StartPlay();
  ASSERT_NE(play, nullptr);
  storytest::StoryTalk& story = play->story;
  CTalkManager& talk = play->talk;
  story.config.SetSetting(4, 100);  // whole lines at once
  constexpr int kSlide = 660;
  constexpr size_t kMotions = 44;
  auto draw = [&] { return DrawFrame(); };
  auto slide = [&] { return dynamic_cast<const CTalkCgImage*>(talk.GetLayers().GetLayer(kSlide)); };
  ASSERT_TRUE(talk.PlayScript("scr\\008.txt"));
  std::vector<Seen> seen;
  // The screen without the slide: drawn as each picture change ends while no slide stands (the one that
  // takes a slide away ends so).
  std::vector<uint32_t> bare;
  std::vector<std::vector<uint32_t>> frames;
  bool wasShown = false, wasAppearing = false, wasChanging = false;
  int shownFor = 0, inside = 0;
  for (int frame = 0; frame < 60 * 1500 && !talk.IsScriptEnd() && (seen.size() < kMotions || wasAppearing); ++frame) {
    // No click while a picture changes or the slide appears: each runs to its end.
    const bool click =
        wasShown && ++shownFor % 4 == 0 && !wasAppearing && !talk.GetLayers().IsTransition();
    const bool shown = story.Step(click);
    if (!shown) shownFor = 0;
    wasShown = shown;
    const CTalkCgImage* layer = slide();
    const bool changing = talk.GetLayers().IsTransition();
    if (wasChanging && !changing && layer == nullptr) bare = draw();
    wasChanging = changing;
    if (layer == nullptr) continue;
    const bool appearing = layer->GetShowState() == CTalkCgImage::kAppearing;
    if (!appearing && !wasAppearing) continue;
    // Inside a motion every other frame is looked at (the software device draws slowly).
    if (appearing && wasAppearing && ++inside % 2 != 0) continue;
    if (!wasAppearing) inside = 0;
    std::vector<uint32_t> screen = draw();
    if (appearing && !wasAppearing) {
      seen.push_back(Seen{});
      seen.back().before = Above(bare.empty() ? screen : bare);
      frames.clear();
    }
    if (appearing) frames.push_back(screen);
    if (!appearing && wasAppearing) {
      Seen& s = seen.back();
      s.after = Above(screen);
      // The first frame drawn inside the motion may still be its start; the rest lie between.
      for (size_t k = 1; k < frames.size(); ++k) s.between.push_back(Above(frames[k]));
      s.middle = frames.empty() ? screen : frames[frames.size() / 2];
      frames.clear();
    }
    wasAppearing = appearing;
  }
  ASSERT_EQ(seen.size(), kMotions) << "the slide's appearances in the showcase";

  std::vector<std::vector<uint32_t>> thumbnails;
  for (size_t id = 0; id < seen.size(); ++id) {
    const Seen& s = seen[id];
    SCOPED_TRACE("motion " + std::to_string(id));
    thumbnails.push_back(s.middle);
    EXPECT_NE(s.before, s.after) << "the slide stands on the screen once it has appeared";
    if (id == 0) continue;
    if (s.between.size() < 10) {
      ADD_FAILURE() << s.between.size() << " frames between start and end";
      continue;
    }
    ExpectFramesBetween(s, "motion " + std::to_string(id), false);
  }
  WriteContactSheet(thumbnails, m_previous / "showcase_motions_contact_sheet.bmp");
}


// Two pixels differ by more than a little in some channel.
bool Unlike(uint32_t a, uint32_t b) {
  for (int c = 0; c < 3; ++c) {
    const int d = static_cast<int>((a >> (8 * c)) & 0xFF) - static_cast<int>((b >> (8 * c)) & 0xFF);
    if (d > 8 || d < -8) return true;
  }
  return false;
}

// Pixels (colours only) that differ between two pictures of the same size by more than a little in any channel.
size_t Differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  size_t n = 0;
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) n += Unlike(a[i], b[i]);
  return n;
}

// Nearly all of the picture is black.
bool MostlyBlack(const std::vector<uint32_t>& picture) {
  size_t dark = 0;
  for (uint32_t p : picture) dark += (p & 0xFF) < 20 && ((p >> 8) & 0xFF) < 20 && ((p >> 16) & 0xFF) < 20;
  return dark * 10 >= picture.size() * 9;
}

// The whole showcase as a reader who clicks on each message once its picture changes have ended and then lets
// every wait run out. Each item (a message named 切り替え, 演出, 絵の種類, 現れ方 or 斬撃) changes the picture
// above the message window while its name is shown: most frames after the click differ from the screen before
// it; a screen effect also goes on moving (most of those frames differ from the one looked at before). A picture
// the tour takes away is gone once the next item has shown its own (where it stood, the bare place shows again,
// not that picture). From the first slash on, no message shows over a black screen. One thumbnail an item (its
// frame halfway; for a pair of motions, the first one's middle) goes into a contact sheet of the whole tour beside
// the test program.
TEST_F(SampleStory, TheShowcaseShowsEveryItemWhileItsNameIsShown) {
  storytest::StoryPlay* play = StartPlay();
  ASSERT_NE(play, nullptr);
  storytest::StoryTalk& story = play->story;
  CTalkManager& talk = play->talk;
  story.config.SetSetting(4, 100);  // whole lines at once
  auto draw = [&] { return DrawFrame(); };
  const std::set<std::string> kItemNames = {"切り替え", "演出", "絵の種類", "現れ方", "斬撃"};
  // Every sixth frame after the click is looked at (the software device draws slowly).
  constexpr int kEvery = 6;
  // A frame shows a change when this many pixels above the window differ from the screen before the click.
  // (A small sprite, the gull, changes a few hundred; an item that shows nothing changes none.)
  constexpr size_t kChanged = 100;

  struct Item {
    std::string name, text;
    std::vector<uint32_t> before, last;
    // Every frame looked at, shrunk for the contact sheet.
    std::vector<std::vector<uint32_t>> small;
    size_t looked = 0, changed = 0, moved = 0, shown = 0;
    bool clicked = false;
  };
  std::vector<std::string> failures;
  std::vector<std::vector<uint32_t>> thumbnails;
  Item item, previous;
  // The screen of the picture kinds before the first of them: their place without any picture of theirs.
  std::vector<uint32_t> bare;
  bool havePrevious = false, slashes = false;
  std::string text;
  int since = 0;
  int items = 0;

  // The end of an item: what it showed, checked, and the thumbnail kept.
  auto finish = [&](Item& done) {
    if (!kItemNames.count(done.name)) return;
    ++items;
    const std::string label =
        done.name + " " + done.text.substr(0, done.text.find(" (") != std::string::npos ? done.text.find(" (") : done.text.find(' '));
    std::printf("%-40s %3zu of %3zu frames changed, %3zu moved, %3zu off the bare place\n", label.c_str(), done.changed,
                done.looked, done.moved, done.shown);
    if (done.looked < 2 || done.changed * 2 < done.looked)
      failures.push_back(label + ": " + std::to_string(done.changed) + " of " + std::to_string(done.looked) +
                         " frames changed the screen");
    // A kind of picture stands on the bare place, not only the going of the one before.
    if (done.name == "絵の種類" && done.shown * 2 < done.looked)
      failures.push_back(label + ": " + std::to_string(done.shown) + " of " + std::to_string(done.looked) +
                         " frames showed a picture on the bare place");
    // A screen effect goes on moving for as long as it runs.
    if (done.name == "演出" && done.moved * 2 < done.looked)
      failures.push_back(label + ": " + std::to_string(done.moved) + " of " + std::to_string(done.looked) +
                         " frames moved");
    // The frame halfway, or for a pair of motions the first one's middle.
    const size_t at = done.name == "現れ方" ? done.small.size() / 5 : done.small.size() / 2;
    thumbnails.push_back(done.small.empty() ? Shrink(done.before, 4) : done.small[at]);
    done.small.clear();
  };
  ASSERT_TRUE(talk.PlayScript("scr\\008.txt"));
  for (int frame = 0; frame < 60 * 1200 && !talk.IsScriptEnd(); ++frame) {
    const std::string& message = talk.GetMessages().GetState().m_Message.m_Text;
    const bool ready = story.TextShown() && message == text && !talk.IsWaiting() && !talk.GetLayers().IsTransition();
    // A click once the message's own changes have ended, again every half second while it waits for one.
    const bool click = ready && since >= 4 && (since - 4) % 30 == 0;
    if (click && !item.clicked) {
      item.before = Above(draw());
      item.clicked = true;
      if (slashes && MostlyBlack(item.before)) failures.push_back(item.text + ": shown over a black screen");
      if (item.name == "絵の種類" && bare.empty()) bare = item.before;
    }
    const bool shown = story.Step(click);
    ++since;
    const std::string& now = talk.GetMessages().GetState().m_Message.m_Text;
    if (shown && now != text) {
      // The next message: the item before it has ended.
      std::vector<uint32_t> screen = draw();
      if (item.clicked) {
        item.last = Above(screen);
        finish(item);
      }
      // The picture of the item before the one that just ended is gone by the end of that one: the pixels where
      // it stood off the bare place look like the place again, not like that picture.
      if (havePrevious && previous.name == "絵の種類" && item.name == "絵の種類" && !item.last.empty()) {
        size_t kept = 0, where = 0;
        for (size_t i = 0; i < previous.last.size(); ++i) {
          if (!Unlike(previous.last[i], bare[i])) continue;
          ++where;
          kept += !Unlike(item.last[i], previous.last[i]) && Unlike(item.last[i], bare[i]);
        }
        if (kept * 2 > where)
          failures.push_back(previous.text + ": still on the screen at the end of " + item.text + " (" +
                             std::to_string(kept) + " of " + std::to_string(where) + " pixels)");
      }
      if (item.clicked) {
        previous = std::move(item);
        havePrevious = true;
      }
      item = Item{};
      item.name = talk.GetMessages().GetState().m_Message.m_Name;
      item.text = now;
      text = now;
      since = 0;
      slashes |= item.name == "斬撃";
      if (slashes && MostlyBlack(Above(screen))) failures.push_back(item.text + ": appears over a black screen");
      continue;
    }
    if (!item.clicked || !kItemNames.count(item.name) || since % kEvery != 0) continue;
    std::vector<uint32_t> screen = draw();
    const std::vector<uint32_t> above = Above(screen);
    const size_t differing = Differing(above, item.before);
    item.moved += item.looked > 0 && Differing(above, item.last) >= kChanged;
    item.shown += !bare.empty() && Differing(above, bare) >= kChanged;
    ++item.looked;
    item.changed += differing >= kChanged;
    item.small.push_back(Shrink(screen, 4));
    item.last = above;
  }
  EXPECT_TRUE(talk.IsScriptEnd()) << "the showcase did not end";
  if (item.clicked) finish(item);
  // 58 transitions (the rule-image fade twice), 9 effects, 10 kinds of picture, 22 pairs of motions, 5 slashes.
  EXPECT_EQ(items, 104);
  for (const std::string& failure : failures) ADD_FAILURE() << failure;
  WriteThumbnailSheet(thumbnails, 4, 10, m_previous / "showcase_tour_contact_sheet.bmp");
}

}  // namespace

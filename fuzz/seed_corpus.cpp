// Writes a starting corpus for every fuzz target with the project's own writers (archives, packs, pictures,
// sounds, compiled scripts, saves) and its own text files (the sample game's key table and scenario, the
// interpreter's conformance scripts), so a fuzzing run begins from valid inputs instead of from nothing.
//   seed_corpus <corpus folder> <source folder>
// Each target gets <corpus folder>/<target>/seed-NN; a first byte the target reads as a switch is part of
// the seed.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "adventure/config_data.h"
#include "adventure/game_data.h"
#include "adventure/record_archive.h"
#include "adventure/talk_manager_data.h"
#include "base/auxiliary/little_endian.h"
#include "base/file/archive.h"
#include "base/file/zip.h"
#include "graphics/graphics2d/dib.h"
#include "graphics/blit/pixel/pixel_format.h"
#include "platform/dshow/testing/movie_writer.h"
#include "sound/testing/ogg_fixture.h"
#include "tools/adv_script.h"
#include "tools/pack_writer.h"

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using namespace VuskGameSDK4th::Base;

namespace {

Bytes ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

Bytes Prefixed(uint8_t first, const Bytes& rest) {
  Bytes out{first};
  out.insert(out.end(), rest.begin(), rest.end());
  return out;
}

// Every picture a sample file names under "obj\" as the fuzz targets' own "pic.bmp".
Bytes OwnPictures(const Bytes& text) {
  static const std::string kFolder = "obj\\", kEnd = ".bmp", kOwn = "pic.bmp";
  const std::string in(text.begin(), text.end());
  std::string out;
  size_t at = 0;
  for (size_t start; (start = in.find(kFolder, at)) != std::string::npos;) {
    const size_t end = in.find(kEnd, start);
    if (end == std::string::npos || in.find_first_of(",\r\n", start) < end) {
      out.append(in, at, start + kFolder.size() - at);
      at = start + kFolder.size();
      continue;
    }
    out.append(in, at, start - at).append(kOwn);
    at = end + kEnd.size();
  }
  out.append(in, at, std::string::npos);
  return Bytes(out.begin(), out.end());
}

class Corpus {
 public:
  explicit Corpus(fs::path root) : m_Root(std::move(root)) {}
  void Add(const std::string& target, const Bytes& bytes) {
    if (bytes.empty()) return;
    const fs::path folder = m_Root / target;
    fs::create_directories(folder);
    char name[32];
    std::snprintf(name, sizeof(name), "seed-%02d", m_Counts[target]++);
    std::ofstream(folder / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                          static_cast<std::streamsize>(bytes.size()));
  }
  int Total() const {
    int total = 0;
    for (const auto& [target, count] : m_Counts) total += count;
    return total;
  }

 private:
  fs::path m_Root;
  std::map<std::string, int> m_Counts;
};

// A few records of the kinds saves hold: numbers of each width, text, a nested block.
File::CArchive SampleArchive(int variant) {
  File::CArchive ar(true);
  int32_t number = 1234 + variant;
  double fraction = 0.5 * variant;
  std::string text = variant % 2 ? "\x83\x65\x83\x58\x83\x67" : "save slot";  // Shift-JIS or plain
  uint8_t flags[16] = {1, 0, 1, 1};
  ar.Serialize(number);
  ar.Serialize(fraction);
  ar.Serialize(text);
  ar.SerializeBytes(flags, sizeof(flags));
  for (int i = 0; i < variant * 8; ++i) ar.Serialize(i);
  return ar;
}

Bytes Compressed(const Bytes& plain) {
  File::CZip zip;
  if (!zip.SetCompressSource(plain.data(), static_cast<uint32_t>(plain.size())) || !zip.Compress(9)) return {};
  return Bytes(zip.GetCompressedData(), zip.GetCompressedData() + zip.GetCompressedSize());
}

Bytes SineWave(uint16_t channels, uint32_t rate, uint16_t bits, int frames) {
  Bytes data;
  for (int f = 0; f < frames; ++f) {
    const double v = std::sin(f / 9.0);
    for (int c = 0; c < channels; ++c) {
      if (bits == 8) {
        data.push_back(static_cast<uint8_t>(128 + 100 * v));
      } else {
        const int16_t s = static_cast<int16_t>(12000 * v);
        data.push_back(static_cast<uint8_t>(s));
        data.push_back(static_cast<uint8_t>(s >> 8));
      }
    }
  }
  return soundtest::MakeWave(channels, rate, bits, data);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: seed_corpus <corpus folder> <source folder>\n");
    return 2;
  }
  const fs::path out = argv[1];
  const fs::path source = argv[2];
  const fs::path work = out / ".work";
  fs::remove_all(out);
  fs::create_directories(work);
  Corpus corpus(out);

  const Bytes initIni = ReadAll(source / "sample" / "cfg" / "init.ini");
  const Bytes scenario = ReadAll(source / "sample" / "scenario" / "001.adv");

  // Archives: the in-memory form (switch 0) and the saved file (switch 1), an empty one included.
  for (int variant = 0; variant < 3; ++variant) {
    File::CArchive ar = SampleArchive(variant);
    corpus.Add("archive_load_fuzz", Prefixed(0, ar.GetBuffer()));
    const fs::path saved = work / ("a" + std::to_string(variant) + ".sav");
    if (ar.Save(saved.c_str())) corpus.Add("archive_load_fuzz", Prefixed(1, ReadAll(saved)));
  }

  // Compressed buffers, plain and with the pack entries' scrambled head.
  for (const Bytes& plain : {initIni, scenario, SampleArchive(2).GetBuffer()}) {
    Bytes packed = Compressed(plain);
    if (packed.empty()) continue;
    corpus.Add("zip_uncompress_fuzz", Prefixed(0, packed));
    File::CZip::ScrambleHead(packed.data(), packed.size());
    corpus.Add("zip_uncompress_fuzz", Prefixed(1, packed));
  }

  // Sounds.
  const Bytes ogg = soundtest::MakeOggSweep(0.25, 22050, 1);
  corpus.Add("ogg_open_fuzz", ogg);
  corpus.Add("ogg_open_fuzz", soundtest::MakeOggSweep(0.2, 44100, 2));
  corpus.Add("wave_parse_fuzz", SineWave(2, 44100, 16, 400));
  corpus.Add("wave_parse_fuzz", SineWave(1, 11025, 8, 300));

  // Directory packs: the entry the target looks up, and a few others.
  {
    std::string error;
    const fs::path pack = work / "dir.pak";
    if (packwriter::WriteDirectoryPack({{"se\\click.ogg", ogg}, {"cfg\\init.ini", initIni}}, pack.string(), &error))
      corpus.Add("pack_directory_fuzz", ReadAll(pack));
    if (packwriter::WriteDirectoryPack({{"bgm\\01.ogg", ogg}, {"scr\\001.adv", scenario}, {"se\\click.ogg", ogg}},
                                       pack.string(), &error))
      corpus.Add("pack_directory_fuzz", ReadAll(pack));
  }

  // Whole packs: a directory pack (switch 0) and a single-file pack (switch 1) holding what the target asks for.
  {
    std::string error;
    const fs::path pack = work / "whole.pak";
    if (packwriter::WriteDirectoryPack({{"se\\click.ogg", ogg}, {"cfg\\init.ini", initIni}, {"scr\\001.adv", scenario}},
                                       pack.string(), &error))
      corpus.Add("pack_file_fuzz", Prefixed(0, ReadAll(pack)));
    if (packwriter::WriteSingleFilePack("click.ogg", ogg, pack.string(), &error))
      corpus.Add("pack_file_fuzz", Prefixed(1, ReadAll(pack)));
  }

  // Scene scripts that include one another (main, "inc\a.nut", "b.nut", separated by NUL bytes), refused
  // includes among them.
  {
    const std::string scripts[] = {
        std::string("#include \"inc\\a.nut\"\n// line\nfunction scene() { /* block */ return f(2); }\n") + '\0' +
            "#include <..\\b.nut>\nfunction f(x) { return x * 3; } /*/ star */\n" + '\0' +
            "#include \"inc\\a.nut\"\nlocal s = \"\x83\x65\x83\x58\x83\x67\";\n",
        std::string("#include \"b.nut\"\n#include \"..\\..\\etc\\passwd\"\n") + '\0' + "#include \"/etc/hosts\"\n" +
            '\0' + "#include \"inc/a.nut\"\n#define x\n#include\"\"\n",
        std::string("#include \"inc\\a.nut\"\nfunction scene() { local i = 0; while (i < 10) ++i; }\n") + '\0' +
            "#include \"\\\\server\\share\\x.nut\"\n"};
    for (const std::string& text : scripts) corpus.Add("script_include_fuzz", Bytes(text.begin(), text.end()));
  }

  // Run logs as a start finds them: a few runs, more runs than are kept, and a damaged one.
  {
    std::string many, few;
    for (int run = 1; run <= 12; ++run) {
      char stamp[128];
      std::snprintf(stamp, sizeof(stamp),
                    "### --------------2026/01/%02d 10:00:00-------------- ###\r\nrun %d\r\n"
                    " ---------end of process 2026/01/%02d 10:05:00--------- \r\n\r\n",
                    run, run, run);
      many += stamp;
      if (run <= 2) few += stamp;
    }
    corpus.Add("run_log_rotate_fuzz", Bytes(many.begin(), many.end()));
    corpus.Add("run_log_rotate_fuzz", Bytes(few.begin(), few.end()));
    const std::string damaged = "stray\r### ---\n###\r\n\x83\r\n" + many.substr(0, many.size() / 2);
    corpus.Add("run_log_rotate_fuzz", Bytes(damaged.begin(), damaged.end()));
  }

  // The script tool's block: a script of the game asked for, one outside it, and a name filling the field
  // with more input after the block.
  for (const std::string& name : {std::string("scr\\001.txt"), std::string("..\\..\\etc\\passwd"),
                                  std::string(300, '\x83')}) {
    Bytes block(544, 0);
    block[1] = 1;
    std::copy_n(name.begin(), std::min<size_t>(name.size(), 300), block.begin() + 4);
    if (name.size() == 300) block.insert(block.end(), name.begin(), name.end());
    corpus.Add("script_tool_request_fuzz", block);
  }

  // Pictures as the engine saves them, alone (switch 0) and with an alpha plane (switch 1, its length next).
  {
    namespace g2d = Graphics::Graphics2D;
    for (int side : {8, 13}) {
      g2d::CDIB dib;
      if (!dib.Create(side, side, false, 0, g2d::kFormatX8R8G8B8, false)) continue;
      for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) dib.SetPixel(x, y, 0xFF000000u | static_cast<uint32_t>(x * 20 << 16 | y * 20));
      const fs::path bmp = work / "p.bmp";
      if (!dib.SaveBMP(bmp.c_str())) continue;
      const Bytes picture = ReadAll(bmp);
      Bytes plain{0, 0};
      plain.insert(plain.end(), picture.begin(), picture.end());
      corpus.Add("picture_load_fuzz", plain);
      const size_t planeSize = static_cast<size_t>(side) * side;
      if (planeSize > 255) continue;
      Bytes planed{1, static_cast<uint8_t>(planeSize)};
      planed.insert(planed.end(), picture.begin(), picture.end());
      for (size_t i = 0; i < planeSize; ++i) planed.push_back(static_cast<uint8_t>(i * 4));
      corpus.Add("picture_load_fuzz", planed);
    }
  }

  // Text: the sample key table and scenario for the tokenizer; the conformance scripts for the interpreter.
  corpus.Add("script_reader_fuzz", initIni);
  corpus.Add("script_reader_fuzz", scenario);
  if (fs::is_directory(source / "squirrel" / "tests")) {
    std::vector<fs::path> scripts;
    for (const auto& e : fs::directory_iterator(source / "squirrel" / "tests"))
      if (e.path().extension() == ".nut") scripts.push_back(e.path());
    std::sort(scripts.begin(), scripts.end());
    for (const fs::path& script : scripts) {
      const Bytes text = ReadAll(script);
      corpus.Add("squirrel_compile_fuzz", text);
      corpus.Add("squirrel_run_fuzz", text);
    }
  }
  // The optimiser check reads its input as the choices of a program generator: any bytes will do.
  for (uint32_t seed = 1; seed <= 16; ++seed) {
    Bytes choices;
    uint32_t x = seed * 2654435761u;
    for (int i = 0; i < 64 * static_cast<int>(seed); ++i) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      choices.push_back(static_cast<uint8_t>(x));
    }
    corpus.Add("squirrel_optimizer_fuzz", choices);
  }

  // The adventure engine's compiled script, settings and save.
  {
    std::vector<advscript::Record> records;
    std::string error;
    if (advscript::Compile(std::string(scenario.begin(), scenario.end()), "001.adv", &records, &error))
      corpus.Add("adv_script_load_fuzz", advscript::WriteScript(records));
    else
      std::fprintf(stderr, "seed_corpus: %s\n", error.c_str());

    VuskGameSDK4th::GameLibrary::CConfigData config;
    const fs::path cfg = work / "cfg.sav", read = work / "read.sav";
    if (config.SaveTo(cfg.string(), read.string())) corpus.Add("adv_settings_load_fuzz", Prefixed(1, ReadAll(cfg)));
    VuskGameSDK4th::GameLibrary::CGameData game;
    const fs::path save = work / "save01.sav";
    if (game.SaveFile(save.c_str())) corpus.Add("adv_save_load_fuzz", Prefixed(1, ReadAll(save)));
  }

  // Cell animation definitions: pictures and frames interleaved, comments, damaged numbers.
  for (const char* text : {"#anime_text\n#init cells.bmp 2 2\n#frame 0 0 0 0 0 255 4\n#frame 0 1 1 10 -5 128 2\n",
                           "// made by hand\n\n#anime_text\n#frame 1,2,3,-4,5,128,7\n## note\n#init a.bmp,4,1\n",
                           "#anime_text\n#init p.bmp 0 -3\n#frame 0 0 0 0 0 300 0\n#frame 9 0 0 0 0 -5 -1\n"})
    corpus.Add("anime_text_fuzz", Bytes(text, text + std::strlen(text)));
  // Aura definitions (mode byte 0) and flame generations (mode byte 1, 32-bit; 3, 16-bit): strip sizes,
  // phase, intensity and scheme as little-endian ints, then the strip's first pixels.
  for (const char* text : {"hero\n#aura_pos\n120,40,200\n60 0 30\n##\n", "#aura_pos\n10 0 4\n",
                           "title\n#aura_pos\n-5 0 20\n40 20 0\n99999 0 20\nabc def\n"})
    corpus.Add("aura_definition_fuzz", Prefixed(0, Bytes(text, text + std::strlen(text))));
  for (uint8_t mode : {1, 3}) {
    Bytes generation{mode};
    for (int32_t v : {16, 12, 128, 40, 0}) {
      uint8_t le[4];
      VuskGameSDK4th::Base::Auxiliary::WriteLEBytes(le, static_cast<uint32_t>(v), 4);
      generation.insert(generation.end(), le, le + 4);
    }
    generation.resize(generation.size() + 64, 0x80);
    corpus.Add("aura_definition_fuzz", generation);
  }

  // The cfg text files, each target taking several of them at once, separated by NUL bytes: the sample
  // game's own, and forged ones that name the small picture the targets put in their folder ("pic.bmp").
  {
    auto joined = [](std::initializer_list<Bytes> parts) {
      Bytes out;
      bool first = true;
      for (const Bytes& part : parts) {
        if (!first) out.push_back(0);
        first = false;
        out.insert(out.end(), part.begin(), part.end());
      }
      return out;
    };
    auto text = [](const char* s) { return Bytes(s, s + std::strlen(s)); };
    const fs::path cfg = source / "sample" / "cfg";
    corpus.Add("cfg_tables_fuzz", joined({initIni, ReadAll(cfg / "cg_view.ini"), ReadAll(cfg / "play_view.ini"),
                                          ReadAll(cfg / "sound_view.ini"), ReadAll(cfg / "voice_type.ini")}));
    corpus.Add("cfg_tables_fuzz",
               joined({text("UserDataDirectory Game\\Saves\nFPS 60\nWindowWidth 800\n"),
                       text("#p 0 pic.bmp cg\n1 pic.bmp\n2 pic.bmp unlock\n##\n#p 2147483647 a b\n##\n"),
                       text("#p 1 a b\n7\n1\n1 2 3 4 5 6 7 8 9 10\n#p -1 c d\n##\n"),
                       text("bgm\\01.ogg t pic.bmp 1 2 3 4 5 6 7 8 9 10\nbgm\\02.ogg\n"),
                       text("#type 1\naya\nmio\n##\n#type 99\nx\n##\n")}));

    const Bytes buttons = ReadAll(cfg / "msg_button.ini");
    const Bytes choices = text("pic.bmp\npic.bmp\nmissing.bmp\n");
    const Bytes line = text("\x83\x65\x83\x58\x83\x67\x81\x5C\x81\x5C\x81\x5C\n\x82\xA0\x82\xA2 ok");
    corpus.Add("talk_window_fuzz", joined({initIni, buttons, text("\x83\x41\x83\x84"), line, choices}));
    corpus.Add("talk_window_fuzz",
               joined({text("MsgWinFilename pic.bmp\nMsgMaxCharNum 8\nMsgMaxLineNum 2\nMsgFontSize 12\n"
                            "MsgStringPosX 4\nMsgStringPosY 200\nMsgWinShowType 1\nSelectPlateFilename pic.bmp\n"
                            "SelectPlateDivideNum 3\nSelectButton1PosX 10\nSelectButton1PosY 80\n"),
                       text("#inner Skip\npic.bmp\n1\n10 200\n4 3\n0 0\n1 0\n2 0\n3 0\n0 1\npic.bmp\n0 0\n"
                            "0 0\n0 0\n1\n##\n#under Save\npic.bmp\n2\n0 0\n1 1\n"),
                       text("name"), text("abc defgh ijklmnop\n\n\xE0\x40\x81"), choices}));

    const char* button = "pic.bmp\n10 20\n4 3\n0 0\n1 0\n2 0\n3 0\n0 1\n";
    const std::string box = std::string("#msgbox_exit\npic.bmp\n40 30\n1 1\n0 0\n") + button + button + "##\n" +
                            "#msgbox_moresave\npic.bmp\n-10 500\n0 -2\n0 0\n" + button + "\n##\n#msgbox_gototitle\n";
    const char* layout =
        "#button\npic.bmp\n10 20\n4 3\n0 0\n1 0\n2 0\n3 0\n0 1\npic.bmp\n5 5\n0 0\n0 0\n2\n##\n"
        "#button\npic.bmp\n0 0\n1 1\n0 0\n0 0\n0 0\n0 0\n0 0\npic.bmp\n5 5\n0 0\n0 0\n4\n##\n#button\nx\n";
    corpus.Add("menu_layout_fuzz", joined({text(box.c_str()), text(layout)}));

    // The sample game's menu pages, their pictures renamed to the target's small one: the first byte picks
    // the page as the target counts them.
    const struct {
      uint8_t page;
      const char* layout;
      const char* table;
    } pages[] = {{0, "ConfigScene.ini", nullptr},         {1, "DataScene.ini", nullptr},
                 {2, "DataScene.ini", nullptr},           {3, "CgViewScene.ini", "cg_view.ini"},
                 {4, "CgViewSceneInner.ini", "cg_view.ini"}, {5, "PlayViewScene.ini", "play_view.ini"},
                 {6, "SoundViewScene.ini", "sound_view.ini"}};
    const Bytes boxes = OwnPictures(ReadAll(cfg / "MessageBox.ini"));
    const Bytes frameKeys = text("SaveSmallImageSizeW 40\nSaveSmallImageSizeH 30\nPhaseWinPosX 8\nPhaseWinPosY 4\n"
                                 "#PhaseWinFilename\npic.bmp\nmissing.bmp\n##\n");
    for (const auto& page : pages) {
      const Bytes table = page.table != nullptr ? OwnPictures(ReadAll(cfg / page.table)) : Bytes{};
      corpus.Add("menu_scenes_fuzz",
                 Prefixed(page.page, joined({OwnPictures(ReadAll(cfg / page.layout)), table, boxes, frameKeys})));
    }

    corpus.Add("anime_layer_fuzz",
               joined({text("#anime_text\n#init pic.bmp 4 3\n#init missing.bmp 0 0\n#frame 0 0 0 0 0 255 2\n"
                            "#frame 0 3 2 10 -5 128 1\n#frame 1 0 0 0 0 300 0\n#frame 5 9 9 0 0 0 3\n"),
                       text("pos_x 100 0 10 quadratic\nbright 50 0 10\nrotate 90 center center 0 20\n"),
                       text("1500")}));
    corpus.Add("anime_layer_fuzz", joined({text("#anime_text\n#init pic.bmp 2 2\n#frame 0 1 1 0 0 200 0\n"),
                                          text(""), text("2147483647")}));
  }

  // Saved picture layers: a save for every kind the rebuild takes, on the targets' small picture, some moving,
  // waving or key-animated (the target rebuilds only a save's first few layers), and one of three kinds together
  // under a shake and a motion blur.
  {
    using namespace VuskGameSDK4th::GameLibrary;
    std::vector<GraphicsData> layers;
    for (int kind = 0; kind <= 15; ++kind) {
      GraphicsData layer;
      layer.m_bUse = true;
      layer.m_bShow = kind % 3 != 2;
      layer.m_Kind = kind;
      layer.m_Id = 10 + kind;
      layer.m_FileName = "pic.bmp";
      layer.m_AnimeFrameCount = 2;
      layer.m_AnimeStep = 3;
      layer.m_Color = 0xFF336699u;
      layer.m_Color2 = 0xFFFFFFFFu;
      layer.m_Size = {64, 48};
      layer.m_TextParam0 = 16;
      layer.m_AuraParam = 1;
      layer.m_ScrollSpeedX = 1.5f;
      layer.m_ScrollSpeedY = -0.5f;
      layer.m_ParticleInfo.m_ImageFile[0] = "pic.bmp";
      layer.m_ParticleInfo.m_fSpeed = 2.0f;
      layer.m_ParticleInfo.m_nAmount = 20;
      layer.m_SandParam = {40, 2, 1};
      layer.m_RainParam = {40, 3, 1};
      layer.m_RainExParam = {40, 3, 1, 2, 1};
      layer.m_Pos = {kind * 8, kind * 4};
      layer.m_Matrix = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
      layer.m_bWave = kind % 4 == 0;
      layer.m_WaveSpeed = 3;
      layer.m_WavePitch = 5;
      layer.m_WaveAmplitude = 4;
      layer.m_bAnimation = kind % 2 == 0;
      layer.m_bAnimationLoop = true;
      layer.m_AnimationText = "pos_x 100 0 10\nrotate 45 center center 0 8 quadratic\n";
      layers.push_back(layer);
    }
    for (const GraphicsData& layer : layers) {
      TalkCgImageManagerData saved;
      saved.m_Layers.push_back(layer);
      CRecordArchive archive(true);
      saved.Serialize(archive);
      corpus.Add("talk_layers_restore_fuzz", archive.GetBuffer());
    }
    TalkCgImageManagerData saved;
    saved.m_Layers.assign(layers.begin(), layers.begin() + 3);
    saved.m_bShake = true;
    saved.m_ShakeType = 1;
    saved.m_bMotionBlur = true;
    saved.m_MotionBlur = 128;
    CRecordArchive archive(true);
    saved.Serialize(archive);
    corpus.Add("talk_layers_restore_fuzz", archive.GetBuffer());
  }

  fs::remove_all(work);
  // Movies: small MPEG-1 in MPEG-PS and MPEG-4 Part 2 in AVI, with and without their tone.
  for (auto container : {platform::testing::MovieSpec::MpegPs, platform::testing::MovieSpec::Avi}) {
    for (bool sound : {true, false}) {
      platform::testing::MovieSpec recipe;
      recipe.container = container;
      recipe.width = 64;
      recipe.height = 48;
      recipe.frames = 12;
      recipe.sound = sound;
      const Bytes movie = platform::testing::MakeMovie(recipe);
      if (!movie.empty()) corpus.Add("movie_open_fuzz", movie);
    }
  }

  std::printf("seed_corpus: %d seeds in %s\n", corpus.Total(), out.c_str());
  return corpus.Total() > 0 ? 0 : 1;
}

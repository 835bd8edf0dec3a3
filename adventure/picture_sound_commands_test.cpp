#include <gtest/gtest.h>

#include <cmath>
#include <typeinfo>

#include "adventure/testing/recording_target.h"
#include "adventure/trans_picture_commands.h"
#include "adventure/trans_sound_commands.h"

using namespace VuskGameSDK4th::GameLibrary;
using adventuretest::Command;
using adventuretest::PreloadGates;
using adventuretest::RecordingTarget;
using adventuretest::RunCommand;

namespace {

struct Case {
  const char* what;
  SCRIPT_COMMAND command;
  int status;
  std::vector<std::string> calls;
  bool skipping = false;
};

// Each case on a fresh target of an 800 x 600 screen at 60 frames a second, where layer 200, 300 and 400
// are 300 x 500, layer 500 is 300 x 200, 600 is 200 x 100 and 703 is 200 x 40.
void RunCases(const std::vector<Case>& cases) {
  PreloadGates gates(0, 0);
  for (const Case& c : cases) {
    RecordingTarget target;
    target.skipping = c.skipping;
    for (int layer : {200, 300, 400}) target.sizes[layer] = {300, 500};
    target.sizes[500] = {300, 200};
    target.sizes[600] = {200, 100};
    target.sizes[703] = {200, 40};
    EXPECT_EQ(RunCommand(target, c.command), c.status) << c.what;
    EXPECT_EQ(target.calls, c.calls) << c.what;
  }
}

TEST(PictureCommands, TheTableHoldsEveryPictureAndSoundCommand) {
  CTalkTranslatorCreator& table = GetTalkTranslatorCreator();
  const std::pair<int, const std::type_info*> filled[] = {
      {9, &typeid(CTransUpdateCg)},           {10, &typeid(CTransLoadBg)},
      {11, &typeid(CTransLoadCg)},            {12, &typeid(CTransDeleteBg)},
      {13, &typeid(CTransLoadSc)},            {14, &typeid(CTransDeleteSc)},
      {15, &typeid(CTransLoadSprite)},        {16, &typeid(CTransLoadSpriteAnime)},
      {17, &typeid(CTransDeleteSprite)},      {18, &typeid(CTransChangeSpriteInfo)},
      {19, &typeid(CTransBeginChangeSpriteInfoAnime)}, {20, &typeid(CTransEndChangeSpriteInfoAnime)},
      {21, &typeid(CTransDeleteScAll)},       {22, &typeid(CTransDeleteCgAll)},
      {30, &typeid(CTransPlayBGM)},           {31, &typeid(CTransStopBGM)},
      {32, &typeid(CTransStopAllBGM)},        {33, &typeid(CTransSetBGMVolume)},
      {34, &typeid(CTransSetBGMPan)},         {35, &typeid(CTransPlaySE)},
      {36, &typeid(CTransStopSE)},            {37, &typeid(CTransStopAllSE)},
      {38, &typeid(CTransSetSEVolume)},       {39, &typeid(CTransSetSEPan)},
      {40, &typeid(CTransStopAllSound)},      {41, &typeid(CTransPlayVoice)},
      {42, &typeid(CTransStopVoice)},         {43, &typeid(CTransStopAllVoice)},
      {44, &typeid(CTransSetVoiceVolume)},    {45, &typeid(CTransSetVoicePan)},
      {46, &typeid(CTransMultiPlayBGM)},      {47, &typeid(CTransMultiPlaySE)},
      {48, &typeid(CTransMultiPlayVoice)},    {50, &typeid(CTransFlushCmd)},
      {51, &typeid(CTransBeginNoise)},        {52, &typeid(CTransEndNoise)},
      {53, &typeid(CTransBeginShake)},        {54, &typeid(CTransEndShake)},
      {71, &typeid(CTransZangeki)},           {72, &typeid(CTransDelZangeki)},
      {74, &typeid(CTransBeginMotionBlur)},   {75, &typeid(CTransEndMotionBlur)},
      {80, &typeid(CTransBeginFog)},          {81, &typeid(CTransEndFog)},
      {82, &typeid(CTransBeginSand)},         {83, &typeid(CTransEndSand)},
      {84, &typeid(CTransBeginRain)},         {85, &typeid(CTransEndRain)},
      {86, &typeid(CTransBeginRainEx)},       {87, &typeid(CTransEndRainEx)},
      {88, &typeid(CTransLoadSpriteAura)},    {90, &typeid(CTransLoadScrollX)},
      {91, &typeid(CTransLoadScrollY)},       {92, &typeid(CTransLoadSprite2)},
      {93, &typeid(CTransLoadText)},          {94, &typeid(CTransBeginNoise2)},
      {95, &typeid(CTransBeginParticle1)},    {96, &typeid(CTransEndParticle1)},
      {97, &typeid(CTransLoadAnime2)},        {98, &typeid(CTransBeginWave)},
      {99, &typeid(CTransEndWave)},           {100, &typeid(CTransBeginMovie)},
      {101, &typeid(CTransEndMovie)},
  };
  for (const auto& [code, type] : filled) {
    ASSERT_NE(table.GetTranslator(code), nullptr) << code;
    EXPECT_EQ(typeid(*table.GetTranslator(code)), *type) << code;
  }
  int slots = 0;
  for (int code = 0; code < CTalkTranslatorCreator::kSlots; ++code) slots += table.GetTranslator(code) != nullptr;
  EXPECT_EQ(slots, 75) << "codes 0-22, 30-48, 50-54, 60, 71-75 and 80-101";
}

TEST(PictureCommands, PictureUpdateAndBackgrounds) {
  RunCases({
      {"fade over 500 ms", Command(9, {1, 500}), 1, {"ReleaseBitmapFadeRule", "UpdateCg 1 30"}},
      {"rule fade", Command(9, {2, 1000, 300}, {"rule\\r.bmp"}), 1,
       {"LoadBitmapFadeRule [rule\\r.bmp] 800 600", "SetBitmapFadeSoftness 300", "UpdateCg 2 60"}},
      {"rule fade without a rule picture", Command(9, {2, 1000}), 1, {"ReleaseBitmapFadeRule", "UpdateCg 2 60"}},
      {"a rule picture for another transition", Command(9, {1, 0}, {"rule\\r.bmp"}), 1,
       {"ReleaseBitmapFadeRule", "UpdateCg 1 0"}},
      {"while skipping: a cut, and the script runs on", Command(9, {1, 500}, {"rule\\r.bmp"}), 2,
       {"ReleaseBitmapFadeRule", "UpdateCg 0 0"}, true},
      {"background", Command(10, {}, {"bg\\a.bmp"}), 2,
       {"LoadImage 100 0 [bg\\a.bmp]", "SetPos 100 0 0", "SetBright 100 256", "ShowLayerNow 100"}},
      {"event picture", Command(11, {}, {"cg\\a.bmp"}), 2,
       {"LoadImage 100 0 [cg\\a.bmp]", "SetPos 100 0 0", "SetBright 100 256", "ShowLayerNow 100"}},
      {"background of a colour", Command(12, {10, 20, 300}), 2,
       {"DeleteLayer 100 0", "LoadColor 100 0 800 600 FF0A142C", "ShowLayerNow 100"}},
      {"every layer, then black", Command(22), 2,
       {"ClearLayers 0", "LoadColor 100 0 800 600 FF000000", "ShowLayerNow 100"}},
      {"flush", Command(50, {500, 255, 0, 128}), 1,
       {"SetFlushColor FFFF0080", "UpdateCg -1 30", "SetWait 37 0000"}},
  });
}

TEST(PictureCommands, StandingCharacters) {
  RunCases({
      {"centre", Command(13, {0, 0, 5, 40}, {"ch\\a.bmp"}), 2,
       {"LoadImage 200 0 [ch\\a.bmp]", "SetPos 200 255 40", "SetBright 200 256", "ShowLayerNow 200"}},
      {"left", Command(13, {1, 0, 0, 10}, {"ch\\a.bmp"}), 2,
       {"LoadImage 400 0 [ch\\a.bmp]", "SetPos 400 80 10", "SetBright 400 256", "ShowLayerNow 400"}},
      {"right", Command(13, {2, 0, 0, 10}, {"ch\\a.bmp"}), 2,
       {"LoadImage 300 0 [ch\\a.bmp]", "SetPos 300 420 10", "SetBright 300 256", "ShowLayerNow 300"}},
      {"another place: only unlocked", Command(13, {5}, {"ch\\a.bmp"}), 2, {}},
      {"delete centre", Command(14, {0}), 2, {"DeleteLayer 200 0"}},
      {"delete left", Command(14, {1}), 2, {"DeleteLayer 400 0"}},
      {"delete right", Command(14, {2}), 2, {"DeleteLayer 300 0"}},
      {"delete another place", Command(14, {3}), 2, {}},
      {"delete all three", Command(21), 2, {"DeleteLayer 200 0", "DeleteLayer 400 0", "DeleteLayer 300 0"}},
  });
}

TEST(PictureCommands, SpritesByPlacementAndAppearance) {
  RunCases({
      {"with the next update, left of centre", Command(15, {2, 0, 0, 500, 0}, {"sp\\a.bmp"}), 2,
       {"LoadImage 500 0 [sp\\a.bmp]", "ShowLayerNow 500", "SetPos 500 80 400", "SetBright 500 256"}},
      {"at once with its motion, right of centre", Command(15, {3, 5, -5, 500, 1, 7, 500}, {"sp\\a.bmp"}), 2,
       {"LoadImage 500 1 [sp\\a.bmp]", "SetInMotion 500 7 30", "ShowLayer 500", "SetPos 500 425 395",
        "SetBright 500 256"}},
      {"at once while skipping", Command(15, {0, 1, 2, 500, 1, 7, 500}, {"sp\\a.bmp"}), 2,
       {"LoadImage 500 1 [sp\\a.bmp]", "SetInMotion 500 7 30", "ShowLayer 500", "ShowLayerNow 500",
        "SetPos 500 1 2", "SetBright 500 256"},
       true},
      {"no load, but an existing layer is placed", Command(15, {1, 0, 0, 500, 2}, {"sp\\a.bmp"}), 2,
       {"SetPos 500 250 400", "SetBright 500 256"}},
      {"another mode: only brightened", Command(15, {7, 1, 1, 500, 0}, {"sp\\a.bmp"}), 2,
       {"LoadImage 500 0 [sp\\a.bmp]", "ShowLayerNow 500", "SetBright 500 256"}},
      {"frame-sheet sprite", Command(16, {0, 1, 2, 501, 0, 0, 0, 8, 2, 5}, {"sp\\b.bmp"}), 2,
       {"LoadAnime 501 0 [sp\\b.bmp] 8 2 1", "ShowLayerNow 501", "SetPos 501 1 2", "SetBright 501 256"}},
      {"aura sprite", Command(88, {0, 0, 0, 700, 0, 0, 0, 12}, {"sp\\aura.bmp"}), 2,
       {"LoadAura 700 0 [sp\\aura.bmp] 12", "ShowLayerNow 700", "SetPos 700 0 0", "SetBright 700 256"}},
      {"sprite with a blend", Command(92, {0, 3, 4, 702, 2}, {"sp\\c.bmp"}), 2,
       {"LoadImage 702 0 [sp\\c.bmp]", "SetBlendMode 702 2", "ShowLayerNow 702", "SetPos 702 3 4",
        "SetBright 702 256"}},
      {"delete", Command(17, {500, 0}), 2, {"DeleteLayer 500 0"}},
      {"hide with a motion", Command(17, {500, 1, 3, 1000}), 2, {"SetOutMotion 500 3 60", "HideLayer 500"}},
      {"hide with a motion while skipping", Command(17, {500, 1, 3, 1000}), 2,
       {"SetOutMotion 500 3 60", "HideLayer 500", "HideLayerNow 500"}, true},
      {"delete another way", Command(17, {500, 2}), 2, {}},
  });
}

TEST(PictureCommands, ChangeSprite) {
  SCRIPT_COMMAND all = Command(18, {1, 10, 20, 600, 1500, 500, 7, 8, 1, 0, 64, 3, 4, 0, 1, 128, 1, 1, 1, 1, 40, 1});
  SCRIPT_COMMAND some = Command(18, {2, 0, 0, 600, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 300, 0, 0, 0, 1});
  RunCases({
      {"no switch: nothing", Command(18, {1, 10, 20, 600, 1500, 500, 7, 8, 1, 0, 64, 3, 4, 0, 1, 128}), 2, {}},
      {"every switch", all, 2,
       {"SetPos 600 310 520", "SetBright 600 256", "SetScale 600 1.5 0.5 100 8", "SetRotate 600 64 3 50",
        "SetMatrix 600 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1", "SetBright 600 128", "SetBlur 600 40"}},
      {"bright only", some, 2, {"SetBright 600 300"}},
      {"animation", Command(19, {600, 1}, {"pos_x 10 0 30"}), 2,
       {"ParseAnimationText 600 [pos_x 10 0 30]", "StartAnimation 600 1"}},
      {"animation end", Command(20, {600}), 2, {"StopAnimation 600"}},
  });
  // The tilt: a quarter turn about x takes y onto z; about y, x onto -z.
  const auto aboutX = SpriteTiltMatrix(128, 0), aboutY = SpriteTiltMatrix(0, 128);
  const float wantX[16] = {1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1};
  const float wantY[16] = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1};
  for (size_t n = 0; n < 16; ++n) {
    EXPECT_NEAR(aboutX[n], wantX[n], 1e-4) << n;
    EXPECT_NEAR(aboutY[n], wantY[n], 1e-4) << n;
  }
}

TEST(PictureCommands, Effects) {
  RunCases({
      {"noise", Command(51), 2, {"LoadNoise 10000 0 800 600"}},
      {"noise end", Command(52), 2, {"DeleteLayer 10000 0"}},
      {"noise of a picture", Command(94, {}, {"n.bmp"}), 2, {"LoadNoiseEx 10000 0 [n.bmp] 800 600"}},
      {"shake", Command(53, {5}), 2, {"StopShake 0", "StartShake 5"}},
      {"shake end", Command(54), 2, {"StopShake 1"}},
      {"slash", Command(71, {1, 2, 0, 0, 3}), 2, {"LoadZangeki 100001 0 1 2 3", "UpdateCg 1 20"}},
      {"slash end", Command(72), 2, {"DeleteLayer 100001 0"}},
      {"motion blur", Command(74, {6}), 2, {"BeginMotionBlur 6"}},
      {"motion blur end", Command(75, {30}), 2, {"EndMotionBlur 30"}},
      {"fog", Command(80), 2, {}},
      {"fog end", Command(81), 2, {"DeleteLayer 9999 0", "DeleteLayer 101 0"}},
      {"sand", Command(82, {1, 2, 3, 7}), 2, {"LoadSand 9998 0 2 1 3 1"}},
      {"sand end", Command(83), 2, {"DeleteLayer 9998 0", "DeleteLayer 102 0"}},
      {"rain", Command(84, {4, 5, 6, 0}), 2, {"LoadRain 9997 0 5 4 6 0"}},
      {"rain end", Command(85), 2, {"DeleteLayer 9997 0", "DeleteLayer 103 0"}},
      {"heavy rain", Command(86, {1, 2, 3, 4, 5, 9}), 2, {"LoadRainEx 9996 0 2 1 3 4 5 1"}},
      {"heavy rain end", Command(87), 2, {"DeleteLayer 9996 0", "DeleteLayer 104 0"}},
      {"wave", Command(98, {600, 4, 8, 12}), 2,
       {"SetWaveSpeed 600 4", "SetWavePitch 600 8", "SetWaveAmplitude 600 12", "SetWave 600 1"}},
      {"wave end", Command(99, {600}), 2, {"SetWave 600 0"}},
  });
}

TEST(PictureCommands, ScrollingTextParticleSheetAndMovieLayers) {
  RunCases({
      {"scrolling across", Command(90, {701, 5, 6, 1500, 1, 0, 0, 0, 0, 0, 64, 10, 20}, {"bg\\s.bmp"}), 2,
       {"LoadScrollX 701 0 [bg\\s.bmp] 1.5", "SetPos 701 0 6", "SetBright 701 255", "ShowLayerNow 701",
        "SetRotate 701 64 10 20", "SetBlendMode 701 1"}},
      {"scrolling down", Command(91, {701, 5, 6, -250, 0}, {"bg\\s.bmp"}), 2,
       {"LoadScrollY 701 0 [bg\\s.bmp] -0.25", "SetPos 701 5 0", "SetBright 701 255", "ShowLayerNow 701",
        "SetRotate 701 0 0 0", "SetBlendMode 701 0"}},
      {"text, centred upright", Command(93, {1, 0, 10, 703, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0, 24, 5}, {"Hi"}), 2,
       {"LoadText 703 0 [Hi] FFFF0000 FF0000FF 24 3 0 5", "ShowLayerNow 703", "SetPos 703 300 290",
        "SetBright 703 256"}},
      {"text at once, mode 1", Command(93, {0, 1, 2, 703, 1, 4, 250, 0, 0, 0, 0, 0, 0, 1, 24, 5}, {"Hi"}), 2,
       {"LoadText 703 1 [Hi] FF000000 FF000000 24 1 0 5", "SetInMotion 703 4 15", "ShowLayer 703",
        "SetPos 703 1 2", "SetBright 703 256"}},
      {"text of another mode", Command(93, {0, 0, 0, 703, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7}, {"Hi"}), 2,
       {"LoadText 703 0 [Hi] FF000000 FF000000 0 0 0 0", "ShowLayerNow 703", "SetPos 703 0 0", "SetBright 703 256"}},
      {"particles", Command(95, {800, 3, 2500, 40, 10, 20, 0, 500, 90, 30}, {"p\\0.bmp", "", "", "", "p\\4.bmp"}), 2,
       {"LoadParticle1 800 0 3 {p\\0.bmp,p\\4.bmp 2.5 0.5 90 30 40 10 20}", "SetBright 800 255", "ShowLayerNow 800"}},
      {"particles end", Command(96, {800}), 2, {"DeleteLayer 800 0"}},
      {"sheet animation", Command(97, {0, 1, 2, 900, 0, 0, 0, 0, 4, 0, 1, 1}, {"an\\a.txt"}), 2,
       {"LoadAnime2 900 0 [an\\a.txt] 4 1", "SetBlendMode 900 1", "ShowLayerNow 900", "SetPos 900 1 2",
        "SetBright 900 256"}},
      {"sheet animation while skipping: the layer goes at once",
       Command(97, {0, 1, 2, 900, 0, 0, 0, 0, 4, 0, 1, 1}, {"an\\a.txt"}), 2, {"DeleteLayer 900 1"}, true},
      {"movie", Command(100, {0, 0, 0, 950}, {"mv\\a.mpg"}), 2, {"LoadMovie 950 0 [mv\\a.mpg]", "ShowLayerNow 950"}},
      {"movie end", Command(101, {950}), 2, {"DeleteLayer 950 0"}},
  });
}

TEST(SoundCommands, MusicEffectsAndVoices) {
  RunCases({
      {"music, fading in, endless", Command(30, {3, 80, -20, 2000}, {"bgm\\01.ogg"}), 2,
       {"LoadSound 0 3 [bgm\\01.ogg]", "SetSoundVolume 0 3 80", "SetSoundPan 0 3 -20", "PlaySound 0 3 0 2000 0"}},
      {"music stop", Command(31, {3, 500}), 2, {"StopSound 0 3 500"}},
      {"all music stop", Command(32, {0, 700}), 2, {"StopSoundGroup 0 700"}},
      {"music volume", Command(33, {3, 50, 1000}), 2, {"FadeSoundVolume 0 3 50 1000"}},
      {"music pan", Command(34, {3, -100, 200}), 2, {"FadeSoundPan 0 3 -100 200"}},
      {"effect once", Command(35, {29, 100, 0, 0, 1}, {"se\\a.ogg"}), 2,
       {"LoadSound 1 29 [se\\a.ogg]", "SetSoundVolume 1 29 100", "SetSoundPan 1 29 0", "PlaySound 1 29 1 0 0"}},
      {"effect endless", Command(35, {0, 100, 0, 0, 0}, {"se\\a.ogg"}), 2,
       {"LoadSound 1 0 [se\\a.ogg]", "SetSoundVolume 1 0 100", "SetSoundPan 1 0 0", "PlaySound 1 0 0 0 0"}},
      {"effect stop", Command(36, {2, 0}), 2, {"StopSound 1 2 0"}},
      {"all effects stop", Command(37, {0, 100}), 2, {"StopSoundGroup 1 100"}},
      {"effect volume", Command(38, {2, 30, 0}), 2, {"FadeSoundVolume 1 2 30 0"}},
      {"effect pan", Command(39, {2, 30, 10}), 2, {"FadeSoundPan 1 2 30 10"}},
      {"every sound stops, the voice list too", Command(40, {0, 300}), 2,
       {"StopSoundGroup 0 300", "StopSoundGroup 1 300", "StopSoundGroup 2 300", "StopMultiVoice"}},
      {"voice in slot 1", Command(41, {0, 90, 10, 0, 1}, {"voice\\v.ogg"}), 2,
       {"StopMultiVoice", "LoadSound 2 1 [voice\\v.ogg]", "SetSoundVolume 2 1 90", "SetSoundPan 2 1 10",
        "PlaySound 2 1 1 0 0"}},
      {"voice stop", Command(42, {0, 100}), 2, {"StopMultiVoice", "StopSound 2 1 100"}},
      {"all voices stop", Command(43, {0, 100}), 2, {"StopMultiVoice", "StopSoundGroup 2 100"}},
      {"voice volume", Command(44, {1, 60, 500}), 2, {"FadeSoundVolume 2 2 60 500"}},
      {"voice pan", Command(45, {1, 30, 0}), 2, {"FadeSoundPan 2 2 30 0"}},
      {"multi music", Command(46, {1, 2}, {"x"}), 2, {}},
      {"multi effects", Command(47, {1, 2}, {"x"}), 2, {}},
      {"voice list", Command(48, {}, {"a01\nvoice\\a02\r\na03.ogg\n\nvoice\\.ogg\n  a04 trailing"}), 2,
       {"SetVoiceList [voice\\a01.ogg] [voice\\a02.ogg] [voice\\a03.ogg] [voice\\a04.ogg]", "PlayVoiceList"}},
  });
}

TEST(SoundCommands, AVoiceListHoldsTwentyNames) {
  std::string text;
  for (int n = 0; n < 25; ++n) text += "v" + std::to_string(n) + "\n";
  const std::vector<std::string> names = ParseVoiceList(text);
  ASSERT_EQ(names.size(), 20u);
  EXPECT_EQ(names.front(), "voice\\v0.ogg");
  EXPECT_EQ(names.back(), "voice\\v19.ogg");
  EXPECT_TRUE(ParseVoiceList("").empty());
}

}  // namespace

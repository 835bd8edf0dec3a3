#include "adventure/game_data.h"

#include <gtest/gtest.h>

#include <random>

#include "adventure/record_archive.h"
#include "adventure/testing/archive_bytes.h"
#include "base/testing/temp_folder.h"
#include "platform/testing/test_process.h"

using VuskGameSDK4th::Base::File::CArchive;
using namespace VuskGameSDK4th::GameLibrary;

namespace {

std::vector<uint8_t> Bytes(ISerialize& record) {
  CArchive archive(true);
  record.Serialize(archive);
  return archive.GetBuffer();
}

// A record with every field set to a value of its own, so a field written in the wrong place or skipped
// on either side shows up as a difference.
void Fill(CGameData& data, int seed) {
  data.m_Caption = "caption" + std::to_string(seed);
  data.SetLocalSenarioString(999, "senario");
  data.SetLocalSystemString(0, "system");
  data.SetLocalSenarioData(0, seed + 1);
  data.SetLocalSystemData(9999, seed + 2);
  TalkManagerData& talk = data.GetTalkManagerData();
  for (int n = 0; n < 2; ++n) {
    GraphicsData layer;
    int v = seed * 1000 + n * 100;
    layer.m_bUse = true;
    layer.m_bShow = n == 1;
    layer.m_Kind = 3;
    layer.m_Id = v + 1;
    layer.m_FileName = "bg\\" + std::to_string(v) + ".bmp";
    layer.m_AnimeFrameCount = v + 2;
    layer.m_AnimeStep = v + 3;
    layer.m_bAnimeBlend = true;
    layer.m_BlendMode = 2;
    layer.m_Color = 0xFF000000u + static_cast<uint32_t>(v);
    layer.m_Size = {800, 600};
    layer.m_Color2 = 0x12345678u;
    layer.m_TextParam0 = v + 4;
    layer.m_TextParam1 = v + 5;
    layer.m_SparePair = {v + 6, v + 7};
    layer.m_AuraParam = v + 8;
    layer.m_ZangekiParam = {v + 9, v + 10, v + 11};
    layer.m_ScrollSpeedX = 0.5f;
    layer.m_ScrollSpeedY = -1.25f;
    layer.m_ParticleType = 4;
    layer.m_ParticleInfo.m_ImageFile = {"p0", "p1", "p2", "p3", "p4"};
    layer.m_ParticleInfo.m_fSpeed = 1.5f;
    layer.m_ParticleInfo.m_fSway = 2.5f;
    layer.m_ParticleInfo.m_nDirection = v + 12;
    layer.m_ParticleInfo.m_nSpread = v + 13;
    layer.m_ParticleInfo.m_nAmount = v + 14;
    layer.m_ParticleInfo.m_fX = 3.5f;
    layer.m_ParticleInfo.m_fY = 4.5f;
    layer.m_SandParam = {v + 15, v + 16, v + 17};
    layer.m_RainParam = {v + 18, v + 19, v + 20};
    layer.m_RainExParam = {v + 21, v + 22, v + 23, v + 24, v + 25};
    layer.m_Pos = {v + 26, v + 27};
    layer.m_RotateAngle = v + 28;
    layer.m_RotateCenter = {v + 29, v + 30};
    layer.m_ScaleX = 0.25f;
    layer.m_ScaleY = 0.75f;
    layer.m_ScaleCenter = {v + 31, v + 32};
    layer.m_Bright = v + 33;
    for (int i = 0; i < 16; ++i) layer.m_Matrix[static_cast<size_t>(i)] = static_cast<float>(i) + 0.5f;
    layer.m_bBlur = true;
    layer.m_Blur = v + 34;
    layer.m_InMotionId = v + 35;
    layer.m_InMotionFrames = v + 36;
    layer.m_OutMotionId = v + 37;
    layer.m_OutMotionFrames = v + 38;
    layer.m_bWave = true;
    layer.m_WaveSpeed = v + 39;
    layer.m_WavePitch = v + 40;
    layer.m_WaveAmplitude = v + 41;
    layer.m_bAnimation = true;
    layer.m_bAnimationLoop = true;
    layer.m_AnimationText = "key text";
    layer.m_AnimationFrame = v + 42;
    layer.m_FinalPos = {v + 43, v + 44};
    layer.m_FinalBright = v + 45;
    layer.m_FinalBlur = v + 46;
    layer.m_FinalScaleX = 5.5f;
    layer.m_FinalScaleY = 6.5f;
    layer.m_FinalScaleCenter = {v + 47, v + 48};
    layer.m_FinalRotateAngle = v + 49;
    layer.m_FinalRotateCenter = {v + 50, v + 51};
    talk.m_CgImage.m_Layers.push_back(layer);
  }
  talk.m_CgImage.m_bShake = true;
  talk.m_CgImage.m_ShakeType = 5;
  talk.m_CgImage.m_bMotionBlur = true;
  talk.m_CgImage.m_MotionBlur = 90;
  MSG_INFO message;
  message.m_VoiceType = 2;
  message.m_Name = "name";
  message.m_Text = "text";
  message.m_Voice = "voice\\a.ogg";
  message.m_Volume = 70;
  message.m_Pan = -30;
  talk.m_Message.m_bWindowShown = true;
  talk.m_Message.m_Message = message;
  talk.m_Message.m_CharInterval = 1;
  talk.m_Message.m_DisappearFrames = 6;
  talk.m_Message.m_LogMax = 61;
  talk.m_Message.m_Log = {message, message};
  talk.m_Message.m_Log[1].m_Text = "older";
  talk.m_Sound.m_Sound[2][29].m_FileName = "voice\\b.ogg";
  talk.m_Sound.m_Sound[2][29].m_Position = 12.25;
  talk.m_Sound.m_Sound[0][0].m_bLoop = true;
  talk.m_Sound.m_Sound[0][0].m_Volume = 80;
  talk.m_Sound.m_Sound[1][3].m_Pan = -100;
  talk.m_Selection.m_bSelecting = true;
  talk.m_Selection.m_Count = 2;
  talk.m_Selection.m_Choice[19] = "sel\\b.bmp";
  talk.m_ScriptName = "scr\\001.txt";
  talk.m_CommandId = 0xFFFFFFF0u + static_cast<uint32_t>(seed);
  talk.m_bWaitFixed = true;
  talk.m_bWaitRightClickEnds = true;
  talk.m_WaitFrames = 31;
  talk.m_bZangekiWait = true;
  talk.m_Value[2] = 1;
  talk.m_Value[199] = seed;
  data.PushSceneRecord({1, "a.nut", "main"});
  data.PushSceneRecord({-3, "b.nut", "f"});
  data.PushSceneRecord({7, "c.nut", ""});
}

TEST(GameData, AFreshRecordHasTheDocumentedSizeAndStamp) {
  enginetest::TempFolder folder;
  CGameData data;
  EXPECT_EQ(Bytes(data).size(), 126874u);
  EXPECT_EQ(Bytes(data.GetTalkManagerData()).size(), 2865u);

  const std::string path = folder.Engine("save\\save001.sav");
  ASSERT_TRUE(data.SaveFile(path.c_str()));
  const auto plain = adventuretest::PlainBytes(path);
  ASSERT_EQ(plain.size(), 126874u);
  EXPECT_EQ(plain[0], 1) << "in use";
  // The system data follow the caption and the 11000 empty strings; element 0 is the year of saving.
  EXPECT_GE(adventuretest::U32At(plain, 1 + 4 + 11000 * 4), 2000u);

  CGameData loaded;
  ASSERT_TRUE(loaded.LoadFile(path.c_str()));
  EXPECT_TRUE(loaded.m_bExists);
  EXPECT_TRUE(loaded.GetSceneStack().empty());
  const int month = loaded.GetLocalSystemData(1), day = loaded.GetLocalSystemData(2);
  EXPECT_TRUE(month >= 1 && month <= 12);
  EXPECT_TRUE(day >= 1 && day <= 31);
  EXPECT_TRUE(loaded.GetLocalSystemData(3) >= 0 && loaded.GetLocalSystemData(3) < 24);
  EXPECT_EQ(loaded.GetLocalSystemData(6), 0);
}

TEST(GameData, LayerRecordKeepsItsOwnFieldOrder) {
  GraphicsData layer;
  layer.m_bUse = true;
  layer.m_Kind = 3;
  layer.m_Id = 0x11223344;
  layer.m_Color = 0xFF000000u;
  layer.m_Size = {800, 600};
  layer.m_Reserved[0] = 99;  // never written
  const auto bytes = Bytes(layer);
  ASSERT_EQ(bytes.size(), 411u);
  EXPECT_EQ(adventuretest::U32At(bytes, 0), 0u);
  EXPECT_EQ(bytes[40], 1);
  EXPECT_EQ(adventuretest::U32At(bytes, 42), 0x11223344u) << "id before kind";
  EXPECT_EQ(adventuretest::U32At(bytes, 46), 3u);
  EXPECT_EQ(adventuretest::U32At(bytes, 67), 0xFF000000u);
  EXPECT_EQ(adventuretest::U32At(bytes, 71), 800u);
  EXPECT_EQ(adventuretest::U32At(bytes, 75), 600u);
  EXPECT_EQ(adventuretest::U32At(bytes, 163), 0x3F800000u) << "the identity matrix starts with 1.0";
  EXPECT_EQ(adventuretest::U32At(bytes, 307), 256u) << "brightness of a new layer";

  // The later fields, with every string empty, at the offsets of the save layout.
  GraphicsData marked;
  marked.m_RainExParam = {0, 0, 0, 41, 42};
  marked.m_Pos = {43, 44};
  marked.m_bWave = true;
  marked.m_AnimationFrame = 45;
  marked.m_FinalPos = {46, 47};
  marked.m_FinalRotateCenter = {48, 49};
  marked.m_ZangekiParam = {50, 51, 52};
  const auto later = Bytes(marked);
  const std::pair<size_t, uint32_t> offsets[] = {{263, 41}, {267, 42}, {271, 43}, {275, 44}, {347, 45},
                                                 {355, 46}, {359, 47}, {391, 48}, {395, 49}, {399, 50}, {407, 52}};
  for (const auto& [offset, value] : offsets) EXPECT_EQ(adventuretest::U32At(later, offset), value) << offset;
  EXPECT_EQ(later[332], 1) << "wave flag";

  CArchive archive(true);
  archive.GetBuffer() = bytes;
  std::fill(archive.GetBuffer().begin(), archive.GetBuffer().begin() + 40, 0xEE);  // reserved: ignored
  archive.SetStoring(false);
  GraphicsData back;
  back.Serialize(archive);
  EXPECT_EQ(back.m_Id, 0x11223344);
  EXPECT_EQ(back.m_Kind, 3);
  EXPECT_EQ(back.m_Size, (IntPair{800, 600}));
  EXPECT_EQ(back.m_Reserved[0], 0);
}

TEST(GameData, EveryFieldRoundTripsThroughASaveFile) {
  enginetest::TempFolder folder;
  CGameData data;
  Fill(data, 7);
  const std::string path = folder.Engine("save001.sav");
  ASSERT_TRUE(data.SaveFile(path.c_str()));
  CGameData loaded;
  Fill(loaded, 9);  // overwritten entirely by the load
  ASSERT_TRUE(loaded.LoadFile(path.c_str()));
  EXPECT_EQ(Bytes(loaded), Bytes(data));
  ASSERT_EQ(loaded.GetSceneStack().size(), 3u);
  EXPECT_EQ(loaded.GetTopSceneRecord()->m_ScriptFile, "c.nut");
  EXPECT_EQ(loaded.GetSceneStack()[0].m_Function, "main");
  EXPECT_EQ(loaded.GetSceneStack()[1].m_Kind, -3);
  EXPECT_EQ(loaded.GetTalkManagerData().m_Message.m_Log[1].m_Text, "older");
  EXPECT_EQ(loaded.GetTalkManagerData().m_Sound.m_Sound[2][29].m_Position, 12.25);

  // Copies are deep.
  CGameData copy(loaded);
  copy.GetTalkManagerData().m_ScriptName = "other";
  EXPECT_EQ(loaded.GetTalkManagerData().m_ScriptName, "scr\\001.txt");
}

TEST(GameData, SceneStackOperations) {
  CGameData data;
  EXPECT_EQ(data.GetTopSceneRecord(), nullptr);
  data.ReplaceTopSceneRecord({1, "a", "f"});  // on an empty stack: a push
  ASSERT_EQ(data.GetSceneStack().size(), 1u);
  data.PushSceneRecord({2, "b", "g"});
  data.ReplaceTopSceneRecord({3, "c", "h"});
  ASSERT_EQ(data.GetSceneStack().size(), 2u);
  EXPECT_EQ(data.GetTopSceneRecord()->m_Kind, 3);
  data.PopSceneRecord();
  EXPECT_EQ(data.GetTopSceneRecord()->m_Kind, 1);
  data.PopSceneRecord();
  data.PopSceneRecord();
  EXPECT_EQ(data.GetTopSceneRecord(), nullptr);
}

TEST(GameData, DamagedSavesAreRefusedAndLeaveTheFileAlone) {
  enginetest::TempFolder folder;
  CGameData data;
  Fill(data, 3);
  const std::string path = folder.Engine("save001.sav");
  ASSERT_TRUE(data.SaveFile(path.c_str()));
  const auto plain = adventuretest::PlainBytes(path);
  // The layer count is the first field of the talk state, after the fixed-size stores.
  const size_t layerCount = 1 + (4 + 8) + (1000 * 4 + 7) + (10000 * 4 + 6) + 80000;
  ASSERT_EQ(adventuretest::U32At(plain, layerCount), 2u);
  // The scene count precedes the three entries (21, 18 and 17 bytes) at the end.
  const size_t sceneCount = plain.size() - 4 - 21 - 18 - 17;
  ASSERT_EQ(adventuretest::U32At(plain, sceneCount), 3u);

  struct Case {
    const char* what;
    std::vector<uint8_t> plain;
  };
  std::vector<Case> cases;
  for (size_t cut : {size_t{3}, size_t{20001}, size_t{50000}, layerCount + 100, plain.size() - 1})
    cases.push_back({"cut short", std::vector<uint8_t>(plain.begin(), plain.begin() + static_cast<long>(cut))});
  for (uint32_t huge : {0x7FFFFFFFu, 0xFFFFFFFFu, 1000u}) {
    auto bytes = plain;
    adventuretest::PutU32(bytes, layerCount, huge);
    cases.push_back({"a huge layer count", bytes});
    bytes = plain;
    adventuretest::PutU32(bytes, sceneCount, huge);
    cases.push_back({"a huge scene count", bytes});
  }
  auto longString = plain;
  adventuretest::PutU32(longString, 1, 0x7FFFFFF0u);
  cases.push_back({"a caption longer than the file", longString});

  const std::string damaged = folder.Engine("damaged.sav");
  for (const Case& c : cases) {
    ASSERT_TRUE(adventuretest::WritePacked(damaged, c.plain));
    const std::string before = folder.Read("damaged.sav");
    CGameData loaded;
    Fill(loaded, 1);
    EXPECT_FALSE(loaded.LoadFile(damaged.c_str())) << c.what;
    CGameData fresh;
    EXPECT_EQ(Bytes(loaded), Bytes(fresh)) << c.what << ": reset";
    EXPECT_EQ(folder.Read("damaged.sav"), before) << c.what;
  }
  std::mt19937 random(5);
  std::string garbage(4096, '\0');
  for (char& c : garbage) c = static_cast<char>(random());
  folder.Write("garbage.sav", garbage);
  CGameData loaded;
  EXPECT_FALSE(loaded.LoadFile(folder.Engine("garbage.sav").c_str()));
  EXPECT_FALSE(loaded.LoadFile(folder.Engine("missing.sav").c_str()));
}

// Helper process: saves records over one file without end, telling the test after each save how many it
// has completed, until it is killed.
int SaveForever(const std::string& path) {
  CGameData data;
  for (int n = 1;; ++n) {
    data.SetLocalSenarioData(1, n);
    data.SetLocalSenarioString(n % 1000, std::string(static_cast<size_t>(n % 300), 'x'));
    if (!data.SaveFile(path.c_str())) return 1;
    platform::testing::HelperSend(std::to_string(n));
  }
}
[[maybe_unused]] const bool g_saveForeverHelper =
    platform::testing::RunHelperIfRequested("save-forever", &SaveForever);

TEST(GameData, KillingTheWriterNeverCostsTheLastSave) {
  enginetest::TempFolder folder;
  const std::string path = folder.Engine("save\\save001.sav");
  std::mt19937 random(std::random_device{}());
  for (int round = 0; round < 25; ++round) {
    platform::testing::HelperProcess writer("save-forever", path);
    ASSERT_TRUE(writer.Started());
    // Let it finish a random number of saves, then kill it wherever it is in the next one.
    const int saves = 1 + static_cast<int>(random() % 4);
    std::string line;
    for (int i = 0; i < saves; ++i) ASSERT_TRUE(writer.Receive(&line));
    for (int spin = static_cast<int>(random() % 200000); spin > 0; --spin) asm volatile("");
    writer.Kill();
    CGameData loaded;
    ASSERT_TRUE(loaded.LoadFile(path.c_str())) << "round " << round;
    EXPECT_GE(loaded.GetLocalSenarioData(1), 1);
    EXPECT_TRUE(loaded.m_bExists);
  }
}

}  // namespace

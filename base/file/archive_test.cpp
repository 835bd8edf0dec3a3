#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/file/archive.h"
#include "base/testing/temp_folder.h"
#include "platform/profile.h"

using namespace VuskGameSDK4th::Base::File;

namespace {

std::vector<uint8_t> V(std::initializer_list<int> bytes) {
  std::vector<uint8_t> v;
  for (int b : bytes) v.push_back(static_cast<uint8_t>(b));
  return v;
}

// One field of every overload, in slot order, as a record would hand them over.
struct AllWidths : ISerialize {
  unsigned __int128 a = 0;
  long long b = 0;
  unsigned long long c = 0;
  long double d = 0;
  FILETIME e{0, 0};
  bool f = false;
  unsigned int g = 0;
  char h = 0;
  short i = 0;
  int j = 0;
  double k = 0;
  float l = 0;
  long m = 0;
  unsigned long n = 0;
  unsigned short o = 0;
  unsigned char p = 0;
  std::string s;
  void Serialize(IArchive& ar) override {
    ar.Serialize(a), ar.Serialize(b), ar.Serialize(c), ar.Serialize(d), ar.Serialize(e), ar.Serialize(f);
    ar.Serialize(g), ar.Serialize(h), ar.Serialize(i), ar.Serialize(j), ar.Serialize(k), ar.Serialize(l);
    ar.Serialize(m), ar.Serialize(n), ar.Serialize(o), ar.Serialize(p), ar.Serialize(s);
  }
};

TEST(Archive, StoresIntBoolAndString) {
  CArchive ar(true);
  int one = 1;
  bool yes = true;
  std::string abc = "abc";
  ar.Serialize(one);
  ar.Serialize(yes);
  ar.Serialize(abc);
  EXPECT_EQ(ar.GetBuffer(), V({1, 0, 0, 0, 1, 3, 0, 0, 0, 'a', 'b', 'c'}));
}

TEST(Archive, FixedWidthsInSlotOrder) {
  AllWidths out;
  out.a = (static_cast<unsigned __int128>(0x0102030405060708ull) << 64) | 0x090A0B0C0D0E0F10ull;
  out.b = -2;
  out.c = 0x1122334455667788ull;
  out.d = 0.5L;
  out.e = {0xAABBCCDDu, 0x11223344u};
  out.f = true;
  out.g = 0xDEADBEEFu;
  out.h = -3;
  out.i = -4;
  out.j = -5;
  out.k = 1.0;
  out.l = 2.0f;
  out.m = -6;  // 4 bytes, as the 32-bit program stored a long
  out.n = 0xFFFFFFFFul;
  out.o = 0xBEEF;
  out.p = 0x7F;
  out.s = "xy";
  CArchive ar(true);
  ar.Serialize(static_cast<ISerialize&>(out));
  EXPECT_EQ(ar.GetBuffer().size(), 16u + 8 + 8 + 8 + 8 + 1 + 4 + 1 + 2 + 4 + 8 + 4 + 4 + 4 + 2 + 1 + 4 + 2);
  // Spot checks of byte order and width.
  const auto& b = ar.GetBuffer();
  EXPECT_EQ(b[0], 0x10);
  EXPECT_EQ(b[15], 0x01);
  EXPECT_EQ(std::vector<uint8_t>(b.begin() + 16, b.begin() + 24), V({0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(std::vector<uint8_t>(b.begin() + 32, b.begin() + 40), V({0, 0, 0, 0, 0, 0, 0xE0, 0x3F}));  // 0.5
  const size_t longAt = 16 + 8 + 8 + 8 + 8 + 1 + 4 + 1 + 2 + 4 + 8 + 4;
  EXPECT_EQ(std::vector<uint8_t>(b.begin() + longAt, b.begin() + longAt + 8), V({0xFA, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));

  ar.SetStoring(false);
  AllWidths in;
  ar.Serialize(static_cast<ISerialize&>(in));
  EXPECT_TRUE(in.a == out.a);
  EXPECT_EQ(in.b, out.b);
  EXPECT_EQ(in.c, out.c);
  EXPECT_EQ(in.d, out.d);
  EXPECT_EQ(in.e.dwHighDateTime, out.e.dwHighDateTime);
  EXPECT_EQ(in.f, out.f);
  EXPECT_EQ(in.g, out.g);
  EXPECT_EQ(in.h, out.h);
  EXPECT_EQ(in.i, out.i);
  EXPECT_EQ(in.j, out.j);
  EXPECT_EQ(in.k, out.k);
  EXPECT_EQ(in.l, out.l);
  EXPECT_EQ(in.m, -6);
  EXPECT_EQ(in.n, 0xFFFFFFFFul);
  EXPECT_EQ(in.o, out.o);
  EXPECT_EQ(in.p, out.p);
  EXPECT_EQ(in.s, "xy");
  EXPECT_EQ(ar.GetPos(), ar.GetBuffer().size());
}

TEST(Archive, ShortReadsGiveZerosWithoutMoving) {
  CArchive ar(true);
  ar.SerializeBytes(V({7, 8, 9}).data(), 3);
  ar.SetStoring(false);
  int value = 42;
  ar.Serialize(value);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(ar.GetPos(), 0u);
  unsigned char next = 0;
  ar.Serialize(next);
  EXPECT_EQ(next, 7);
}

TEST(Archive, StringsFromDamagedOrOddData) {
  // An embedded zero: the string ends there, the position moves past all its bytes.
  CArchive ar(true);
  std::string withZero("ab\0cd", 5);
  ar.Serialize(withZero);
  int after = 9;
  ar.Serialize(after);
  ar.SetStoring(false);
  std::string s;
  ar.Serialize(s);
  EXPECT_EQ(s, "ab");
  ar.Serialize(after);
  EXPECT_EQ(after, 9);

  // A length far beyond what is left: empty, nothing allocated, nothing read outside.
  CArchive damaged(true);
  damaged.SerializeBytes(V({0xFF, 0xFF, 0xFF, 0xFF, 'x'}).data(), 5);
  damaged.SetStoring(false);
  s = "old";
  damaged.Serialize(s);
  EXPECT_EQ(s, "");
  EXPECT_EQ(damaged.GetPos(), 4u);

  CArchive nested(true), inner(true);
  nested.SerializeBytes(V({0xF0, 0xFF, 0xFF, 0x7F, 1, 2}).data(), 6);
  nested.SetStoring(false);
  nested.Serialize(static_cast<IArchive&>(inner));
  EXPECT_TRUE(inner.GetBuffer().empty());
}

TEST(Archive, NestedArchivesAndModes) {
  CArchive inner(true);
  int x = 0x01020304;
  inner.Serialize(x);
  CArchive outer(true);
  outer.Serialize(static_cast<IArchive&>(inner));
  EXPECT_EQ(outer.GetBuffer(), V({4, 0, 0, 0, 4, 3, 2, 1}));
  outer.SetStoring(false);
  CArchive back(false);
  outer.Serialize(static_cast<IArchive&>(back));
  EXPECT_EQ(back.GetBuffer(), V({4, 3, 2, 1}));
  EXPECT_TRUE(back.IsLoading());
  EXPECT_EQ(back.GetPos(), 0u);

  CArchive ten(true);
  ten.SerializeBytes(std::vector<uint8_t>(10, 1).data(), 10);
  ten.SetStoring(true);
  EXPECT_EQ(ten.GetPos(), 10u);
  ten.SetStoring(false);
  EXPECT_EQ(ten.GetPos(), 0u);
  unsigned char skip[7];
  ten.SerializeBytes(skip, 7);
  CArchive copy(true);
  copy.CopyFrom(ten);
  EXPECT_TRUE(copy.IsLoading());
  EXPECT_EQ(copy.GetPos(), 7u);
  EXPECT_EQ(copy.GetBuffer(), ten.GetBuffer());
}

class ArchiveFiles : public ::testing::Test {
 protected:
  void TearDown() override { platform::ClearFailures(); }
  enginetest::TempFolder m_dir;
};

TEST_F(ArchiveFiles, SaveAndLoadRoundTrip) {
  AllWidths out;
  out.j = 1234;
  out.s = "\x83\x51\x81\x5B\x83\x80";  // Shift-JIS bytes are kept as they are
  CArchive ar(true);
  ar.Serialize(static_cast<ISerialize&>(out));
  const std::string path = m_dir.Engine("save\\deep\\cfg.sav");  // missing folders are created
  ASSERT_TRUE(ar.Save(path.c_str()));
  EXPECT_FALSE(std::filesystem::exists(m_dir.Path() / "save/deep/cfg.sav.tmp"));

  CArchive in(false);
  ASSERT_TRUE(in.Load(path.c_str()));
  EXPECT_TRUE(in.IsLoading());
  AllWidths back;
  in.Serialize(static_cast<ISerialize&>(back));
  EXPECT_EQ(back.j, 1234);
  EXPECT_EQ(back.s, out.s);
}

TEST_F(ArchiveFiles, EmptyArchiveSavesAnEmptyFileThatLoadsBackEmpty) {
  CArchive ar(true);
  const std::string path = m_dir.Engine("empty.sav");
  ASSERT_TRUE(ar.Save(path.c_str()));
  EXPECT_EQ(std::filesystem::file_size(m_dir.Path() / "empty.sav"), 0u);
  CArchive in(false);
  int left = 7;
  in.Serialize(left);  // something to be cleared
  ASSERT_TRUE(in.Load(path.c_str())) << "a save reported done must load";
  EXPECT_TRUE(in.IsLoading());
  EXPECT_TRUE(in.GetBuffer().empty());
  in.Serialize(left);  // reading past the end gives an exhausted field
  EXPECT_EQ(left, 0);
}

TEST_F(ArchiveFiles, FailedSaveKeepsThePreviousFile) {
  const std::string path = m_dir.Engine("slot.sav");
  CArchive first(true);
  int v = 1;
  first.Serialize(v);
  ASSERT_TRUE(first.Save(path.c_str()));
  const std::string before = m_dir.Read("slot.sav");

  CArchive second(true);
  v = 2;
  second.Serialize(v);
  for (const char* point : {"WriteFile", "FlushFileBuffers", "MoveFileExA", "CreateFileA"}) {
    platform::InjectFailure(point, -1);
    EXPECT_FALSE(second.Save(path.c_str())) << point;
    platform::ClearFailures();
    EXPECT_EQ(m_dir.Read("slot.sav"), before) << point;
    EXPECT_FALSE(std::filesystem::exists(m_dir.Path() / "slot.sav.tmp")) << point;
  }
  ASSERT_TRUE(second.Save(path.c_str()));
  CArchive in(false);
  ASSERT_TRUE(in.Load(path.c_str()));
  in.Serialize(v);
  EXPECT_EQ(v, 2);
}

TEST_F(ArchiveFiles, DamagedFilesDoNotLoad) {
  CArchive ar(true);
  std::string text(200, 'q');
  ar.Serialize(text);
  const std::string path = m_dir.Engine("a.sav");
  ASSERT_TRUE(ar.Save(path.c_str()));
  std::string good = m_dir.Read("a.sav");
  for (std::string bad : {good.substr(0, good.size() - 1), good.substr(0, 3), std::string("garbage!garbage!")}) {
    m_dir.Write("a.sav", bad);
    CArchive in(false);
    EXPECT_FALSE(in.Load(path.c_str()));
    EXPECT_TRUE(in.GetBuffer().empty());
    EXPECT_TRUE(in.IsLoading());
  }
  CArchive in(false);
  EXPECT_FALSE(in.Load(m_dir.Engine("missing.sav").c_str()));
}

}  // namespace

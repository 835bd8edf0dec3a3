#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/auxiliary/little_endian.h"
#include "base/auxiliary/path_functions.h"
#include "base/file/file.h"
#include "base/file/file_impl.h"
#include "base/file/pack_format.h"
#include "base/testing/log_capture.h"
#include "base/testing/temp_folder.h"
#include "platform/profile.h"
#include "platform/testing/fifo_file.h"
#include "tools/pack_writer.h"

using namespace VuskGameSDK4th::Base::File;

namespace {

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// A game folder with the data root set to it; packs are made with the project's pack writer.
class FileLookup : public ::testing::Test {
 protected:
  void SetUp() override { SetDataRoot(m_game.Engine()); }
  void TearDown() override {
    SetDataRoot("");
    platform::ClearFailures();
  }

  void DirectoryPack(const std::string& relative, const std::vector<packwriter::PackInput>& entries) {
    std::string error;
    std::filesystem::create_directories((m_game.Path() / relative).parent_path());
    ASSERT_TRUE(packwriter::WriteDirectoryPack(entries, (m_game.Path() / relative).string(), &error)) << error;
  }
  // Loads through CFile and returns the whole content, or "<none>".
  std::string Load(const std::string& relative) {
    CFile file;
    if (file.Load(m_game.Engine(relative).c_str()) != 1) return "<none>";
    std::string out(file.GetSize(), '\0');
    EXPECT_EQ(file.Read(out.data(), 1, static_cast<uint32_t>(out.size())), out.size());
    return out;
  }

  enginetest::TempFolder m_game;
};

// Names come from data: whatever they say, only regular files of the game folder open (and the thumbnails
// of the engine's own save folder). A FIFO under a data name is refused at once, never waited on.
TEST_F(FileLookup, OnlyRegularFilesOfTheGameFolderOpen) {
  enginetest::TempFolder outside(enginetest::TempFolder::kOutsideTheGame);
  outside.Write("secret.txt", "secret");
  outside.Write("save/save001.bmp", "thumbnail");
  m_game.Write("bg/a.bmp", "inside");
  std::filesystem::create_directories(m_game.Path() / "bg" / "folder.bmp");
  ASSERT_TRUE(platform::testing::MakeFifo((m_game.Path() / "bg" / "fifo.bmp").string()));
  const std::string out = outside.Path().filename().string();
  const struct {
    std::string name;
    std::string content;
  } cases[] = {
      {m_game.Engine("bg\\a.bmp"), "inside"},
      {m_game.Engine("bg\\..\\bg\\.\\a.bmp"), "inside"},
      {m_game.Engine("bg\\..\\..\\" + out + "\\secret.txt"), "<none>"},
      {m_game.Engine("..\\" + out + "\\secret.txt"), "<none>"},
      {outside.Engine("secret.txt"), "<none>"},
      {m_game.Engine("bg\\folder.bmp"), "<none>"},
      {m_game.Engine("bg\\fifo.bmp"), "<none>"},
  };
  for (const auto& c : cases) {
    CFile file;
    std::string content = "<none>";
    if (file.Load(c.name.c_str()) == 1) {
      content.assign(file.GetSize(), '\0');
      file.Read(content.data(), 1, static_cast<uint32_t>(content.size()));
    }
    EXPECT_EQ(content, c.content) << c.name;
  }
  // The save folder is the engine's own: its thumbnails open, nothing else of the data folder does.
  const char* previous = std::getenv("XDG_DATA_HOME");
  const std::string saved = previous ? previous : "";
  setenv("XDG_DATA_HOME", outside.Path().parent_path().c_str(), 1);
  VuskGameSDK4th::Base::Auxiliary::SetUserDataDirectorySource([out] { return out; });
  CFile thumbnail, other;
  EXPECT_EQ(thumbnail.Load(outside.Engine("save\\save001.bmp").c_str()), 1);
  EXPECT_EQ(other.Load(outside.Engine("secret.txt").c_str()), 0);
  VuskGameSDK4th::Base::Auxiliary::SetUserDataDirectorySource({});
  if (previous) setenv("XDG_DATA_HOME", saved.c_str(), 1); else unsetenv("XDG_DATA_HOME");
}

// A game folder unpacked from an archive may carry symbolic links: where a name leads on the disk must be
// inside the game folder too. Links inside it read, and so does a game folder reached through a link.
TEST_F(FileLookup, LinksReadOnlyWhatLiesInsideTheGameFolder) {
  namespace fs = std::filesystem;
  enginetest::TempFolder outside(enginetest::TempFolder::kOutsideTheGame);
  outside.Write("picture.bmp", "outside");
  outside.Write("folder/secret.txt", "secret");
  std::string error;
  ASSERT_TRUE(packwriter::WriteDirectoryPack({{"a.txt", Bytes("packed outside")}},
                                             (outside.Path() / "snd.pak").string(), &error)) << error;
  m_game.Write("bg/a.bmp", "inside");
  fs::create_directories(m_game.Path() / "obj");
  fs::create_symlink(outside.Path() / "picture.bmp", m_game.Path() / "obj" / "link.bmp");
  fs::create_symlink("../bg/a.bmp", m_game.Path() / "obj" / "inner.bmp");
  fs::create_symlink(m_game.Path() / "bg", m_game.Path() / "bg2");
  fs::create_symlink(outside.Path() / "folder", m_game.Path() / "ext");
  fs::create_symlink(outside.Path() / "snd.pak", m_game.Path() / "snd.pak");
  const fs::path reached = m_game.Path().string() + "_link";
  fs::create_symlink(m_game.Path(), reached);
  std::string reachedEngine = reached.string();
  for (char& c : reachedEngine)
    if (c == '/') c = '\\';
  const struct {
    std::string root;  // the game folder as the program was given it
    std::string name;
    std::string content;
    size_t lines;  // refusals are said
  } cases[] = {
      {m_game.Engine(), "obj\\link.bmp", "<none>", 1},
      {m_game.Engine(), "obj\\inner.bmp", "inside", 0},
      {m_game.Engine(), "bg2\\a.bmp", "inside", 0},
      {m_game.Engine(), "ext\\secret.txt", "<none>", 1},
      {m_game.Engine(), "snd\\a.txt", "<none>", 1},
      {reachedEngine, "bg\\a.bmp", "inside", 0},
      {reachedEngine, "obj\\inner.bmp", "inside", 0},
      {reachedEngine, "obj\\link.bmp", "<none>", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.root + " " + c.name);
    SetDataRoot(c.root);
    enginetest::LogCapture log;
    CFile file;
    std::string content = "<none>";
    if (file.Load((c.root + "\\" + c.name).c_str()) == 1) {
      content.assign(file.GetSize(), '\0');
      file.Read(content.data(), 1, static_cast<uint32_t>(content.size()));
    }
    EXPECT_EQ(content, c.content);
    EXPECT_EQ(log.Lines().size(), c.lines);
  }
  fs::remove(reached);
}

// A pack reached through a link that leads out of the game folder is refused at every lookup under its
// folder, but said once a pack, by the pack's reader, as its other faults are; a loose file's refusal is said
// each time. The lines name the files as the system writes their paths.
TEST_F(FileLookup, ARefusedLinkIsToldOnceAPackWithItsPathAsTheSystemWritesIt) {
  namespace fs = std::filesystem;
  enginetest::TempFolder outside(enginetest::TempFolder::kOutsideTheGame);
  std::string error;
  ASSERT_TRUE(packwriter::WriteDirectoryPack({{"a.txt", Bytes("packed outside")}},
                                             (outside.Path() / "snd.pak").string(), &error)) << error;
  const std::string single = packwriter::SingleFilePackFileName("one.ogg");
  ASSERT_TRUE(packwriter::WriteSingleFilePack("one.ogg", Bytes("single outside"), (outside.Path() / single).string(),
                                              &error)) << error;
  outside.Write("picture.bmp", "outside");
  fs::create_directories(m_game.Path() / "se");
  fs::create_symlink(outside.Path() / "snd.pak", m_game.Path() / "snd.pak");
  fs::create_symlink(outside.Path() / single, m_game.Path() / "se" / single);
  fs::create_symlink(outside.Path() / "picture.bmp", m_game.Path() / "link.bmp");
  const struct {
    const char* name;
    std::string line;  // what the log says of it ("" for nothing)
  } lookups[] = {
      {"snd\\a.txt", "CZipArchiveFile::_Load() パック " + (m_game.Path() / "snd.pak").string() +
                          " はリンクの先がゲームのフォルダの外にあるため使いません"},
      {"snd\\a.txt", ""},
      {"snd\\b.txt", ""},
      {"se\\one.ogg", "CZipSingleFile::_Load() パック " + (m_game.Path() / "se" / single).string() +
                           " はリンクの先がゲームのフォルダの外にあるため使いません"},
      {"se\\one.ogg", ""},
      {"link.bmp", "CFileImpl::Load() リンクの先がゲームのフォルダの外にあるため読みません[" +
                       (m_game.Path() / "link.bmp").string() + "]"},
      {"link.bmp", "CFileImpl::Load() リンクの先がゲームのフォルダの外にあるため読みません[" +
                       (m_game.Path() / "link.bmp").string() + "]"},
  };
  for (const auto& l : lookups) {
    SCOPED_TRACE(l.name);
    enginetest::LogCapture log;
    EXPECT_EQ(Load(l.name), "<none>");
    EXPECT_EQ(log.Lines(), l.line.empty() ? std::vector<std::string>{} : std::vector<std::string>{l.line});
  }
}

// Where neither the open file nor its name tells the system where a file lies, it is not known to be inside
// the game folder: it is refused, and the line says why.
TEST_F(FileLookup, AFileTheSystemCannotPlaceIsRefused) {
  m_game.Write("bg/a.bmp", "inside");
  m_game.Write("bg/b.bmp", "inside too");
  ASSERT_EQ(Load("bg\\b.bmp"), "inside too");  // the game folder's own resolved name is known from here on
  enginetest::LogCapture log;
  platform::InjectFailure("ResolvedNameOfHandle");
  platform::InjectFailure("ResolvedLinuxPath");
  EXPECT_EQ(Load("bg\\a.bmp"), "<none>");
  EXPECT_EQ(log.Lines(), std::vector<std::string>{"CFileImpl::Load() ファイルの場所が分からないため読みません[" +
                                                  (m_game.Path() / "bg" / "a.bmp").string() + "]"});
  platform::ClearFailures();
  EXPECT_EQ(Load("bg\\a.bmp"), "inside");
}

TEST_F(FileLookup, LooseFileBeatsThePack) {
  m_game.Write("se/click.ogg", "loose");
  DirectoryPack("se.pak", {{"click.ogg", Bytes("packed")}, {"other.ogg", Bytes("other")}});
  EXPECT_EQ(Load("se\\click.ogg"), "loose");
  EXPECT_EQ(Load("se\\other.ogg"), "other");  // the folder exists too: the pack is still searched
}

TEST_F(FileLookup, NamesMatchIgnoringCaseAndSeparators) {
  m_game.Write("se/click.ogg", "loose");
  DirectoryPack("voice.pak", {{"SE/Click.OGG", Bytes("from pack")}});
  EXPECT_EQ(Load("SE\\Click.OGG"), "loose");
  EXPECT_EQ(Load("voice\\se\\\\click.ogg"), "from pack");
  EXPECT_EQ(Load("VOICE/SE/CLICK.ogg"), "from pack");
}

TEST_F(FileLookup, NearestPackDecidesAlone) {
  DirectoryPack("a.pak", {{"b\\x.txt", Bytes("high")}, {"b\\y.txt", Bytes("y")}});
  DirectoryPack("a/b.pak", {{"z.txt", Bytes("z")}});
  EXPECT_EQ(Load("a\\b\\z.txt"), "z");
  EXPECT_EQ(Load("a\\b\\x.txt"), "<none>");  // a\b.pak is nearer and lacks it; a.pak is not asked
}

TEST_F(FileLookup, ShiftJisNames) {
  // "表" (0x95 0x5C) ends in a backslash byte; "ア" (0x83 0x41) ends in an upper-case letter byte.
  m_game.Write("\xE8\xA1\xA8/a.txt", "loose sjis");
  DirectoryPack("data.pak", {{"\x83\x41\\\x95\x5C.txt", Bytes("packed sjis")}});
  EXPECT_EQ(Load("\x95\x5C\\A.TXT"), "loose sjis");
  EXPECT_EQ(Load("data\\\x83\x41\\\x95\x5C.TXT"), "packed sjis");
  EXPECT_EQ(Load("data\\\x83\x61\\\x95\x5C.txt"), "<none>");  // 0x83 0x61 is another character
}

TEST_F(FileLookup, SingleFilePackNameFollowsTheExtensionsBytes) {
  std::filesystem::create_directories(m_game.Path() / "bgm");
  std::string error;
  EXPECT_EQ(packwriter::SingleFilePackFileName("01.ogg"), "01111103103.pak");
  EXPECT_EQ(packwriter::SingleFilePackFileName("01.OGG"), "01797171.pak");
  ASSERT_TRUE(packwriter::WriteSingleFilePack("01.ogg", Bytes("music"),
                                              (m_game.Path() / "bgm/01111103103.pak").string(), &error));
  EXPECT_EQ(Load("bgm\\01.ogg"), "music");
  EXPECT_EQ(Load("BGM\\01.ogg"), "music");
  EXPECT_EQ(Load("bgm\\01.OGG"), "<none>");  // looks for 01797171.pak
}

TEST_F(FileLookup, SingleFilePackBeforeDirectoryPack) {
  std::filesystem::create_directories(m_game.Path() / "bgm");
  std::string error;
  ASSERT_TRUE(packwriter::WriteSingleFilePack("01.ogg", Bytes("single"),
                                              (m_game.Path() / "bgm/01111103103.pak").string(), &error));
  DirectoryPack("bgm.pak", {{"01.ogg", Bytes("directory")}});
  EXPECT_EQ(Load("bgm\\01.ogg"), "single");
}

TEST_F(FileLookup, NothingFoundAndNothingLogged) {
  enginetest::LogCapture log;
  m_game.Write("cfg/init.ini", "x");
  EXPECT_EQ(Load("cfg\\missing.ini"), "<none>");
  EXPECT_EQ(Load("nowhere\\missing.ini"), "<none>");
  EXPECT_EQ(Load(""), "<none>");
  CFile file;
  EXPECT_EQ(file.Load(""), 0);
  EXPECT_EQ(file.Load("C:\\game\\cfg\\init.ini"), 0);  // no drive letters here
  EXPECT_TRUE(log.Lines().empty());
}

TEST_F(FileLookup, PacksAtOrAboveTheDataRootAreNotUsed) {
  m_game.Write("inner/placeholder", "");
  DirectoryPack("inner.pak", {{"x.nut", Bytes("inside")}});
  std::string error;
  // A pack standing for the game folder itself sits outside it and must not supply data.
  auto outside = m_game.Path().string() + ".pak";
  ASSERT_TRUE(packwriter::WriteDirectoryPack({{"script.nut", Bytes("injected")}}, outside, &error)) << error;
  EXPECT_EQ(Load("script.nut"), "<none>");
  EXPECT_EQ(Load("inner\\x.nut"), "inside");
  std::filesystem::remove(outside);
}

// Without a data root set, the game folder is the current directory, whichever it is at the time of the
// lookup: after a change of directory, relative names, the packs that may serve them and the folder that bounds
// them all follow the new one.
TEST_F(FileLookup, WithoutADataRootTheCurrentDirectoryIsTheGameFolderAsItChanges) {
  SetDataRoot("");
  enginetest::TempFolder first(enginetest::TempFolder::kOutsideTheGame);
  enginetest::TempFolder second(enginetest::TempFolder::kOutsideTheGame);
  first.Write("cfg/x.ini", "first");
  second.Write("cfg/x.ini", "second");
  second.Write("inner/placeholder", "");
  std::string error;
  ASSERT_TRUE(packwriter::WriteDirectoryPack({{"y.nut", Bytes("packed")}}, (second.Path() / "inner.pak").string(),
                                             &error))
      << error;
  const std::filesystem::path start = std::filesystem::current_path();
  auto read = [](const std::string& name) {
    CFile file;
    if (file.Load(name.c_str()) != 1) return std::string("<none>");
    std::string out(file.GetSize(), '\0');
    file.Read(out.data(), 1, static_cast<uint32_t>(out.size()));
    return out;
  };
  const std::string firstName = first.Path().filename().string();
  const std::string secondName = second.Path().filename().string();
  std::filesystem::current_path(first.Path());
  EXPECT_EQ(read("cfg\\x.ini"), "first");
  EXPECT_EQ(read("inner\\y.nut"), "<none>");
  EXPECT_EQ(read("..\\" + secondName + "\\cfg\\x.ini"), "<none>") << "outside the game folder";
  std::filesystem::current_path(second.Path());
  EXPECT_EQ(read("cfg\\x.ini"), "second");
  EXPECT_EQ(read("inner\\y.nut"), "packed");
  EXPECT_EQ(read("..\\" + firstName + "\\cfg\\x.ini"), "<none>") << "outside the game folder";
  std::filesystem::current_path(start);
}

TEST_F(FileLookup, ReadAndSeekOnLooseFilesAndPackEntries) {
  m_game.Write("loose/data.bin", "0123456789abc");
  DirectoryPack("packed.pak", {{"data.bin", Bytes("0123456789abc")}});
  for (const char* path : {"loose\\data.bin", "packed\\data.bin"}) {
    CFile file;
    ASSERT_EQ(file.Load(m_game.Engine(path).c_str()), 1) << path;
    EXPECT_EQ(file.GetSize(), 13u);
    EXPECT_TRUE(file.Seek(4, 0));
    char buf[40] = {};
    // 10 elements of 4 bytes with 9 bytes left: 2 whole elements, all 9 bytes copied, position at the end.
    EXPECT_EQ(file.Read(buf, 4, 10), 2u) << path;
    EXPECT_STREQ(buf, "456789abc");
    EXPECT_EQ(file.Tell(), 13u);
    EXPECT_FALSE(file.Seek(0, 3));
    EXPECT_FALSE(file.Seek(-1, 0));  // before the start
    EXPECT_EQ(file.Tell(), 13u);
    EXPECT_TRUE(file.Seek(-3, 2));
    EXPECT_EQ(file.Read(buf, 1, 3), 3u);
    EXPECT_EQ(std::string(buf, 3), "abc");
    EXPECT_EQ(file.Read(buf, 0, 3), 0u);
    EXPECT_EQ(file.Read(buf, 0x10000, 0x10001), 0u);  // the byte count overflows 32 bits: nothing is read
    file.Rewind();
    EXPECT_EQ(file.Tell(), 0u);
  }
}

// A pack entry is held whole in memory, and its bytes are offered in place until the file closes; a loose
// file offers none.
TEST_F(FileLookup, APackEntryOffersItsBytesInMemoryALooseFileDoesNot) {
  m_game.Write("loose/data.bin", "0123456789abc");
  DirectoryPack("packed.pak", {{"data.bin", Bytes("0123456789abc")}});
  CFile loose;
  ASSERT_EQ(loose.Load(m_game.Engine("loose\\data.bin").c_str()), 1);
  EXPECT_EQ(loose.GetMemory(), nullptr);
  CFile packed;
  ASSERT_EQ(packed.Load(m_game.Engine("packed\\data.bin").c_str()), 1);
  ASSERT_NE(packed.GetMemory(), nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(packed.GetMemory()), packed.GetSize()), "0123456789abc");
  packed.Close();
  EXPECT_EQ(packed.GetMemory(), nullptr);
}

TEST_F(FileLookup, PackEntriesAreReadOnly) {
  DirectoryPack("packed.pak", {{"data.bin", Bytes("x")}});
  CFile file;
  ASSERT_EQ(file.Load(m_game.Engine("packed\\data.bin").c_str()), 1);
  enginetest::LogCapture log;
  EXPECT_EQ(file.Write("y", 1, 1), 0u);
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_EQ(log.Lines()[0].rfind("CCompressFileBase::Write() ", 0), 0u);
}

TEST_F(FileLookup, DamagedPacksFailWithOneLine) {
  std::vector<packwriter::PackInput> entries = {{"a.txt", Bytes("first")}, {"b.txt", Bytes("second entry")}};
  DirectoryPack("good.pak", entries);
  const std::string good = m_game.Read("good.pak");
  const uint32_t directorySize = VuskGameSDK4th::Base::Auxiliary::ReadLE32(reinterpret_cast<const uint8_t*>(good.data()) + 10);
  // Offsets of the second entry's fields: header, first entry (4 + 6 + 8), its length and name (4 + 6).
  const size_t second = kPackHeaderSize + 18, secondOffset = second + 10, secondSize = secondOffset + 4;
  const uint32_t key = PackEntryKey("b.txt");
  auto patched = [&](size_t at, uint32_t value) {
    std::string s = good;
    VuskGameSDK4th::Base::Auxiliary::WriteLE32(reinterpret_cast<uint8_t*>(s.data()) + at, value);
    return s;
  };
  struct Case {
    const char* what;
    std::string bytes;
    bool logs;
  } cases[] = {
      {"entry name runs past the directory", patched(second, 5000), true},
      {"no terminating zero length (asked for a name it lacks)", patched(kPackHeaderSize + directorySize - 4, 7),
       true},
      {"size that wraps a 32-bit allocation", patched(secondSize, 0xFFFFFFF8u ^ key), true},
      {"data past the end of the pack", patched(secondOffset, 0x7FFFFF00u ^ key), true},
      {"directory larger than the file", patched(10, 0x7FFFFFFF), true},
      {"damaged compressed data", [&] {
         std::string s = good;
         s[s.size() - 10] ^= 0x55;
         return s;
       }(), true},
      {"wrong magic", "VUSKPACK4X" + good.substr(10), false},
      {"truncated header", good.substr(0, 12), false},
  };
  for (const auto& c : cases) {
    m_game.Write("bad.pak", c.bytes);
    enginetest::LogCapture log;
    const bool lacking = std::strstr(c.what, "lacks") != nullptr;
    EXPECT_EQ(Load(lacking ? "bad\\c.txt" : "bad\\b.txt"), "<none>") << c.what;
    EXPECT_EQ(log.Lines().size(), c.logs ? 1u : 0u) << c.what;
    if (c.logs && !log.Lines().empty()) {
      EXPECT_EQ(log.Lines()[0].rfind("CZipArchiveFile::_Load() ", 0), 0u) << c.what;
    }
  }
}

TEST_F(FileLookup, CreateWritesLooseFilesOnly) {
  CFile file;
  ASSERT_TRUE(file.Create(m_game.Engine("out.txt").c_str(), true));
  EXPECT_EQ(file.Write("abc", 1, 3), 3u);
  file.Close();
  ASSERT_TRUE(file.Create(m_game.Engine("OUT.TXT").c_str(), false));  // appends to the same file
  EXPECT_EQ(file.Write("de", 2, 1), 1u);
  file.Close();
  EXPECT_EQ(m_game.Read("out.txt"), "abcde");

  enginetest::LogCapture log;
  EXPECT_FALSE(file.Create(m_game.Engine("no\\such\\folder\\x.txt").c_str(), true));
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_EQ(log.Lines()[0].rfind("error", 0), 0u);
  EXPECT_FALSE(file.IsOpen());
}

TEST_F(FileLookup, LooseReadsAreRetried) {
  m_game.Write("data.bin", "0123456789");
  CFile file;
  ASSERT_EQ(file.Load(m_game.Engine("data.bin").c_str()), 1);
  char buf[4] = {};
  platform::InjectFailure("ReadFile", 9);  // nine failed attempts, the tenth succeeds
  EXPECT_EQ(file.Read(buf, 4, 1), 1u);
  EXPECT_EQ(std::string(buf, 4), "0123");
  platform::InjectFailure("ReadFile", 10);  // all ten fail: nothing read, position kept
  EXPECT_EQ(file.Read(buf, 4, 1), 0u);
  EXPECT_EQ(file.Tell(), 4u);
  platform::ClearFailures();
  EXPECT_EQ(file.Read(buf, 4, 1), 1u);
  EXPECT_EQ(std::string(buf, 4), "4567");
}

}  // namespace

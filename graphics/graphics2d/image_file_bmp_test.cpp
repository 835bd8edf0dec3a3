#include "graphics/graphics2d/image_file_bmp.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "base/file/file_impl.h"
#include "base/testing/log_capture.h"
#include "base/testing/temp_folder.h"
#include "graphics/graphics2d/image_file.h"
#include "graphics/graphics2d/testing/bmp_builder.h"
#include "tools/pack_writer.h"

namespace g2d = VuskGameSDK4th::Base::Graphics::Graphics2D;
using enginetest::BmpPicture;
using enginetest::BuildBmp;

namespace {

// The held pixel (x, y counted from the top) as 0xRRGGBB.
uint32_t HeldPixel(const g2d::IImageFile& f, int x, int y) {
  const int32_t bpp = f.GetBitCount() / 8;
  const uint8_t* p = f.GetBits() + static_cast<int64_t>(f.GetSize().cy - 1 - y) * f.GetPitch() + x * bpp;
  return static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
}

BmpPicture TwoByTwo(uint16_t bits) {
  BmpPicture b;
  b.width = 2;
  b.height = 2;
  b.bitCount = bits;
  if (bits == 8) {
    b.palette = {0x000000, 0x112233, 0x445566, 0x778899, 0xAABBCC};
    b.pixels = {1, 2, 3, 4};
  } else {
    b.pixels = {0x112233, 0x445566, 0x778899, 0xAABBCC};
  }
  return b;
}

class PictureFile : public ::testing::Test {
 protected:
  std::string Put(const std::string& name, const std::string& bytes) {
    dir.Write(name, bytes);
    return dir.Engine(name);
  }
  enginetest::TempFolder dir;
};

TEST_F(PictureFile, ReadsEachBitCountTopRowFirstAsHeld) {
  for (uint16_t bits : {8, 24, 32}) {
    SCOPED_TRACE(bits);
    g2d::CImageFile f;
    ASSERT_TRUE(f.Open(Put("p.bmp", BuildBmp(TwoByTwo(bits))).c_str()));
    EXPECT_EQ(f.GetBitCount(), bits == 8 ? 24 : bits);
    EXPECT_EQ(HeldPixel(f, 0, 0), 0x112233u);
    EXPECT_EQ(HeldPixel(f, 1, 0), 0x445566u);
    EXPECT_EQ(HeldPixel(f, 0, 1), 0x778899u);
    EXPECT_EQ(HeldPixel(f, 1, 1), 0xAABBCCu);
    EXPECT_EQ(f.GetAlphaBits(), nullptr);
    EXPECT_EQ(f.GetAlphaPitch(), 0);
  }
}

TEST_F(PictureFile, PitchOfEachBitCount) {
  struct Case {
    uint16_t bits;
    int32_t width;
    int32_t pitch;
  } cases[] = {{8, 5, 16}, {24, 5, 16}, {24, 4, 12}, {32, 5, 20}};
  for (const Case& c : cases) {
    BmpPicture b;
    b.width = c.width;
    b.height = 3;
    b.bitCount = c.bits;
    g2d::CImageFile f;
    ASSERT_TRUE(f.Open(Put("p.bmp", BuildBmp(b)).c_str()));
    EXPECT_EQ(f.GetPitch(), c.pitch) << c.bits << " bits, width " << c.width;
  }
}

TEST_F(PictureFile, ExtensionDecidesTheReader) {
  const std::string bytes = BuildBmp(TwoByTwo(24));
  g2d::CImageFile f;
  EXPECT_TRUE(f.Open(Put("Title.BMP", bytes).c_str()));
  EXPECT_EQ(f.GetFileName(), dir.Engine("Title.BMP"));
  EXPECT_FALSE(f.Open(Put("title.png", bytes).c_str()));
  EXPECT_FALSE(f.Open(Put("title", bytes).c_str()));
  EXPECT_FALSE(f.IsValid());
  EXPECT_EQ(f.GetBits(), nullptr);
  EXPECT_EQ(f.GetFileName(), "");
}

TEST_F(PictureFile, AlphaPlaneIsTopDownAndFoundThroughForwardSlashes) {
  Put("bg/a.bmp", BuildBmp(TwoByTwo(24)));
  Put("bg/a.alp", std::string("\xFF\x80\x00\x10", 4));
  std::string name = dir.Engine("bg/a.bmp");
  for (char& c : name)
    if (c == '\\') c = '/';
  g2d::CImageFile f;
  ASSERT_TRUE(f.Open(name.c_str()));
  ASSERT_NE(f.GetAlphaBits(), nullptr);
  EXPECT_EQ(f.GetAlphaPitch(), 2);
  EXPECT_EQ(f.GetAlphaBits()[0], 0xFF);  // top-left
  EXPECT_EQ(f.GetAlphaBits()[2], 0x00);  // bottom-left
}

TEST_F(PictureFile, ShortAlphaPlaneIsLeftOutWithOneLine) {
  Put("a.alp", std::string(3, '\xFF'));
  const std::string name = Put("a.bmp", BuildBmp(TwoByTwo(24)));
  enginetest::LogCapture log;
  g2d::CImageFile f;
  ASSERT_TRUE(f.Open(name.c_str()));
  EXPECT_EQ(f.GetAlphaBits(), nullptr);
  EXPECT_EQ(log.Lines().size(), 1u);
}

// Row and plane buffers of closed pictures are used again by the thread's next pictures: a picture still
// open keeps its own, and one given a larger buffer than it needs holds exactly its own pixels.
TEST_F(PictureFile, PicturesOpenAtOnceOrOneAfterAnotherKeepTheirOwnPixels) {
  const auto make = [](int width, int height, uint16_t bits, uint32_t seed) {
    BmpPicture b;
    b.width = width;
    b.height = height;
    b.bitCount = bits;
    if (bits == 8) b.palette = {0x102030, 0x405060, 0x708090, 0xA0B0C0};
    for (int i = 0; i < width * height; ++i)
      b.pixels.push_back(bits == 8 ? (seed + i) % 4 : (seed * 0x10101u + i * 0x3D1u) & 0xFFFFFF);
    return b;
  };
  const auto same = [](const g2d::IImageFile& f, const BmpPicture& b, const std::string& plane) {
    for (int y = 0; y < b.height; ++y) {
      for (int x = 0; x < b.width; ++x) {
        const uint32_t index = b.pixels[static_cast<size_t>(y * b.width + x)];
        const uint32_t want = b.bitCount == 8 ? b.palette[index] : index;
        if (HeldPixel(f, x, y) != want) return false;
        if (!plane.empty() && f.GetAlphaBits()[y * b.width + x] != static_cast<uint8_t>(plane[y * b.width + x]))
          return false;
      }
    }
    return plane.empty() == (f.GetAlphaBits() == nullptr);
  };
  const BmpPicture big = make(300, 200, 24, 1), small = make(7, 5, 24, 2), paletted = make(64, 48, 8, 3);
  const BmpPicture wide = make(400, 100, 32, 4);
  const std::string bigPlane(300 * 200, '\x5A'), smallPlane(7 * 5, '\xC3');
  const std::string bigName = Put("big.bmp", BuildBmp(big)), smallName = Put("small.bmp", BuildBmp(small));
  Put("big.alp", bigPlane);
  Put("small.alp", smallPlane);
  const std::string palettedName = Put("paletted.bmp", BuildBmp(paletted)), wideName = Put("wide.bmp", BuildBmp(wide));
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    auto first = std::make_unique<g2d::CImageFile>();
    ASSERT_TRUE(first->Open(bigName.c_str()));
    g2d::CImageFile second;
    ASSERT_TRUE(second.Open(palettedName.c_str()));
    EXPECT_TRUE(same(*first, big, bigPlane));
    first.reset();  // its buffers go to the next pictures
    g2d::CImageFile third, fourth;
    ASSERT_TRUE(third.Open(smallName.c_str()));
    ASSERT_TRUE(fourth.Open(wideName.c_str()));
    EXPECT_TRUE(same(second, paletted, ""));
    EXPECT_TRUE(same(third, small, smallPlane));
    EXPECT_TRUE(same(fourth, wide, ""));
    EXPECT_NE(third.GetBits(), fourth.GetBits());
  }
}

TEST(PictureFileName, AlphaNameFollowsThePicture) {
  EXPECT_EQ(g2d::CImageFileBMP::MakeAlphaFileName("bg/a.bmp"), "bg\\a.alp");
  EXPECT_EQ(g2d::CImageFileBMP::MakeAlphaFileName("bg\\\\sub\\b.x.bmp"), "bg\\sub\\b.x.alp");
  EXPECT_EQ(g2d::CImageFileBMP::MakeAlphaFileName("c.bmp"), "c.alp");
}

// Every damaged file is refused with exactly one log line and leaves the reader empty.
TEST_F(PictureFile, DamagedFilesAreRefusedWithOneLine) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  // A good 2 x 2 file with one header field overwritten.
  auto patched = [](uint16_t bits, size_t offset, uint32_t value, int bytes) {
    std::string s = BuildBmp(TwoByTwo(bits));
    enginetest::PutLE(s, offset, value, bytes);
    return s;
  };
  const std::string good = BuildBmp(TwoByTwo(24));
  const Case cases[] = {
      {"empty", ""},
      {"header cut", good.substr(0, 30)},
      {"pixels cut", good.substr(0, good.size() - 1)},
      {"wrong type", patched(24, 0, 0x4D43, 2)},
      {"16 bits", patched(24, 28, 16, 2)},
      {"zero width", patched(24, 18, 0, 4)},
      {"negative width", patched(24, 18, static_cast<uint32_t>(-2), 4)},
      {"negative height", patched(24, 22, static_cast<uint32_t>(-2), 4)},
      {"zero height", patched(24, 22, 0, 4)},
      {"huge width", patched(24, 18, 0x40000000, 4)},
      {"huge height", patched(24, 22, 0x7FFFFFFF, 4)},
      {"large but cut", patched(32, 22, 16000, 4)},
      {"run-length", patched(24, 30, 1, 4)},
      {"bit fields on 24 bits", patched(24, 30, 3, 4)},
      {"small header", patched(24, 14, 12, 4)},
      {"header past end", patched(24, 14, 0x7FFFFFF0u, 4)},
      {"palette too big", patched(8, 46, 300, 4)},
      {"8-bit pixels cut", BuildBmp(TwoByTwo(8)).substr(0, 54 + 1024 + 5)},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A name of its own: the same refusal of the same file again would be counted, not written.
    const std::string name = Put("bad" + std::to_string(n++) + ".bmp", c.bytes);
    enginetest::LogCapture log;
    g2d::CImageFile f;
    EXPECT_FALSE(f.Open(name.c_str()));
    EXPECT_FALSE(f.IsValid());
    EXPECT_EQ(f.GetSize().cx, 0);
    const auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("CImageFileBMP::Open() ", 0), 0u);
  }
}

// A file of 4 GiB and more (made sparse, so it takes no room on the disk) whose first bytes are a sound
// picture is past what the format's 32-bit sizes hold; pixels said to begin 2 GiB into a small file lie past
// its end. Each is refused with one line that says why.
TEST_F(PictureFile, SizesPastWhatTheFormatHoldsAreRefusedWithALine) {
  BmpPicture small;
  small.width = 150;
  small.height = 140;
  small.bitCount = 24;
  small.pixels.assign(150 * 140, 0x336699u);
  const std::string picture = BuildBmp(small);
  std::string farPixels = BuildBmp(TwoByTwo(24));
  enginetest::PutLE(farPixels, 14, 0x7FFFFFF0u - 14, 4);  // the pixels begin at 14 + the header's size
  const struct {
    const char* what;
    std::string bytes;
    uint64_t size;
    const char* reason;
  } cases[] = {
      {"4 GiB and 63 KB", picture, (uint64_t{1} << 32) + picture.size(), "(4 GiB 以上)"},
      {"pixels at 0x7FFFFFF0", farPixels, farPixels.size(), "画像データの位置 0x7FFFFFF0 が"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = Put("large.bmp", c.bytes);
    std::filesystem::resize_file(dir.Path() / "large.bmp", c.size);
    enginetest::LogCapture log;
    g2d::CImageFile f;
    EXPECT_FALSE(f.Open(name.c_str()));
    EXPECT_FALSE(f.IsValid());
    const auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(c.reason), std::string::npos) << lines[0];
  }
}

// Pictures and planes in a pack are read in place of the file's copy in memory: they must hold what the
// same loose files give, and be refused or left out as those are.
TEST_F(PictureFile, APackedPictureAndPlaneHoldWhatTheLooseFilesHold) {
  VuskGameSDK4th::Base::File::SetDataRoot(dir.Engine());
  BmpPicture odd;  // rows with padding
  odd.width = 3;
  odd.height = 2;
  odd.bitCount = 24;
  odd.pixels = {0x010203, 0x040506, 0x070809, 0x0A0B0C, 0x0D0E0F, 0x101112};
  struct Entry {
    const char* name;
    std::string bytes;
  } entries[] = {
      {"p8.bmp", BuildBmp(TwoByTwo(8))},   {"p24.bmp", BuildBmp(TwoByTwo(24))},
      {"p32.bmp", BuildBmp(TwoByTwo(32))}, {"odd.bmp", BuildBmp(odd)},
      {"odd.alp", "abcdefgh"},  // longer than the plane: its first bytes are used
      {"p24.alp", std::string("\xFF\x80\x00\x10", 4)},
      {"p32.alp", "xyz"},  // short: left out
      {"cut.bmp", BuildBmp(TwoByTwo(24)).substr(0, 60)},
  };
  std::vector<packwriter::PackInput> inputs;
  for (const Entry& e : entries) {
    dir.Write(std::string("loose/") + e.name, e.bytes);
    inputs.push_back({e.name, std::vector<uint8_t>(e.bytes.begin(), e.bytes.end())});
  }
  std::string error;
  ASSERT_TRUE(packwriter::WriteDirectoryPack(inputs, (dir.Path() / "packed.pak").string(), &error)) << error;
  for (const char* name : {"p8.bmp", "p24.bmp", "p32.bmp", "odd.bmp", "cut.bmp"}) {
    SCOPED_TRACE(name);
    g2d::CImageFile loose, packed;
    enginetest::LogCapture looseLog;
    const bool looseOk = loose.Open(dir.Engine(std::string("loose/") + name).c_str());
    const auto looseLines = looseLog.Lines();
    enginetest::LogCapture packedLog;
    ASSERT_EQ(packed.Open(dir.Engine(std::string("packed/") + name).c_str()), looseOk);
    EXPECT_EQ(packedLog.Lines().size(), looseLines.size());
    ASSERT_EQ(packed.IsValid(), loose.IsValid());
    if (!looseOk) continue;
    ASSERT_EQ(packed.GetBitCount(), loose.GetBitCount());
    ASSERT_EQ(packed.GetPitch(), loose.GetPitch());
    const size_t bytes = static_cast<size_t>(loose.GetPitch()) * loose.GetSize().cy;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(packed.GetBits()), bytes),
              std::string(reinterpret_cast<const char*>(loose.GetBits()), bytes));
    ASSERT_EQ(packed.GetAlphaBits() == nullptr, loose.GetAlphaBits() == nullptr);
    if (loose.GetAlphaBits() == nullptr) continue;
    const size_t plane = static_cast<size_t>(loose.GetAlphaPitch()) * loose.GetSize().cy;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(packed.GetAlphaBits()), plane),
              std::string(reinterpret_cast<const char*>(loose.GetAlphaBits()), plane));
  }
  VuskGameSDK4th::Base::File::SetDataRoot("");
}

// A scene may ask for many different missing pictures at every frame (each part of a screen its own file):
// each picture's line is written the first time, then counted ("... (10 times so far)"), not written again
// at every frame.
TEST_F(PictureFile, ManyMissingPicturesAskedForAtEveryFrameAreCountedNotWrittenEachFrame) {
  constexpr int kPictures = 40, kFrames = 12;
  enginetest::LogCapture log;
  for (int frame = 0; frame < kFrames; ++frame)
    for (int i = 0; i < kPictures; ++i) {
      g2d::CImageFile f;
      EXPECT_FALSE(f.Open(dir.Engine("gone" + std::to_string(i) + ".bmp").c_str()));
    }
  int first = 0, counted = 0;
  for (const std::string& line : log.Lines()) {
    if (line.find("gone") == std::string::npos) continue;
    if (line.find("(10 times so far)") != std::string::npos)
      ++counted;
    else
      ++first;
  }
  EXPECT_EQ(first, kPictures) << "one line for each picture the first time it is asked for";
  EXPECT_EQ(counted, kPictures) << "each one's count at its tenth time";
}

TEST_F(PictureFile, MissingFileFails) {
  g2d::CImageFile f;
  EXPECT_FALSE(f.Open(dir.Engine("none.bmp").c_str()));
  EXPECT_FALSE(f.IsValid());
}

// Files written by ImageMagick, in each of its layouts the engine accepts, against the pixels they were made
// from. A 6 x 4 picture of 24 colours keeps the 8-bit writer from choosing fewer bits.
TEST_F(PictureFile, ReadsImageMagickFiles) {
  if (std::system("convert -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick is not installed";
  auto expected = [](int x, int y) {
    return static_cast<uint32_t>(x * 40 + y) << 16 | static_cast<uint32_t>(y * 60 + x) << 8 |
           static_cast<uint32_t>(255 - x * 10 - y * 3);
  };
  std::string ppm = "P3\n6 4\n255\n";
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 6; ++x) {
      const uint32_t v = expected(x, y);
      ppm += std::to_string(v >> 16) + " " + std::to_string(v >> 8 & 0xFF) + " " + std::to_string(v & 0xFF) + "\n";
    }
  }
  dir.Write("src.ppm", ppm);
  struct Case {
    const char* options;
    int bits;
  } cases[] = {
      {"-type Palette -compress None BMP3:", 8},
      {"-type Palette -compress None ", 8},
      {"-type TrueColor BMP3:", 24},
      {"-type TrueColor ", 24},
      {"-alpha set ", 32},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    const std::string out = "im" + std::to_string(n++) + ".bmp";
    const std::string command =
        "convert '" + (dir.Path() / "src.ppm").string() + "' " + c.options + "'" + (dir.Path() / out).string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::string bytes = dir.Read(out);
    ASSERT_GE(bytes.size(), 30u);
    ASSERT_EQ(static_cast<uint8_t>(bytes[28]), c.bits) << "ImageMagick chose another bit count";
    g2d::CImageFile f;
    ASSERT_TRUE(f.Open(dir.Engine(out).c_str()));
    ASSERT_EQ(f.GetSize().cx, 6);
    ASSERT_EQ(f.GetSize().cy, 4);
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 6; ++x) EXPECT_EQ(HeldPixel(f, x, y), expected(x, y)) << x << "," << y;
    }
  }
}

}  // namespace

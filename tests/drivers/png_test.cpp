/*
 * Tests the PNG helpers: WritePng takes 16-bit RGB565 pixels with a row pitch, widens each channel
 * to 8 bits and writes the file, WriteRgbPng writes ready 8-bit RGB, and ReadPng returns an
 * RgbImage. Any failure is thrown as a PngError whose message starts with the file path. Beyond
 * the round trip, the tests check that gray and alpha pictures read as RGB, and that bad input is
 * refused before any file appears. They also check that a failed or killed write leaves the old
 * picture whole, and that links, permissions and pipes are kept. Each test works in its own
 * scratch folder.
 */
#include "platform/drivers/shared/png.h"

#include <gtest/gtest.h>

#include <png.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <cstdint>

#include <chrono>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using drivers::PngError;
using drivers::ReadPng;
using drivers::RgbImage;
using drivers::WidenRgb565;
using drivers::WritePng;
using drivers::WriteRgbPng;

// A scratch folder per test; kept when the test fails so its pictures can
// be looked at.
class PngTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id plus the test name keep this folder apart from other runs and other tests,
    // and remove_all clears leftovers from a crashed run.
    dir_ = fs::temp_directory_path() /
           ("orvane-png-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // On failure the folder stays, and its path is printed so that the written and expected
    // pictures can be opened.
    if (HasFailure())
      std::cout << "pictures kept in " << dir_ << '\n';
    else
      fs::remove_all(dir_);
  }

  // A file that reads without error returns "", which then shows as a mismatch against the
  // expected message.
  static std::string ReadError(const fs::path& file) {
    try {
      ReadPng(file);
    } catch (const PngError& error) {
      return error.what();
    }
    return "";
  }

  // A noisy picture, so that its compressed data is long.
  static std::vector<std::uint16_t> Noise(int width, int height, std::uint32_t seed = 1) {
    // One 16-bit value per pixel, with no padding between rows, so the pitch equals the width.
    std::vector<std::uint16_t> pixels(static_cast<std::size_t>(width) *
                                      static_cast<std::size_t>(height));
    for (std::uint16_t& pixel : pixels)
      pixel = static_cast<std::uint16_t>((seed = seed * 1103515245 + 12345) >> 16);
    return pixels;
  }

  static std::vector<char> Bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    // Reads the whole file as raw bytes, which are used for comparing and cutting files.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  static void Store(const fs::path& file, const std::vector<char>& bytes) {
    // Writes the bytes exactly; an empty vector leaves an empty file.
    std::ofstream(file, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

  // The file names in the scratch folder (or in one below it).
  std::set<std::string> Names(const fs::path& folder) const {
    std::set<std::string> names;
    // Lists only the folder's direct entries, so a leftover temporary file beside the picture is
    // caught.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
      names.insert(entry.path().filename().string());
    return names;
  }

  fs::path dir_;
};

TEST_F(PngTest, RoundTripWidensEachChannelByRepeatingItsTopBits) {
  constexpr int kWidth = 4;
  constexpr int kHeight = 2;
  // The 0x1234 in the fifth column of each row lies outside the 4-pixel width. If WritePng read
  // it, every row would shift and the expected bytes would not match.
  constexpr int kPitch = 5;  // the fifth pixel of each row must not be written
  const std::uint16_t pixels[kPitch * kHeight] = {
      0x0000, 0xFFFF, 0xF800, 0x07E0, 0x1234,  //
      0x001F, 0x0FDE, 0x8410, 0x4A69, 0x1234,
  };
  // Widening repeats a channel's top bits below it. For 0x0FDE, red 1 (5 bits) gives (1<<3)|(1>>2)
  // = 8, green 62 (6 bits) gives (62<<2)|(62>>4) = 251, and blue 30 gives (30<<3)|(30>>2) = 247.
  // For 0x8410, red 16 gives 132 and green 32 gives 130.
  const std::vector<std::uint8_t> expected = {
      0,   0,   0,   255, 255, 255,
      255, 0,   0,   0,   255, 0,  // black, white, red, green
      0,   0,   255, 8,   251, 247,
      132, 130, 132, 74,  77,  74,  // blue, r1 g62 b30, r16 g32 b16, r9 g19 b9
  };
  const fs::path actual = dir_ / "actual.png";
  WritePng(actual, pixels, kWidth, kHeight, kPitch);
  const RgbImage picture = ReadPng(actual);
  EXPECT_EQ(picture.width, kWidth);
  EXPECT_EQ(picture.height, kHeight);
  EXPECT_EQ(picture.rgb, expected);
  // On failure the expected bytes are also written as a picture, next to actual.png, for
  // comparison.
  if (HasFailure()) WriteRgbPng(dir_ / "expected.png", expected, kWidth, kHeight);
}

TEST_F(PngTest, ReadsGrayAndDropsAlphaOverBlack) {
  // Pictures made elsewhere may be gray or have alpha; they read as RGB.
  const struct {
    const char* name;
    // A format of libpng's simplified API, used here to make gray and RGBA files that WritePng
    // never produces.
    png_uint_32 format;
    std::vector<std::uint8_t> pixels;  // two pixels
    std::vector<std::uint8_t> rgb;
  } cases[] = {
      {"gray", PNG_FORMAT_GRAY, {77, 200}, {77, 77, 77, 200, 200, 200}},
      {"RGBA opaque and clear",
       PNG_FORMAT_RGBA,
       {200, 100, 50, 255, 9, 8, 7, 0},
       {200, 100, 50, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = dir_ / (std::string(c.name) + ".png");
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = 2;
    image.height = 1;
    image.format = c.format;
    // A row stride of 0 lets libpng work out rows from the width, and nullptr means no colour map.
    ASSERT_TRUE(png_image_write_to_file(&image, file.c_str(), 0, c.pixels.data(), 0, nullptr))
        << image.message;
    const RgbImage picture = ReadPng(file);
    EXPECT_EQ(picture.width, 2);
    EXPECT_EQ(picture.height, 1);
    EXPECT_EQ(picture.rgb, c.rgb);
  }
}

TEST_F(PngTest, ReadRefusesMissingAndBrokenFiles) {
  const std::vector<std::uint16_t> noise = Noise(64, 64);
  const fs::path good = dir_ / "good.png";
  WritePng(good, noise.data(), 64, 64, 64);
  const std::vector<char> bytes = Bytes(good);
  // The noise makes the file long, so that cutting it in half and flipping its middle byte both
  // land inside picture data.
  ASSERT_GT(bytes.size(), 1000u);

  Store(dir_ / "empty.png", {});
  const std::string text = "This is a line of text, not a picture.\n";
  Store(dir_ / "text.png", std::vector<char>(text.begin(), text.end()));
  // Keeps only the first half of the good file, so reading it runs out of bytes.
  Store(dir_ / "cut.png",
        std::vector<char>(bytes.begin(),
                          bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() / 2)));
  std::vector<char> damaged = bytes;
  // XOR with 0x5a changes four bits of the middle byte. The reason given may vary, so that case
  // only checks the prefix.
  damaged[damaged.size() / 2] = static_cast<char>(damaged[damaged.size() / 2] ^ 0x5a);
  Store(dir_ / "damaged.png", damaged);

  const struct {
    const char* name;
    std::string message;  // after "<file>: "; ends in ": " where any reason will do
  } cases[] = {
      {"missing", "cannot open PNG: No such file or directory"},
      {"empty", "cannot read PNG: the file ends too soon"},
      {"text", "cannot read PNG: Not a PNG file"},
      {"cut", "cannot read PNG: the file ends too soon"},
      {"damaged", "cannot read PNG: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = dir_ / (std::string(c.name) + ".png");
    const std::string message = ReadError(file);
    const std::string expected = file.string() + ": " + c.message;
    // An expected message ending in ": " means any reason will do, but some reason must follow.
    if (expected.ends_with(": ")) {
      EXPECT_EQ(message.substr(0, expected.size()), expected) << message;
      EXPECT_GT(message.size(), expected.size()) << "no reason given: " << message;
    } else {
      EXPECT_EQ(message, expected);
    }
  }
  // A folder can be opened but not read, so the error says "cannot read".
  EXPECT_EQ(ReadError(dir_), dir_.string() + ": cannot read PNG: Is a directory");
  // The good file must still read: 64 * 64 pixels of 3 bytes each.
  EXPECT_EQ(ReadPng(good).rgb.size(), 64u * 64u * 3u);
}

TEST_F(PngTest, WriteRefusesBadPicturesAndUnwritableFiles) {
  // Four zero pixels are enough for every 2x2 case, and the cases that fail on size never need
  // more.
  const std::uint16_t pixels[4] = {};
  const fs::path file = dir_ / "out.png";
  const std::string name = file.string() + ": ";
  const struct {
    const char* name;
    const std::uint16_t* pixels;
    int width, height, pitch;
    fs::path file;
    std::string message;
  } cases[] = {
      {"zero width", pixels, 0, 1, 1, file,
       name + "cannot write a 0x1 PNG (sides must be 1 to 1000000)"},
      {"negative height", pixels, 1, -2, 1, file,
       name + "cannot write a 1x-2 PNG (sides must be 1 to 1000000)"},
      {"too wide", pixels, 1000001, 1, 1000001, file,
       name + "cannot write a 1000001x1 PNG (sides must be 1 to 1000000)"},
      {"rows closer than the width", pixels, 2, 2, 1, file,
       name + "cannot write a PNG with rows 1 pixels apart, less than its width 2"},
      {"no pixels", nullptr, 2, 2, 2, file, name + "cannot write a PNG without pixels"},
      {"missing folder", pixels, 2, 2, 2, dir_ / "nosuch" / "a.png",
       (dir_ / "nosuch" / "a.png").string() + ": cannot write PNG: No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      WritePng(c.file, c.pixels, c.width, c.height, c.pitch);
      ADD_FAILURE() << "no error";
    } catch (const PngError& error) {
      EXPECT_EQ(error.what(), c.message);
    }
    // A refused write must leave nothing, not even an empty file.
    EXPECT_FALSE(fs::exists(c.file));
  }

  // 2 * 2 * 3 - 1 = 11 bytes, one fewer than a 2x2 RGB picture needs.
  const std::vector<std::uint8_t> tooShort(2 * 2 * 3 - 1);
  EXPECT_THROW(WriteRgbPng(file, tooShort, 2, 2), PngError);
  EXPECT_FALSE(fs::exists(file));
}

// Limits the size of files this process writes, for as long as it lives.
class FileSizeLimit {
 public:
  // By default, going over RLIMIT_FSIZE raises SIGXFSZ, which kills the process. With the signal
  // ignored, the write fails with EFBIG instead, and the error reaches WritePng.
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);  // a failed write instead of a killed process
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  // The limit is restored before the old handler, so SIGXFSZ is never back in force while the
  // lower limit still stands.
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, oldHandler_);
  }
  // Copying is deleted because two destructors would each restore the saved limit and handler.
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  void (*oldHandler_)(int) = SIG_DFL;
};

TEST_F(PngTest, FailedWriteGivesTheReasonAndLeavesTheOldPictureAlone) {
  const fs::path file = dir_ / "big.png";
  const std::uint16_t old[4] = {0xF800, 0x07E0, 0x001F, 0xFFFF};
  WritePng(file, old, 2, 2, 2);
  const std::vector<char> oldBytes = Bytes(file);
  const std::vector<std::uint16_t> noise = Noise(64, 64);
  try {
    // limit is destroyed during unwinding, before the catch handler runs, so the checks below run
    // without the limit. The same 64x64 noise is over 1000 bytes in the read test, so this write
    // must fail.
    const FileSizeLimit limit(1000);
    WritePng(file, noise.data(), 64, 64, 64);
    ADD_FAILURE() << "no error";
  } catch (const PngError& error) {
    EXPECT_EQ(error.what(), file.string() + ": cannot write PNG: File too large");
  }
  // The failed write must leave the earlier 2x2 picture byte for byte.
  EXPECT_EQ(Bytes(file), oldBytes) << "the old picture changed";
  EXPECT_EQ(Names(dir_), std::set<std::string>{"big.png"}) << "a temporary file stayed";
}

// A writer killed at any moment leaves under the name either the old picture or the new one,
// whole: never part of one.
TEST_F(PngTest, KilledWriterNeverLeavesAPartPictureUnderTheName) {
  constexpr int kWidth = 640;
  constexpr int kHeight = 480;
  // Two pictures with different seeds, so a file holding parts of both matches neither.
  const std::vector<std::uint16_t> pictures[] = {Noise(kWidth, kHeight, 1),
                                                 Noise(kWidth, kHeight, 2)};
  std::vector<std::vector<std::uint8_t>> expected;
  // The expected RGB for each picture is built with WidenRgb565, the same widening that WritePng
  // uses.
  for (const std::vector<std::uint16_t>& picture : pictures) {
    std::vector<std::uint8_t> rgb;
    for (const std::uint16_t pixel : picture) {
      const auto widened = WidenRgb565(pixel);
      rgb.insert(rgb.end(), widened.begin(), widened.end());
    }
    expected.push_back(std::move(rgb));
  }
  const fs::path file = dir_ / "snap.png";
  // Kills land anywhere in up to two writes; how long one takes here is only a guess.
  const auto start = std::chrono::steady_clock::now();
  // This timed write also puts a whole picture under the name, so a file exists before the first
  // kill.
  WritePng(file, pictures[0].data(), kWidth, kHeight, kWidth);
  const auto oneWrite = std::chrono::steady_clock::now() - start;

  // The seed is random for each run and shown in traces, so a failing run's kill moments can be
  // reproduced.
  const unsigned seed = std::random_device()();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  // Kill moments range from 0 to two writes' durations, in steady_clock ticks.
  std::uniform_int_distribution<long long> moment(0, 2 * oneWrite.count());
  for (int kill = 1; kill <= 50; ++kill) {
    SCOPED_TRACE("kill " + std::to_string(kill));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      try {
        // Starting at i = 1 writes pictures[1] first, then alternates, and the loop never ends by
        // itself.
        for (std::size_t i = 1;; ++i) {
          const std::vector<std::uint16_t>& picture = pictures[i % 2];
          WritePng(file, picture.data(), kWidth, kHeight, kWidth);
        }
      } catch (const PngError& error) {
        std::cerr << error.what() << '\n';
        // Leaving with _exit keeps the child from unwinding into the test program it is a copy of.
        _exit(1);  // never back into the test program, of which the child is a copy
      }
    }
    // Sleeps a random moment, then kills the child mid-loop.
    std::this_thread::sleep_for(std::chrono::steady_clock::duration(moment(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    // A writer that stopped by itself, for example after a PngError, fails the test instead of
    // counting as a kill.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "the writer ended by itself, status " << status;
    RgbImage picture;
    // Whatever the moment, the file must read without error and equal one of the two whole
    // pictures.
    ASSERT_NO_THROW(picture = ReadPng(file));
    ASSERT_TRUE(picture.rgb == expected[0] || picture.rgb == expected[1])
        << "the picture under the name is neither of those written";
  }
}

TEST_F(PngTest, WriteKeepsPermissionsLinksAndPipes) {
  const std::uint16_t pixels[4] = {0xF800, 0x07E0, 0x001F, 0xFFFF};
  // The reference picture, read back once so that each later write can be compared with it.
  const RgbImage written = [&] {
    WritePng(dir_ / "plain.png", pixels, 2, 2, 2);
    return ReadPng(dir_ / "plain.png");
  }();

  // A picture written again keeps the permissions of the old one.
  const fs::path privateFile = dir_ / "private.png";
  Store(privateFile, {'o', 'l', 'd'});
  // Read and write for the owner only; a rewrite must not widen these.
  fs::permissions(privateFile, fs::perms::owner_read | fs::perms::owner_write);
  WritePng(privateFile, pixels, 2, 2, 2);
  EXPECT_EQ(ReadPng(privateFile).rgb, written.rgb);
  // The new picture replaced the bytes "old" but kept the same mode.
  EXPECT_EQ(fs::status(privateFile).permissions(), fs::perms::owner_read | fs::perms::owner_write);

  // A link stays a link; the file it points to gets the picture.
  fs::create_directory(dir_ / "real");
  const fs::path target = dir_ / "real" / "target.png";
  Store(target, {'o', 'l', 'd'});
  const fs::path link = dir_ / "link.png";
  // The link points at a file in another folder.
  fs::create_symlink(target, link);
  WritePng(link, pixels, 2, 2, 2);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(ReadPng(target).rgb, written.rgb);
  // The picture reaches the target, and no temporary file is left in the target's folder.
  EXPECT_EQ(Names(dir_ / "real"), std::set<std::string>{"target.png"});

  // A pipe is written through, not replaced by a file.
  const fs::path pipe = dir_ / "pipe.png";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  // Opening the read end first, without blocking, gives the pipe a reader; without one, opening it
  // for writing would wait.
  const int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  WritePng(pipe, pixels, 2, 2, 2);  // a few hundred bytes: the pipe holds them all
  std::vector<char> bytes(65536);
  // One read collects the whole picture from the pipe.
  const ssize_t got = read(reader, bytes.data(), bytes.size());
  close(reader);
  // The pipe must still be a pipe after the write, not a file put in its place.
  EXPECT_TRUE(fs::is_fifo(pipe));
  ASSERT_GT(got, 0);
  bytes.resize(static_cast<std::size_t>(got));
  // The bytes are stored as a file because ReadPng reads only from a path.
  Store(dir_ / "from-pipe.png", bytes);
  EXPECT_EQ(ReadPng(dir_ / "from-pipe.png").rgb, written.rgb);

  // Only the files made above and the "real" folder may remain; any other name would be a
  // temporary file left behind.
  EXPECT_EQ(Names(dir_), (std::set<std::string>{"from-pipe.png", "link.png", "pipe.png",
                                                "plain.png", "private.png", "real"}))
      << "a temporary file stayed";
}

}  // namespace

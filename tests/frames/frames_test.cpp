// Checks the committed ship frames resources/vegan0.bmp .. vegan39.bmp, and that framegen
// makes exactly these files and handles bad command lines.

#include <gtest/gtest.h>

#include "enclosed.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <set>
#include <sstream>
#include <string>
#include <vector>

// The test's own environment is handed to posix_spawn so framegen runs with the same variables.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using orvane_frames::EnclosedKeyed;
using orvane_frames::Listed;
using orvane_frames::PixelAt;
using orvane_frames::Steps;

constexpr int kSize = 60;
constexpr int kFrames = 40;
// 14 bytes of file header plus 40 of info header put the palette at 54. 256 entries of 4 bytes end
// it at 1078, and 60 × 60 one-byte pixels end the file at 4678. Rows of 60 bytes are a multiple of
// 4, so they need no padding.
constexpr std::size_t kFileBytes = 4678;
constexpr std::size_t kPaletteOffset = 54;
constexpr std::size_t kPixelOffset = 1078;

std::vector<std::uint8_t> readBytes(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  // A file that cannot be opened reads as empty, so complete() reports it instead of the read
  // throwing.
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

fs::path committedPath(int frame) {
  return fs::path(ORVANE_RESOURCES_DIR) / ("vegan" + std::to_string(frame) + ".bmp");
}

// A scratch folder for one test under the build tree, emptied first.
fs::path freshWorkDir(const std::string& name) {
  // Removing first keeps files from an earlier run from passing checks such as the count of 40
  // files in the output folder.
  const fs::path dir = fs::path(FRAMES_WORK_DIR) / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

struct Rgb8 {
  int r, g, b;
};

// One frame file as read from disk.
struct Bitmap {
  fs::path path;
  std::vector<std::uint8_t> bytes;

  // Only the length is checked. Tests assert it before reading, because field, colour and at use
  // .at and would throw on a short file.
  bool complete() const { return bytes.size() == kFileBytes; }
  std::string problem() const {
    return path.string() + " has " + std::to_string(bytes.size()) + " bytes, expected " +
           std::to_string(kFileBytes);
  }
  std::uint32_t field(std::size_t offset, int width) const {
    std::uint32_t value = 0;
    // The field is read little-endian, from the last byte down, shifting left each time. For
    // example, bytes 36 04 00 00 at offset 10 give 0x0436 = 1078.
    for (int i = width - 1; i >= 0; --i) value = value << 8 | bytes.at(offset + std::size_t(i));
    return value;
  }
  Rgb8 colour(int entry) const {
    const std::size_t at = kPaletteOffset + 4 * std::size_t(entry);
    // Palette entries are stored blue, green, red, then a fourth byte, so the order is swapped
    // here.
    return {bytes.at(at + 2), bytes.at(at + 1), bytes.at(at)};
  }
  // Palette index at column x, row y counted from the top; the file stores the bottom row first.
  std::uint8_t at(int x, int y) const {
    // The file stores rows bottom first, so y = 0 reads file row 59, at 1078 + 59 × 60 + x.
    return bytes.at(kPixelOffset + std::size_t((kSize - 1 - y) * kSize + x));
  }
};

const Bitmap& committedFrame(int frame) {
  // The 40 files are read once, on the first call; every later call shares the same vector.
  static const std::vector<Bitmap> frames = [] {
    std::vector<Bitmap> all;
    for (int i = 0; i < kFrames; ++i)
      all.push_back({committedPath(i), readBytes(committedPath(i))});
    return all;
  }();
  return frames.at(std::size_t(frame));
}

// Pixels top row first.
using Pixels = std::vector<std::uint8_t>;

Pixels pixelsOf(const Bitmap& bitmap) {
  Pixels out;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) out.push_back(bitmap.at(x, y));
  return out;
}

// The picture turned a quarter clockwise: its top row becomes the right column.
Pixels turnedQuarter(const Pixels& in) {
  Pixels out(in.size());
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x)
      out[std::size_t(y * kSize + x)] = in[std::size_t((kSize - 1 - x) * kSize + y)];
  return out;
}

// Writes `pixels` as a bitmap with the headers and palette of `like`, for looking at failures.
fs::path saveForInspection(const Bitmap& like, const Pixels& pixels, const std::string& name) {
  // The file header, info header and palette are copied from `like`; only the pixels differ.
  std::vector<std::uint8_t> bytes(like.bytes.begin(),
                                  like.bytes.begin() + std::ptrdiff_t(kPixelOffset));
  // Rows are written bottom first to match the positive height in the copied header.
  for (int y = kSize - 1; y >= 0; --y)
    bytes.insert(bytes.end(), pixels.begin() + y * kSize, pixels.begin() + (y + 1) * kSize);
  fs::create_directories(FRAMES_FAILURE_DIR);
  const fs::path path = fs::path(FRAMES_FAILURE_DIR) / name;
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return path;
}

// Flags of the pixels the colour key leaves out, palette entry 0, top row first.
std::vector<std::uint8_t> keyedOf(const Bitmap& bitmap) {
  std::vector<std::uint8_t> keyed;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) keyed.push_back(bitmap.at(x, y) == 0 ? 1 : 0);
  return keyed;
}

std::vector<PixelAt> enclosedIn(const Bitmap& bitmap, Steps steps = Steps::kSideBySide) {
  return EnclosedKeyed(keyedOf(bitmap), kSize, kSize, steps);
}

// ---------------------------------------------------------------- each frame on its own

class EachFrame : public testing::TestWithParam<int> {
 protected:
  const Bitmap& frame() const { return committedFrame(GetParam()); }
};

TEST_P(EachFrame, HeadersAreExact) {
  const Bitmap& bmp = frame();
  ASSERT_TRUE(bmp.complete()) << bmp.problem();
  struct Field {
    const char* name;
    std::size_t offset;
    int width;
    std::uint32_t expected;
  };
  const Field fields[] = {
      {"signature 'BM'", 0, 2, 'B' | 'M' << 8},
      {"file size", 2, 4, kFileBytes},
      {"first reserved", 6, 2, 0},
      {"second reserved", 8, 2, 0},
      {"pixel data offset", 10, 4, kPixelOffset},
      {"info header size", 14, 4, 40},
      {"width", 18, 4, 60},
      {"height (positive: bottom row first)", 22, 4, 60},
      {"planes", 26, 2, 1},
      {"bits per pixel", 28, 2, 8},
      {"compression", 30, 4, 0},
      {"image size", 34, 4, 3600},
      {"horizontal resolution", 38, 4, 2048},
      {"vertical resolution", 42, 4, 2048},
      {"colours used", 46, 4, 0},
      {"important colours", 50, 4, 0},
  };
  for (const Field& f : fields)
    EXPECT_EQ(bmp.field(f.offset, f.width), f.expected) << f.name << " in " << bmp.path;
  // The fourth byte of every palette entry must be zero, used or not.
  for (int entry = 0; entry < 256; ++entry)
    EXPECT_EQ(bmp.bytes[kPaletteOffset + 4 * std::size_t(entry) + 3], 0)
        << "fourth byte of palette entry " << entry;
}

TEST_P(EachFrame, BackgroundIsEightySixToNinetyPercent) {
  const Bitmap& bmp = frame();
  ASSERT_TRUE(bmp.complete()) << bmp.problem();
  const Pixels pixels = pixelsOf(bmp);
  // Between 86% and 90% of 3600 is between 3096 and 3240 pixels of index 0.
  const double percent =
      100.0 * double(std::count(pixels.begin(), pixels.end(), 0)) / double(pixels.size());
  EXPECT_GE(percent, 86.0);
  EXPECT_LE(percent, 90.0);
}

// A few enclosed keyed pixels, the ship's open portholes, up to 14 in a frame; enclosed is
// taken with side-by-side steps (enclosed.h).
TEST_P(EachFrame, AtMostFourteenEnclosedKeyedPixels) {
  const Bitmap& bmp = frame();
  ASSERT_TRUE(bmp.complete()) << bmp.problem();
  const std::vector<PixelAt> enclosed = enclosedIn(bmp);
  EXPECT_LE(enclosed.size(), 14u) << "enclosed at" << Listed(enclosed);
}

// No enclosed pixel hangs on a corner where the outside touches it diagonally: what a viewer
// calls a hole is one whichever connectivity the background is taken with.
TEST_P(EachFrame, EnclosedKeyedPixelsAreEnclosedAlsoAgainstDiagonalSteps) {
  const Bitmap& bmp = frame();
  ASSERT_TRUE(bmp.complete()) << bmp.problem();
  // The two lists are compared as text so a failure prints both. Diagonal steps can only open more
  // pixels, so equal lists mean no enclosed pixel touches the outside at a corner only.
  EXPECT_EQ(Listed(enclosedIn(bmp, Steps::kAlsoDiagonal)),
            Listed(enclosedIn(bmp, Steps::kSideBySide)));
}

TEST_P(EachFrame, BackgroundIsBlackAndNoUsedColourIsBlackInRgb565) {
  const Bitmap& bmp = frame();
  ASSERT_TRUE(bmp.complete()) << bmp.problem();
  const Rgb8 background = bmp.colour(0);
  EXPECT_EQ(background.r | background.g | background.b, 0) << "palette entry 0";
  const Pixels pixels = pixelsOf(bmp);
  for (const int entry : std::set<int>(pixels.begin(), pixels.end())) {
    if (entry == 0) continue;
    const Rgb8 c = bmp.colour(entry);
    // The colour is packed to 5 bits of red, 6 of green and 5 of blue. A colour such as (7, 3, 7)
    // packs to 0, the same value as the black background, so every used colour needs red ≥ 8,
    // green ≥ 4 or blue ≥ 8.
    const int rgb565 = (c.r >> 3) << 11 | (c.g >> 2) << 5 | (c.b >> 3);
    EXPECT_NE(rgb565, 0) << "used entry " << entry << " = (" << c.r << "," << c.g << "," << c.b
                         << ")";
  }
}

// The ship turns clockwise by 9 degrees a frame. Its body stays within 14..45 on both axes;
// only the nose, a thin strip along the heading, leaves that box, and it reaches near the edge.
TEST_P(EachFrame, BodyStaysInTheMiddleAndTheNoseFollowsTheHeading) {
  const Bitmap& bmp = frame();
  ASSERT_TRUE(bmp.complete()) << bmp.problem();
  // The heading is 9 degrees a frame, in radians, so frame 10 is a quarter turn.
  const double heading = 9.0 * GetParam() * std::numbers::pi / 180.0;
  // Heading 0 gives forward (0, −1), pointing up; frame 10 gives (1, 0), pointing right.
  const double forwardX = std::sin(heading), forwardY = -std::cos(heading);  // screen y grows down
  double noseReach = 0;
  std::ostringstream strays;
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      if (bmp.at(x, y) == 0) continue;
      // Coordinates are pixel centres relative to the picture centre, so x = 0 gives −29.5 and x =
      // 59 gives 29.5.
      const double px = x + 0.5 - kSize / 2.0, py = y + 0.5 - kSize / 2.0;
      const double along = px * forwardX + py * forwardY;
      // `along` is the distance along the heading and `across` the distance to the side of it; for
      // heading 0, `across` grows to the right.
      const double across = px * -forwardY + py * forwardX;
      // A pixel more than 14 ahead and at most 2 off the axis counts as nose. Any other ship pixel
      // must lie inside 14..45 on both axes.
      if (along > 14 && std::abs(across) <= 2.0) {
        noseReach = std::max(noseReach, along);
      } else if (x < 14 || x > 45 || y < 14 || y > 45) {
        strays << " (" << x << "," << y << ")";
      }
    }
  }
  EXPECT_EQ(strays.str(), "") << "ship pixels outside the body box and off the nose";
  // An edge pixel's centre lies 29.5 from the middle, so a reach of 28 puts the nose within about
  // two pixels of the edge.
  EXPECT_GE(noseReach, 28.0) << "the nose should reach near the edge along the heading";
}

INSTANTIATE_TEST_SUITE_P(Committed, EachFrame, testing::Range(0, kFrames),
                         [](const testing::TestParamInfo<int>& frame) {
                           // The test names are vegan0 .. vegan39, matching the files.
                           return "vegan" + std::to_string(frame.param);
                         });

// ---------------------------------------------------------------- the frames together

class AllFrames : public testing::Test {
 protected:
  // A failed assertion here stops the test before its body reads any frame.
  void SetUp() override {
    for (int i = 0; i < kFrames; ++i)
      ASSERT_TRUE(committedFrame(i).complete()) << committedFrame(i).problem();
  }
};

TEST_F(AllFrames, ShareOnePalette) {
  for (int i = 1; i < kFrames; ++i) {
    for (int entry = 0; entry < 256; ++entry) {
      const Rgb8 a = committedFrame(0).colour(entry), b = committedFrame(i).colour(entry);
      if (a.r == b.r && a.g == b.g && a.b == b.b) continue;
      ADD_FAILURE() << "palette entry " << entry << " of frame " << i << " is (" << b.r << ","
                    << b.g << "," << b.b << "), in frame 0 (" << a.r << "," << a.g << "," << a.b
                    << ")";
      // One failure is reported per frame: the first palette entry that differs from frame 0.
      break;
    }
  }
}

TEST_F(AllFrames, TenFramesOnIsExactlyAQuarterTurnClockwise) {
  // The loop stops at i = 29, so frames 10..39 are each checked against the frame ten before them.
  for (int i = 0; i + 10 < kFrames; ++i) {
    const Pixels expected = turnedQuarter(pixelsOf(committedFrame(i)));
    const Pixels actual = pixelsOf(committedFrame(i + 10));
    if (expected == actual) continue;
    const std::string stem = "vegan" + std::to_string(i + 10);
    // The expected and actual pictures are written as bitmaps and their paths are put in the
    // failure message.
    ADD_FAILURE() << "frame " << i + 10 << " is not frame " << i
                  << " turned a quarter clockwise; see "
                  << saveForInspection(committedFrame(i), expected, stem + "-expected.bmp")
                  << " and "
                  << saveForInspection(committedFrame(i + 10), actual, stem + "-actual.bmp");
  }
}

TEST_F(AllFrames, RedNoseTipTouchesTheEdgeItPointsAt) {
  struct Case {
    int frame;
    const char* edge;
    // The walk starts at (x0, y0) and takes 60 steps of (dx, dy); the step number i is the
    // position along the edge.
    int x0, y0, dx, dy;  // walks along the edge
  };
  const Case cases[] = {
      {0, "top row", 0, 0, 1, 0},
      {10, "right column", kSize - 1, 0, 0, 1},
      {20, "bottom row", 0, kSize - 1, 1, 0},
      {30, "left column", 0, 0, 0, 1},
  };
  for (const Case& c : cases) {
    const Bitmap& bmp = committedFrame(c.frame);
    std::vector<int> touching;
    for (int i = 0; i < kSize; ++i) {
      const int x = c.x0 + i * c.dx, y = c.y0 + i * c.dy;
      if (bmp.at(x, y) == 0) continue;
      touching.push_back(i);
      const Rgb8 colour = bmp.colour(bmp.at(x, y));
      // "Red" means red more than twice green and twice blue: (200, 90, 90) passes, (200, 100, 90)
      // does not.
      EXPECT_TRUE(colour.r > 2 * colour.g && colour.r > 2 * colour.b)
          << "frame " << c.frame << ", " << c.edge << " pixel " << i << " is not red: (" << colour.r
          << "," << colour.g << "," << colour.b << ")";
    }
    ASSERT_FALSE(touching.empty()) << "frame " << c.frame << " does not touch the " << c.edge;
    // The pixels touching the edge must lie within positions 27..32, around the middle at 29 and
    // 30.
    EXPECT_GE(touching.front(), 27) << "frame " << c.frame << ", " << c.edge;
    EXPECT_LE(touching.back(), 32) << "frame " << c.frame << ", " << c.edge;
  }
}

// The enclosed pixels are the ship's portholes, open where a porthole covers most of a pixel:
// at some headings they all open, at some none does.
TEST(FramesWithEnclosedKeyedPixels, NamedFrames) {
  struct Case {
    const char* name;
    int frame;
    std::size_t enclosed;
  };
  const Case cases[] = {
      {"pointing up: all three pairs of portholes open", 0, 6},
      {"pointing right, a quarter turn on: the same six", 10, 6},
      {"pointing down", 20, 6},
      {"pointing left", 30, 6},
      {"9 degrees: two pairs", 1, 4},
      {"27 degrees: one porthole", 3, 1},
      {"36 degrees: every porthole straddles pixel edges, none opens", 4, 0},
      {"54 degrees: none either", 6, 0},
      {"126 degrees (36 plus a quarter turn): none", 14, 0},
      {"351 degrees: two pairs", 39, 4},
  };
  for (const Case& c : cases) {
    const Bitmap& bmp = committedFrame(c.frame);
    ASSERT_TRUE(bmp.complete()) << bmp.problem();
    const std::vector<PixelAt> enclosed = enclosedIn(bmp);
    // Frame 10 having the same six as frame 0 follows from the quarter-turn test, which requires
    // each frame to equal the one ten before it, turned.
    EXPECT_EQ(enclosed.size(), c.enclosed)
        << c.name << " (vegan" << c.frame << "), enclosed at" << Listed(enclosed);
  }
}

TEST(FramesWithEnclosedKeyedPixels, SomeFramesHaveThemAndSomeDoNot) {
  std::ostringstream counts;
  int with = 0;
  for (int i = 0; i < kFrames; ++i) {
    ASSERT_TRUE(committedFrame(i).complete()) << committedFrame(i).problem();
    const std::size_t enclosed = enclosedIn(committedFrame(i)).size();
    with += enclosed > 0 ? 1 : 0;
    counts << " " << enclosed;
  }
  // At least one frame and at most 39 of the 40 may have enclosed pixels.
  EXPECT_GT(with, 0) << "enclosed pixels per frame:" << counts.str();
  EXPECT_LT(with, kFrames) << "enclosed pixels per frame:" << counts.str();
}

// ---------------------------------------------------------------- what counts as enclosed

// What counts as enclosed, on small pictures: '#' ship, '.' keyed.
TEST(EnclosedKeyed, NamedPictures) {
  struct Case {
    const char* name;
    std::vector<std::string> rows;
    std::vector<PixelAt> sideBySide;    // enclosed when paths step to the side only
    std::vector<PixelAt> alsoDiagonal;  // enclosed when paths may also step diagonally
  };
  // In the corner case, (2, 2) has ship on all four sides but keyed (3, 1) at a corner. (3, 1)
  // leads through (4, 1) to the border, so (2, 2) is enclosed with side-by-side steps and open
  // with diagonal ones.
  const Case cases[] = {
      {"no keyed pixel at all", {"###", "###", "###"}, {}, {}},
      {"background around the ship only", {".....", ".###.", ".###.", "....."}, {}, {}},
      {"a hole in a ring of ship",
       {".....", ".###.", ".#.#.", ".###.", "....."},
       {{2, 2}},
       {{2, 2}}},
      {"a hole of two pixels",
       {"......", ".####.", ".#..#.", ".####.", "......"},
       {{2, 2}, {3, 2}},
       {{2, 2}, {3, 2}}},
      {"a ring open on one side lets the outside in",
       {".....", ".###.", ".#...", ".###.", "....."},
       {},
       {}},
      {"a notch into the hull is no hole", {".....", ".#.#.", ".#.#.", ".###.", "....."}, {}, {}},
      {"the outside touching only at a corner",
       {".....", ".##..", ".#.#.", ".###.", "....."},
       {{2, 2}},
       {}},
      {"a keyed pixel on the border", {"#.#", "#.#", "###"}, {}, {}},
      {"holes on both sides of the spine",
       {".......", ".#####.", ".#.#.#.", ".#####.", "......."},
       {{2, 2}, {4, 2}},
       {{2, 2}, {4, 2}}},
  };
  for (const Case& c : cases) {
    // The width comes from the first row, and every row must match it; '.' becomes a keyed flag of
    // 1.
    const int height = int(c.rows.size()), width = int(c.rows.front().size());
    std::vector<std::uint8_t> keyed;
    for (const std::string& row : c.rows) {
      ASSERT_EQ(int(row.size()), width) << c.name;
      for (const char pixel : row) keyed.push_back(pixel == '.' ? 1 : 0);
    }
    const std::vector<PixelAt> side = EnclosedKeyed(keyed, width, height, Steps::kSideBySide);
    const std::vector<PixelAt> diagonal = EnclosedKeyed(keyed, width, height, Steps::kAlsoDiagonal);
    EXPECT_EQ(Listed(side), Listed(c.sideBySide)) << c.name << ", side-by-side steps";
    EXPECT_EQ(Listed(diagonal), Listed(c.alsoDiagonal)) << c.name << ", also diagonal steps";
  }
}

// ---------------------------------------------------------------- framegen itself

// What a framegen run left: its exit status and what it wrote to standard error.
struct Outcome {
  int exitCode;
  std::string errors;
};

class FileActions {
 public:
  FileActions() { posix_spawn_file_actions_init(&actions_); }
  ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
  // The wrapper destroys the file actions once it goes out of scope; copying is deleted so destroy
  // cannot run twice on the same actions.
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

// Spawns framegen with `args`; its standard error goes to `errorFile`.
Outcome runFramegen(std::vector<std::string> args, const fs::path& errorFile) {
  // argv points into the strings of `args`, which are held until the spawn returns; argv[0] is the
  // program path.
  args.insert(args.begin(), FRAMEGEN_PATH);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  FileActions actions;
  // Standard output is thrown away; standard error is truncated into `errorFile` on every run, so
  // no earlier run's text remains.
  posix_spawn_file_actions_addopen(actions.get(), 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(actions.get(), 2, errorFile.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  // A spawn that fails is returned as exit code −1, with the message in place of standard error.
  if (posix_spawn(&pid, FRAMEGEN_PATH, actions.get(), nullptr, argv.data(), environ) != 0)
    return {-1, std::string("could not start ") + FRAMEGEN_PATH};
  int status = 0;
  waitpid(pid, &status, 0);
  const std::vector<std::uint8_t> errors = readBytes(errorFile);
  // A process ended by a signal also gives −1, which no expected exit code matches.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, std::string(errors.begin(), errors.end())};
}

TEST(Framegen, RegeneratesTheCommittedFramesByteForByte) {
  const fs::path dir = freshWorkDir("regenerated");
  const fs::path out = dir / "frames";
  const Outcome run =
      runFramegen({out.string(), "--sheet", (dir / "frames.png").string()}, dir / "stderr.txt");
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(run.errors, "");
  for (int i = 0; i < kFrames; ++i) {
    const fs::path generated = out / ("vegan" + std::to_string(i) + ".bmp");
    // On a mismatch the committed file is copied next to the generated one, so the two can be
    // compared side by side.
    if (readBytes(generated) == readBytes(committedPath(i))) continue;
    const fs::path committedCopy = dir / ("committed-vegan" + std::to_string(i) + ".bmp");
    fs::copy_file(committedPath(i), committedCopy, fs::copy_options::overwrite_existing);
    ADD_FAILURE() << generated << " differs from the committed " << committedPath(i)
                  << " (copied to " << committedCopy << ")";
  }
  // Exactly 40 entries must be in the output folder; any extra file fails.
  EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), kFrames)
      << "framegen should write exactly the 40 frames into " << out;
  const std::vector<std::uint8_t> sheet = readBytes(dir / "frames.png");
  // These are the eight bytes every PNG file starts with.
  const std::vector<std::uint8_t> pngSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  ASSERT_GE(sheet.size(), pngSignature.size()) << "contact sheet missing";
  EXPECT_TRUE(std::equal(pngSignature.begin(), pngSignature.end(), sheet.begin()))
      << "contact sheet is not a PNG";
}

TEST(Framegen, RejectsBadCommandLinesAndNamesFilesItCannotWrite) {
  const fs::path dir = freshWorkDir("command-line");
  const std::string out = (dir / "out").string();
  const std::string plainFile = (dir / "plain-file").string();
  std::ofstream(plainFile) << "not a folder\n";
  const fs::path blocked = dir / "blocked";
  // A folder at the path of frame 7 makes writing that frame fail.
  fs::create_directories(blocked / "vegan7.bmp");  // a folder where a frame should go
  const std::string missingSheet = (dir / "missing" / "sheet.png").string();
  const std::string usage = "usage: framegen OUTDIR [--sheet FILE.png]";

  struct Case {
    const char* name;
    std::vector<std::string> args;
    int exitCode;
    std::string inErrors;
  };
  // Command-line errors exit with 2 and print the usage line or "unexpected argument"; a folder or
  // file that cannot be written exits with 1 and names its path.
  const Case cases[] = {
      {"no arguments", {}, 2, usage},
      {"--sheet without a file", {out, "--sheet"}, 2, usage},
      {"--sheet twice", {out, "--sheet", out + "/a.png", "--sheet", out + "/b.png"}, 2, usage},
      {"unknown option", {out, "--size", "3"}, 2, "unexpected argument '--size'"},
      {"two folders", {out, out + "2"}, 2, "unexpected argument '" + out + "2'"},
      {"folder is a plain file", {plainFile}, 1, plainFile},
      {"a frame cannot be written", {blocked.string()}, 1, (blocked / "vegan7.bmp").string()},
      {"sheet in a missing folder", {out, "--sheet", missingSheet}, 1, missingSheet},
  };
  for (const Case& c : cases) {
    const Outcome run = runFramegen(c.args, dir / "stderr.txt");
    EXPECT_EQ(run.exitCode, c.exitCode) << c.name << ": " << run.errors;
    // Each case only requires the expected text to appear somewhere in standard error.
    EXPECT_NE(run.errors.find(c.inErrors), std::string::npos)
        << c.name << ": expected \"" << c.inErrors << "\" in \"" << run.errors << "\"";
  }
}

}  // namespace

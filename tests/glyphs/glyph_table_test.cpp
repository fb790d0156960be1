// Tests of orvane_glyphs (tools/glyphs), which rasterises the help text's font at build time:
// the table compiled into the programs is what the rasteriser makes of the font now, the tool
// writes exactly the source that was compiled in, and bad fonts and command lines are refused.

#include "platform/directdraw/glyphs.h"
#include "tools/glyphs/raster.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

// Passed to posix_spawn so the tool runs with this test process's environment.
extern char** environ;

namespace glyphtool {
// Declared in glyphtool, the namespace of Span, so gtest finds it by argument-dependent lookup and
// a failed comparison of span vectors prints row, column and length instead of raw bytes.
void PrintTo(const Span& s, std::ostream* os) {
  *os << "{row " << s.row << ", column " << s.column << ", length " << s.length << "}";
}
}  // namespace glyphtool

namespace {

namespace fs = std::filesystem;
namespace glyphs = directdraw::glyphs;

// Reads the whole file as bytes; a missing or unreadable file gives an empty string rather than an
// error, so callers check for emptiness where it matters.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<unsigned char> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// An empty read records a non-fatal failure that names the path but still returns, so the calling
// test goes on with an empty buffer.
std::vector<unsigned char> UiFontFile() {
  std::vector<unsigned char> file = ReadBytes(ORVANE_FONT);
  EXPECT_FALSE(file.empty()) << "cannot read " << ORVANE_FONT;
  return file;
}

// A fresh folder for one test's files.
fs::path WorkDir(const std::string& name) {
  // Earlier runs' files are removed first, so checks that a file does or does not exist only see
  // what this run made.
  const fs::path dir = fs::path(GLYPHS_WORK_DIR) / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// --- The table compiled in ------------------------------------------------------------------

TEST(GlyphTableTest, CompiledInTableEqualsAFreshRasterisation) {
  const glyphs::FontTable& table = glyphs::ui_font_table;
  // Checked first because a table built at another pixel size cannot match a rasterisation at
  // UI_FONT_PIXEL_SIZE.
  ASSERT_EQ(table.pixelSize, UI_FONT_PIXEL_SIZE);
  const glyphtool::Raster fresh = glyphtool::Rasterise(UiFontFile(), UI_FONT_PIXEL_SIZE);

  EXPECT_EQ(table.ascent, fresh.ascent);
  EXPECT_EQ(table.descent, fresh.descent);
  EXPECT_EQ(table.inkTop, fresh.inkTop);
  EXPECT_EQ(table.inkBottom, fresh.inkBottom);
  EXPECT_EQ(table.inkLeft, fresh.inkLeft);
  EXPECT_EQ(table.renderedGlyphs, fresh.renderedGlyphs);
  // A fatal assertion, because the loop below indexes fresh.glyphs by every i below kGlyphCount.
  ASSERT_EQ(fresh.glyphs.size(), glyphs::kGlyphCount);

  // Each glyph's spans follow the last glyph's, and together they are the whole span list.
  std::size_t next = 0;
  for (std::size_t i = 0; i < glyphs::kGlyphCount; ++i) {
    const glyphs::Glyph& glyph = table.glyphs[i];
    // Index kMissingGlyph is the fallback box; every other index i stands for the character code
    // kFirstPrintable + i.
    const std::string name = i == glyphs::kMissingGlyph
                                 ? std::string("the missing-glyph box")
                                 : "character " + std::to_string(glyphs::kFirstPrintable + i);
    EXPECT_EQ(glyph.advance, fresh.glyphs[i].advance) << name;
    // firstSpan must equal the running total, so glyphs own consecutive, non-overlapping runs of
    // the span list in glyph order.
    ASSERT_EQ(glyph.firstSpan, next) << name;
    // The sum is taken in std::size_t and checked before subspan, which would otherwise read past
    // the end of table.spans.
    ASSERT_LE(std::size_t{glyph.firstSpan} + glyph.spanCount, table.spans.size()) << name;
    next += glyph.spanCount;
    std::vector<glyphtool::Span> spans;
    // The compiled spans are copied into glyphtool::Span so the whole run compares with one vector
    // equality against the rasteriser's list.
    for (const glyphs::Span& s : table.spans.subspan(glyph.firstSpan, glyph.spanCount)) {
      spans.push_back({s.row, s.column, s.length});
    }
    EXPECT_EQ(spans, fresh.glyphs[i].spans) << name;
  }
  // After the last glyph the running total must reach the list's size: no span is left that no
  // glyph owns.
  EXPECT_EQ(next, table.spans.size());
}

// The printable characters have ink (except the space), so the comparison above is not of
// two empty tables.
TEST(GlyphTableTest, HasInkForEveryPrintableCharacterButTheSpace) {
  const glyphs::FontTable& table = glyphs::ui_font_table;
  for (std::size_t i = 0; i < glyphs::kGlyphCount; ++i) {
    const bool space = glyphs::kFirstPrintable + i == ' ';
    // A glyph has no spans exactly when it is the space, so the missing-glyph box and every other
    // printable character must draw something.
    EXPECT_EQ(table.glyphs[i].spanCount == 0, space) << "glyph " << i;
    EXPECT_GT(table.glyphs[i].advance, 0) << "glyph " << i;
  }
}

// --- The rasteriser -------------------------------------------------------------------------

TEST(RasteriseTest, RejectsWhatIsNotAFontNamingTheProblem) {
  // The expected message quotes the input's length, here 1000 bytes.
  const std::vector<unsigned char> garbage(1000, 0x5A);
  try {
    glyphtool::Rasterise(garbage, 13);
    FAIL() << "garbage was accepted as a font";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("cannot read the font file (1000 bytes)"),
              std::string::npos)
        << e.what();
  }
}

TEST(RasteriseTest, RejectsPixelSizesOutOfRange) {
  const std::vector<unsigned char> file = UiFontFile();
  // Zero, a negative size and one past kMaxPixelSize must each be refused with a message that
  // quotes the rejected size.
  for (const std::int32_t size : {0, -3, glyphtool::kMaxPixelSize + 1}) {
    try {
      glyphtool::Rasterise(file, size);
      ADD_FAILURE() << "pixel size " << size << " was accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find("pixel size " + std::to_string(size)), std::string::npos)
          << e.what();
    }
  }
}

TEST(RasteriseTest, AcceptsTheSmallestAndLargestPixelSizes) {
  const std::vector<unsigned char> file = UiFontFile();
  // Both ends of the accepted range must still render every glyph, not merely return a table.
  for (const std::int32_t size : {1, glyphtool::kMaxPixelSize}) {
    const glyphtool::Raster raster = glyphtool::Rasterise(file, size);
    EXPECT_EQ(raster.glyphs.size(), glyphs::kGlyphCount) << size;
    EXPECT_EQ(raster.renderedGlyphs, glyphs::kGlyphCount) << size;
  }
}

// --- The tool -------------------------------------------------------------------------------

struct Outcome {
  // Stays -1 when the tool could not start or did not exit normally.
  int exitCode = -1;
  std::string errors;
};

// Pairs init with destroy; copying is deleted so two objects never destroy the same actions.
class FileActions {
 public:
  FileActions() { posix_spawn_file_actions_init(&actions_); }
  ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

// Runs orvane_glyphs with `args`; its standard error goes to `errorFile`.
Outcome RunTool(std::vector<std::string> args, const fs::path& errorFile) {
  // The tool's path becomes argv[0]; args is taken by value, so this insertion leaves the caller's
  // vector unchanged.
  args.insert(args.begin(), GLYPHS_TOOL_PATH);
  std::vector<char*> argv;
  // posix_spawn wants writable char pointers; they point into args, which outlives the spawn.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  FileActions actions;
  // Standard output is discarded and standard error goes to a truncated file, so the errors read
  // back come from this run only.
  posix_spawn_file_actions_addopen(actions.get(), 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(actions.get(), 2, errorFile.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  // posix_spawn reports failure through its return value; that is turned into exit code -1 with a
  // message in place of the tool's errors.
  if (posix_spawn(&pid, GLYPHS_TOOL_PATH, actions.get(), nullptr, argv.data(), environ) != 0) {
    return {-1, std::string("could not start ") + GLYPHS_TOOL_PATH};
  }
  int status = 0;
  // Waits for the tool to end; a tool killed by a signal yields -1 below.
  waitpid(pid, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadText(errorFile)};
}

// The tool run now writes, byte for byte, the source the build compiled into the programs.
TEST(GlyphToolTest, WritesTheTableCompiledIn) {
  const fs::path dir = WorkDir("fresh");
  const fs::path out = dir / "ui_font_table.cpp";
  const Outcome run =
      RunTool({ORVANE_FONT, std::to_string(UI_FONT_PIXEL_SIZE), out.string()}, dir / "stderr.txt");
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(run.errors, "");
  const std::string fresh = ReadText(out);
  ASSERT_FALSE(fresh.empty());
  // Comparing with == inside EXPECT_TRUE makes a mismatch report the two paths instead of printing
  // both whole sources.
  EXPECT_TRUE(fresh == ReadText(GLYPH_TABLE_SOURCE))
      << "the tool's output " << out << " differs from the source compiled in, "
      << GLYPH_TABLE_SOURCE;
  // A successful run must leave no out.cpp.tmp beside its output.
  EXPECT_FALSE(fs::exists(out.string() + ".tmp"));
}

TEST(GlyphToolTest, RefusesWhatIsNotAFontAndLeavesTheOutputAlone) {
  const fs::path dir = WorkDir("garbage");
  const fs::path font = dir / "garbage.ttf";
  // 1000 bytes, so the tool's message can be matched against the same length quoted by the
  // rasteriser test.
  std::ofstream(font, std::ios::binary) << std::string(1000, 'Z');
  const fs::path out = dir / "out.cpp";
  // The output is filled in advance so the test can see that a failed run leaves it as it was.
  std::ofstream(out) << "earlier output\n";
  const Outcome run = RunTool({font.string(), "13", out.string()}, dir / "stderr.txt");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.errors.find("cannot read the font file (1000 bytes)"), std::string::npos)
      << run.errors;
  // Exactly one newline: the error is a single line.
  EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1)
      << "not one line: " << run.errors;
  EXPECT_EQ(ReadText(out), "earlier output\n");
  EXPECT_FALSE(fs::exists(out.string() + ".tmp"));
}

// A refused command line: args may hold the placeholders FONT and OUT, exitCode is the status
// expected and inErrors is text that must appear in standard error.
struct BadCommandLine {
  const char* name;
  std::vector<std::string> args;
  int exitCode;
  const char* inErrors;
};
// Names a case by its name alone in gtest's output.
void PrintTo(const BadCommandLine& c, std::ostream* os) {
  *os << c.name;
}

class GlyphToolCommandLineTest : public ::testing::TestWithParam<BadCommandLine> {};

TEST_P(GlyphToolCommandLineTest, FailsNamingTheProblem) {
  const BadCommandLine& c = GetParam();
  const fs::path dir = WorkDir(std::string("command_line_") + c.name);
  std::vector<std::string> args = c.args;
  for (std::string& a : args) {
    // The placeholders are filled in here because the output path depends on each case's own
    // folder.
    if (a == "OUT") a = (dir / "out.cpp").string();
    if (a == "FONT") a = ORVANE_FONT;
  }
  const Outcome run = RunTool(args, dir / "stderr.txt");
  EXPECT_EQ(run.exitCode, c.exitCode) << run.errors;
  EXPECT_NE(run.errors.find(c.inErrors), std::string::npos)
      << "expected \"" << c.inErrors << "\" in \"" << run.errors << "\"";
  EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1)
      << "not one line: " << run.errors;
  // No refused command line may create the output file.
  EXPECT_FALSE(fs::exists(dir / "out.cpp"));
}

// Exit 2 is expected for a wrong argument count or an unparseable size, 1 for a size outside
// 1..256 or an unreadable font; each case's name becomes its test name.
INSTANTIATE_TEST_SUITE_P(
    Cases, GlyphToolCommandLineTest,
    ::testing::Values(
        BadCommandLine{"no_arguments", {}, 2, "expected 3 arguments, got 0 (usage: orvane_glyphs"},
        BadCommandLine{"too_few", {"FONT", "13"}, 2, "expected 3 arguments, got 2"},
        BadCommandLine{"too_many", {"FONT", "13", "OUT", "more"}, 2, "expected 3 arguments, got 4"},
        BadCommandLine{"size_not_a_number", {"FONT", "13px", "OUT"}, 2, "pixel size '13px'"},
        BadCommandLine{"size_zero", {"FONT", "0", "OUT"}, 1, "pixel size 0 is outside 1..256"},
        BadCommandLine{"size_too_large", {"FONT", "257", "OUT"}, 1, "pixel size 257"},
        BadCommandLine{"missing_font", {"/no/a.ttf", "13", "OUT"}, 1, "/no/a.ttf: No such file"},
        BadCommandLine{"font_is_a_folder", {"/", "13", "OUT"}, 1, "Is a directory"}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace

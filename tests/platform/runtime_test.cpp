// The run time's checked 16-bit arithmetic and the trace door's failpoint language.
#include <gtest/gtest.h>

#include "platform/environment/environment.h"
#include "platform/runtime/runtime.h"
#include "platform/trace/trace.h"

namespace {

// Integer holds -32768 to 32767; each sum here lands on or next to one end of that range without
// going past it.
TEST(CheckedInteger, AddsAndSubtractsWithinRange) {
  EXPECT_EQ(runtime::AddInteger(32766, 1), 32767);
  EXPECT_EQ(runtime::SubtractInteger(-32767, 1), -32768);
  EXPECT_EQ(runtime::AddInteger(-32768, 1), -32767);
  EXPECT_EQ(runtime::SubtractInteger(32767, 1), 32766);
}

TEST(CheckedInteger, OverflowRaisesInsteadOfWrapping) {
  // Each pair is an operation and the value that it pushes one past its end: 32767 + 1 and -32768
  // - 1.
  const std::pair<runtime::Integer (*)(runtime::Integer, runtime::Integer), runtime::Integer>
      cases[] = {{runtime::AddInteger, 32767}, {runtime::SubtractInteger, -32768}};
  for (const auto& [operation, value] : cases) {
    try {
      operation(value, 1);
      ADD_FAILURE() << value << " did not overflow";
    } catch (const runtime::Error& e) {
      // Overflow is raised as runtime::Error with code kOverflow and the text "Overflow", rather
      // than wrapping.
      EXPECT_EQ(e.code(), runtime::kOverflow);
      EXPECT_STREQ(e.what(), "Overflow");
    }
  }
}

// The expected count, and the expected operation, call number and trailing "+" of the first
// failpoint only.
struct GoodFailpoints {
  const char* text;
  std::size_t count;
  trace::Op op;
  std::uint64_t call;
  bool andLater;
};

TEST(Failpoints, ParseGoodLists) {
  const GoodFailpoints cases[] = {
      {"DirectDrawSurface7.Flip@3", 1, trace::Op::SurfaceFlip, 3, false},
      {"DirectInputDevice.GetDeviceStateKeyboard@1+", 1, trace::Op::DeviceGetDeviceStateKeyboard, 1,
       true},
      {" Root.DirectDrawCreate@1 ; DirectDraw7.SetDisplayMode@2", 2,
       trace::Op::RootDirectDrawCreate, 1, false},
      {";;Runtime.DoEvents@18446744073709551615;", 1, trace::Op::RuntimeDoEvents,
       18446744073709551615u, false},
      {"", 0, trace::Op::Count, 0, false},
  };
  for (const GoodFailpoints& c : cases) {
    const std::vector<trace::Failpoint> points = environment::ParseFailpoints(c.text);
    ASSERT_EQ(points.size(), c.count) << c.text;
    // Skips the element checks when no failpoint is expected, which also keeps points[0] from
    // being read out of range.
    if (c.count == 0) continue;
    EXPECT_EQ(points[0].op, c.op) << c.text;
    EXPECT_EQ(points[0].call, c.call) << c.text;
    EXPECT_EQ(points[0].andLater, c.andLater) << c.text;
  }
}

TEST(Failpoints, RefuseBadListsNamingTheFault) {
  const std::pair<const char*, const char*> cases[] = {
      {"DirectDrawSurface7.Flip", "needs a call number"},
      {"DirectDrawSurface7.Flop@1", "unknown operation \"DirectDrawSurface7.Flop\""},
      {"Flip@1", "unknown operation"},
      {"DirectDrawSurface7.Release@1", "cannot fail"},
      {"Runtime.End@1", "cannot fail"},
      {"DirectDrawSurface7.Flip@0", "from 1 up"},
      {"DirectDrawSurface7.Flip@-1", "from 1 up"},
      {"DirectDrawSurface7.Flip@x", "from 1 up"},
      {"DirectDrawSurface7.Flip@3x", "from 1 up"},
      {"DirectDrawSurface7.Flip@+", "from 1 up"},
      {"DirectDrawSurface7.Flip@99999999999999999999", "from 1 up"},
  };
  for (const auto& [text, fragment] : cases) {
    try {
      environment::ParseFailpoints(text);
      ADD_FAILURE() << text << " was accepted";
    } catch (const environment::BadEnvironment& e) {
      // Uses find rather than a starts-with check, so the variable's name may appear anywhere in
      // the message.
      EXPECT_NE(std::string(e.what()).find("ORVANE_FAILPOINTS: "), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(fragment), std::string::npos) << e.what();
    }
  }
}

// Every operation as the trace writes it, and whether a failpoint can make it fail: written out
// here, so that a renamed or reordered operation shows.
TEST(Operations, AreNamedAsTheTraceWritesThem) {
  // Listed in trace::Op's order, so index i here is the enumerator with value i.
  const std::pair<const char*, bool> expected[] = {
      {"Root.DirectDrawCreate", true},
      {"Root.DirectInputCreate", true},
      {"DirectDraw7.SetCooperativeLevel", true},
      {"DirectDraw7.SetDisplayMode", true},
      {"DirectDraw7.CreateSurface", true},
      {"DirectDraw7.CreateSurfaceFromResource", true},
      {"DirectDraw7.RestoreDisplayMode", true},
      {"DirectDrawSurface7.GetAttachedSurface", true},
      {"DirectDrawSurface7.SetForeColor", true},
      {"DirectDrawSurface7.SetColorKey", true},
      {"DirectDrawSurface7.BltColorFill", true},
      {"DirectDrawSurface7.DrawText", true},
      {"DirectDrawSurface7.Blt", true},
      {"DirectDrawSurface7.Flip", true},
      {"DirectDrawSurface7.Release", false},
      {"DirectInput.CreateDevice", true},
      {"DirectInputDevice.SetCommonDataFormat", true},
      {"DirectInputDevice.SetCooperativeLevel", true},
      {"DirectInputDevice.Acquire", true},
      {"DirectInputDevice.GetDeviceStateKeyboard", true},
      {"DirectInputDevice.Unacquire", true},
      {"Runtime.ShowForm", true},
      {"Runtime.DoEvents", true},
      {"Runtime.Raise", false},
      {"Runtime.Report", false},
      {"Runtime.End", false},
  };
  // Count is the number of operations, so adding an operation without listing it here fails this
  // check.
  ASSERT_EQ(std::size(expected), static_cast<std::size_t>(trace::Op::Count));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const auto& [name, failable] = expected[i];
    SCOPED_TRACE(name);
    const trace::OpName& actual = trace::NameOf(static_cast<trace::Op>(i));
    // The name the trace writes is interface, a dot, then operation.
    EXPECT_EQ(std::string(actual.interface) + "." + std::string(actual.operation), name);
    EXPECT_EQ(actual.failable, failable);
    const std::string failpoint = std::string(name) + "@1";
    // Each failable name with "@1" must parse back to the same Op, and every other name must be
    // refused.
    if (failable) {
      EXPECT_EQ(environment::ParseFailpoints(failpoint).at(0).op, static_cast<trace::Op>(i));
    } else {
      EXPECT_THROW(environment::ParseFailpoints(failpoint), environment::BadEnvironment);
    }
  }
}

}  // namespace

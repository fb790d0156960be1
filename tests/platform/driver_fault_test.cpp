// A driver's fault becomes the run time's error inside the traced operation that met it: the
// trace line says fail with the driver's reason, and the operation changes nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/directdraw/surface_pixels.h"
#include "platform/drivers/registry.h"
#include "platform/root/root.h"
#include "platform/runtime/runtime.h"

namespace {

// What the fake drivers fail at.
struct Faults {
  // Each flag makes one fake driver method throw drivers::Fault; a case sets exactly one of them
  // through a member pointer, and SetUp clears all three before each test.
  bool present = false;
  bool messages = false;
  bool poll = false;
};
// A namespace-scope object, so the fakes read what the test sets after Install has taken them
// over.
Faults faults;

class FakeVideo final : public drivers::Video {
 public:
  std::int32_t CreateWindow(const drivers::WindowSettings&) override { return 1; }
  void ShowWindow() override {}
  void HandleMessages() override {
    if (faults.messages) throw drivers::Fault("fake video: the window is gone");
  }
  void SetExclusive(bool) override {}
  bool CanSetMode(std::int32_t, std::int32_t, std::int32_t) override { return true; }
  void SetMode(std::int32_t, std::int32_t) override {}
  void RestoreMode() override {}
  // With the flag clear this does nothing, so the test reads the shown result only from the
  // surfaces' own pixels.
  void Present(const drivers::Picture&, bool) override {
    if (faults.present) throw drivers::Fault("fake video: cannot show the frame");
  }
  drivers::Picture Shown() override { return {nullptr, 0, 0, 0}; }
  void ShowReport(std::string_view) override {}
};

class FakeKeyboard final : public drivers::Keyboard {
 public:
  // The throw comes before the fill, so on a failed poll this driver has written nothing into
  // state.
  void Poll(std::array<std::uint8_t, 256>& state) override {
    if (faults.poll) throw drivers::Fault("fake keyboard: cannot read the keys");
    state.fill(0);
  }
  bool Finish() override { return true; }
};

class DriverFault : public testing::Test {
 protected:
  // The environment variables are set before runtime::Open is called, and the fake drivers are
  // installed only after it, once for the whole suite.
  static void SetUpTestSuite() {
    // The process id in the file name keeps test processes running at the same time from writing
    // one trace file.
    trace_ = std::filesystem::temp_directory_path() /
             ("orvane-driver-fault-" + std::to_string(getpid()) + ".txt");
    setenv("ORVANE_VIDEO", "headless", 1);
    setenv("ORVANE_TRACE", trace_.c_str(), 1);
    runtime::Open({"Orvane Demo", 0, 0, 4680, 3195, false, 3});
    drivers::Install({std::make_unique<FakeVideo>(), std::make_unique<FakeKeyboard>()}, false);
  }
  static void TearDownTestSuite() { std::filesystem::remove(trace_); }
  void SetUp() override { faults = {}; }

  // The last line of the trace.
  static std::string LastTraceLine() {
    std::ifstream in(trace_);
    std::string line;
    std::string last;
    while (std::getline(in, line)) last = line;
    return last;
  }

  static std::filesystem::path trace_;
};
std::filesystem::path DriverFault::trace_;

// Each case arms one fault, runs the one operation that reaches that driver call, and expects both
// a runtime::Error and a last trace line naming that operation with "fail" and the driver's text.
TEST_F(DriverFault, FailsTheTracedOperationAndChangesNothing) {
  DirectX7 dx;
  // Builds a fullscreen 640x480 display with a primary surface and one attached back buffer, the
  // setup Flip needs.
  std::shared_ptr<DirectDraw7> dd = dx.DirectDrawCreate("");
  dd->SetCooperativeLevel(runtime::hWnd(), DDSCL_FULLSCREEN | DDSCL_ALLOWREBOOT | DDSCL_EXCLUSIVE);
  dd->SetDisplayMode(640, 480, 16, 0, 0);
  DDSURFACEDESC2 desc;
  desc.flags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
  desc.ddsCaps.caps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
  desc.backBufferCount = 1;
  Surface primary = dd->CreateSurface(desc);
  DDSCAPS2 caps;
  caps.caps = DDSCAPS_BACKBUFFER;
  Surface back = primary->GetAttachedSurface(caps);
  // Marks the back buffer's first pixel, so the test can tell whether a flip swapped the buffers.
  directdraw::Pixels(*back)[0] = 0x1234;
  std::shared_ptr<DirectInputDevice> keyboard =
      dx.DirectInputCreate()->CreateDevice("GUID_SysKeyboard");
  keyboard->SetCommonDataFormat(DIFORMAT_KEYBOARD);
  keyboard->Acquire();
  DIKEYBOARDSTATE keys;
  // Every entry starts at 7, so any write by a failed poll shows.
  keys.key.fill(7);

  const struct {
    const char* name;
    // A pointer to one Faults member, so one loop body can arm a different fault in each case.
    bool Faults::*fault;
    std::function<void()> operation;
    std::string line;
  } cases[] = {
      {"Flip", &Faults::present, [&] { primary->Flip(nullptr, DDFLIP_WAIT); },
       "DirectDrawSurface7#1.Flip(nothing, 1) -> fail -2147467259 \"fake video: cannot show the "
       "frame\""},
      {"DoEvents", &Faults::messages, [] { runtime::DoEvents(); },
       "Runtime.DoEvents() -> fail -2147467259 \"fake video: the window is gone\""},
      {"GetDeviceStateKeyboard", &Faults::poll, [&] { keyboard->GetDeviceStateKeyboard(keys); },
       "DirectInputDevice.GetDeviceStateKeyboard() -> fail -2147467259 \"fake keyboard: cannot "
       "read the keys\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared first, so only this case's fault is armed and no earlier one carries over.
    faults = {};
    faults.*c.fault = true;
    try {
      c.operation();
      // Reached only if the operation returned normally, which means the fault was swallowed.
      ADD_FAILURE() << "the driver's fault was not raised";
    } catch (const runtime::Error& e) {
      // Each of the three driver faults comes back with the same code, -2147467259, whatever its
      // text.
      EXPECT_EQ(e.code(), -2147467259);
    }
    EXPECT_EQ(LastTraceLine(), c.line);
  }
  // Checked after all three failures: the marker is still in the back buffer and the primary's
  // first pixel is still 0.
  EXPECT_EQ(directdraw::Pixels(*back)[0], 0x1234) << "a failed flip swapped the buffers";
  EXPECT_EQ(directdraw::Pixels(*primary)[0], 0);
  EXPECT_EQ(keys.key[0], 7) << "a failed poll changed the caller's table";

  faults = {};
  // The same Flip with no fault armed moves the marker to the primary, showing the checks above
  // were not vacuous.
  primary->Flip(nullptr, DDFLIP_WAIT);
  EXPECT_EQ(directdraw::Pixels(*primary)[0], 0x1234) << "a flip that works swaps";
}

}  // namespace

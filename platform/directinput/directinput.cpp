/*
 * Implements the keyboard service's DirectInput calls as traced operations over the keyboard
 * driver. Each method opens a trace::Call, records its arguments when the trace wants them, enters
 * the run time, and hands any failed check to runtime::Fail before it changes any state or marks
 * the call Ok. A device is usable only in order: SetCommonDataFormat, then Acquire, then
 * GetDeviceStateKeyboard. The flags formatSet_ and acquired_ hold that order per device.
 */
#include "platform/directinput/directinput.h"

#include "platform/drivers/driver.h"
#include "platform/runtime/service.h"

namespace {

using trace::Op;

// Status codes passed to runtime::Fail, one for each kind of refusal below.
constexpr Long kInvalidParam = -2147024809;
constexpr Long kDeviceNotRegistered = static_cast<Long>(0x80040154u);
constexpr Long kNotAcquired = static_cast<Long>(0x8007000Cu);

}  // namespace

std::shared_ptr<DirectInputDevice> DirectInput::CreateDevice(std::string_view guid) {
  trace::Call call(Op::InputCreateDevice);
  if (trace::Args* a = call.args()) a->Str(guid);
  runtime::Enter(call);
  if (guid != "GUID_SysKeyboard") runtime::Fail(call, kDeviceNotRegistered, "no such device");
  // Each successful call makes a new device with its own flags, but every device polls the same
  // drivers::keyboard().
  auto device = std::make_shared<DirectInputDevice>();
  call.Ok();
  return device;
}

void DirectInputDevice::SetCommonDataFormat(Long format) {
  trace::Call call(Op::DeviceSetCommonDataFormat);
  if (trace::Args* a = call.args()) a->Int(format);
  runtime::Enter(call);
  if (format != DIFORMAT_KEYBOARD) runtime::Fail(call, kInvalidParam, "not a keyboard format");
  formatSet_ = true;
  call.Ok();
}

void DirectInputDevice::SetCooperativeLevel(Long hWnd, Long flags) {
  trace::Call call(Op::DeviceSetCooperativeLevel);
  if (trace::Args* a = call.args()) a->Int(hWnd).Int(flags);
  runtime::Enter(call);
  if (hWnd == 0 || hWnd != runtime::hWnd()) {
    runtime::Fail(call, kInvalidParam, "not the window of the start-up form");
  }
  // Access and focus must each be exactly one bit, and no other bits may be set. For example, 6
  // (non-exclusive, foreground) passes; 3 fails access, 16 has an unknown bit, and 9 (exclusive,
  // background) is refused by the last clause.
  const Long access = flags & (DISCL_EXCLUSIVE | DISCL_NONEXCLUSIVE);
  const Long focus = flags & (DISCL_FOREGROUND | DISCL_BACKGROUND);
  const Long known = DISCL_EXCLUSIVE | DISCL_NONEXCLUSIVE | DISCL_FOREGROUND | DISCL_BACKGROUND;
  if ((flags & ~known) != 0 || access == (DISCL_EXCLUSIVE | DISCL_NONEXCLUSIVE) || access == 0 ||
      focus == (DISCL_FOREGROUND | DISCL_BACKGROUND) || focus == 0 ||
      flags == (DISCL_EXCLUSIVE | DISCL_BACKGROUND)) {
    runtime::Fail(call, kInvalidParam, "unsupported cooperative level");
  }
  call.Ok();
}

void DirectInputDevice::Acquire() {
  trace::Call call(Op::DeviceAcquire);
  runtime::Enter(call);
  if (!formatSet_) runtime::Fail(call, kInvalidParam, "no data format set");
  acquired_ = true;
  call.Ok();
}

void DirectInputDevice::GetDeviceStateKeyboard(DIKEYBOARDSTATE& state) {
  trace::Call call(Op::DeviceGetDeviceStateKeyboard);
  runtime::Enter(call);
  if (!acquired_) runtime::Fail(call, kNotAcquired, "the device is not acquired");
  // The driver fills a local table. The caller's state is assigned only after runtime::Drive
  // returns, so a poll that fails leaves it untouched.
  std::array<std::uint8_t, 256> now;
  runtime::Drive(call, [&] { drivers::keyboard().Poll(now); });
  state.key = now;
  call.Ok();
}

void DirectInputDevice::Unacquire() {
  trace::Call call(Op::DeviceUnacquire);
  runtime::Enter(call);
  // Unacquire clears only acquired_; formatSet_ stays set, so Acquire can follow again without
  // setting the format.
  acquired_ = false;
  call.Ok();
}

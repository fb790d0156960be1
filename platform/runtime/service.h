// For the platform services only: how an operation fails. Every service operation opens a
// trace::Call, checks its failpoint with Enter, and fails with Fail, or through Drive when a
// driver meets a fault; each writes the call's trace line and raises the run time's error.
#pragma once

#include <string_view>

#include "platform/drivers/driver.h"
#include "platform/runtime/runtime.h"

namespace runtime {

// The platform's unspecified failure: a failure injected by a failpoint, or a driver's fault.
inline constexpr Long kUnspecifiedFailure = -2147467259;

// Fails the call when a failpoint says so (after its arguments are filled in).
void Enter(trace::Call& call);
// Fails the call with a code and text.
[[noreturn]] void Fail(trace::Call& call, Long code, std::string_view text);

// Runs a driver's part of an operation: a driver fault fails the call with the driver's reason.
template <class Work>
auto Drive(trace::Call& call, Work&& work) -> decltype(work()) {
  try {
    return work();
  } catch (const drivers::Fault& fault) {
    Fail(call, kUnspecifiedFailure, fault.what());
  }
}

}  // namespace runtime

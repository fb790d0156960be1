/*
 * Creates the display and input service objects, each call passing the trace door, where an
 * injected failure throws before anything is made.
 */
#include "platform/root/root.h"

#include "platform/runtime/service.h"

namespace {

constexpr runtime::Long kInvalidParams = -2147024809;

}  // namespace

std::shared_ptr<DirectDraw7> DirectX7::DirectDrawCreate(std::string_view guid) {
  trace::Call call(trace::Op::RootDirectDrawCreate);
  if (trace::Args* a = call.args()) a->Str(guid);
  runtime::Enter(call);
  // Only the empty guid, the default driver, is accepted; Fail throws, so no object is made for
  // any other name.
  if (!guid.empty()) runtime::Fail(call, kInvalidParams, "no display driver of that name");
  auto dd = std::make_shared<DirectDraw7>();
  call.Ok();
  return dd;
}

std::shared_ptr<DirectInput> DirectX7::DirectInputCreate() {
  trace::Call call(trace::Op::RootDirectInputCreate);
  runtime::Enter(call);
  auto input = std::make_shared<DirectInput>();
  call.Ok();
  return input;
}

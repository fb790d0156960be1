// Playing a parsed key script back, poll by poll.
#include <algorithm>

#include "platform/drivers/keyscript/keyscript.h"

namespace drivers::keyscript {

// A snap's name is read from names_ at `at` up to its NUL and joined to the script's folder. A
// hold's entry in keys_ is a count byte and then that many codes, e.g. bytes 2, 0x1C, 0x39 set
// bits 0x1C and 0x39.
KeyScriptStep KeyScript::Step(std::size_t step) const {
  const Stored& stored = steps_[step];
  if (stored.polls == 0)
    return SnapStep{source_.parent_path() / (names_.c_str() + stored.at), stored.line};
  HoldStep hold{stored.polls, {}, stored.line};
  const std::uint8_t* keys = keys_.data() + stored.at;
  for (const std::uint8_t code : std::span(keys + 1, *keys)) hold.keys.set(code);
  return hold;
}

ScriptedKeys::ScriptedKeys(KeyScript script, SnapFn snap)
    : script_(std::move(script)), snap_(std::move(snap)) {
  // tailStart_ ends one past the last hold, or 0 with no hold; for hold, snap, hold, snap, snap it
  // is 3.
  for (std::size_t i = 0; i < script_.StepCount(); ++i)
    if (!script_.IsSnap(i)) tailStart_ = i + 1;
}

void ScriptedKeys::Poll(std::span<std::uint8_t, 256> state) {
  // Only when the hold is used up are steps run, snaps in order, up to the next hold. next_ moves
  // on before the callback, so a snap that throws is not run again.
  if (left_ == 0) {
    held_.fill(0);
    while (next_ < script_.StepCount()) {
      const KeyScriptStep step = script_.Step(next_++);
      if (const auto* hold = std::get_if<HoldStep>(&step)) {
        for (std::size_t code = 0; code < held_.size(); ++code)
          held_[code] = hold->keys.test(code) ? 0x80 : 0;
        left_ = hold->polls;
        break;
      }
      snap_(std::get<SnapStep>(step).file);
    }
  }
  // Past the last step left_ stays 0 and held_ stays cleared, so each later poll sees no key down.
  if (left_ > 0) --left_;
  std::copy(held_.begin(), held_.end(), state.begin());
}

void ScriptedKeys::Finish() {
  left_ = 0;
  held_.fill(0);
  // A second call finds next_ at or past tailStart_ and keeps the range already recorded for
  // SkippedSnaps.
  if (next_ < tailStart_) {
    skippedBegin_ = next_;
    skippedEnd_ = tailStart_;
    next_ = tailStart_;
  }
  // Only snaps follow the last hold.
  while (next_ < script_.StepCount()) snap_(std::get<SnapStep>(script_.Step(next_++)).file);
}

std::vector<SnapStep> ScriptedKeys::SkippedSnaps() const {
  std::vector<SnapStep> skipped;
  for (std::size_t i = skippedBegin_; i < skippedEnd_; ++i)
    if (script_.IsSnap(i)) skipped.push_back(std::get<SnapStep>(script_.Step(i)));
  return skipped;
}

}  // namespace drivers::keyscript

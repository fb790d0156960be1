#include "programs/orvane/sprite.h"

#include "ddraw/sprite_set.h"

// The state the key commands change; Zoom stays 0 until StartSprites sets it to 1.
Integer CurFrame = 0;
Single Zoom = 0;
std::array<Surface, 40> Frames;

namespace {
constexpr Integer kSize = 60;
constexpr Long kLeft = 0;
constexpr Long kTop = 0;
}  // namespace

void StartSprites() {
  CurFrame = 0;
  Zoom = 1;
}

void LoadFrames() {
  // last is 39, so all 40 frames load, each 60 by 60 pixels.
  const Integer last = static_cast<Integer>(Frames.size() - 1);
  for (Integer i = 0; i <= last; ++i) {
    LoadFrame(Frames[static_cast<std::size_t>(i)], FrameResourceName(i), kSize, kSize, 0);
  }
}

void DrawSprites() {
  // A CurFrame outside 0..39 raises the subscript error before Frames is indexed.
  runtime::CheckIndex(CurFrame, 0, static_cast<Long>(Frames.size() - 1));
  DrawSprite(kLeft, kTop, kSize, kSize, Zoom, Frames[static_cast<std::size_t>(CurFrame)]);
}

void ReleaseFrames() {
  // Assigns null to every frame, including frames that were never loaded.
  for (Surface& frame : Frames) frame = nullptr;
}

void ZoomSpritesIn() {
  Zoom = ZoomIn(Zoom);
}
void ZoomSpritesOut() {
  Zoom = ZoomOut(Zoom);
}
void PreviousSpriteFrames() {
  CurFrame = static_cast<Integer>(PreviousFrame(CurFrame));
}
void NextSpriteFrames() {
  CurFrame = static_cast<Integer>(NextFrame(CurFrame));
}

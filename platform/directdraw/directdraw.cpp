/*
 * Implements the display object and its surfaces in software. Each surface is a width x height
 * vector of RGB565 pixels whose pitch equals its width. Every operation opens a trace call,
 * records its arguments, enters through runtime::Enter and checks its arguments before it changes
 * any state. DirectDraw7 keeps the cooperative level and the display mode and gates CreateSurface
 * on them. The primary it makes owns its back buffer, and Flip presents the back buffer's pixels
 * and then swaps the two vectors. Drawing is left to the pixels and glyphs helpers, which rely on
 * the rectangles checked here.
 */
#include "platform/directdraw/directdraw.h"

#include <string>
#include <utility>

#include "platform/directdraw/glyphs.h"
#include "platform/directdraw/pixels.h"
#include "platform/directdraw/surface_pixels.h"
#include "platform/drivers/driver.h"
#include "platform/resources/resources.h"
#include "platform/runtime/service.h"

namespace {

using trace::Op;

// Failure codes of the surface service.
constexpr Long kInvalidParams = -2147024809;
constexpr Long kOutOfMemory = -2147024882;
constexpr Long kNoExclusiveMode = static_cast<Long>(0x887600E1u);
constexpr Long kInvalidMode = static_cast<Long>(0x887600F0u);
constexpr Long kPrimaryExists = static_cast<Long>(0x88760230u);
constexpr Long kNotFound = static_cast<Long>(0x887600FFu);
constexpr Long kNotFlippable = static_cast<Long>(0x88760246u);
constexpr Long kInvalidRect = static_cast<Long>(0x88760096u);
constexpr Long kNoColorKey = static_cast<Long>(0x887600D7u);
constexpr Long kUnsupported = static_cast<Long>(0x80004001u);
constexpr Long kBadBitmap = static_cast<Long>(0x88760100u);

// Surface ids start at 1 so that 0 can stand for no surface in the trace lines of Flip and Blt.
int nextSurfaceId = 1;
// Held weakly, it expires once the last reference to the primary is gone, and only then can
// CreateSurface make a new chain.
std::weak_ptr<DirectDrawSurface7> livePrimary;

void Describe(trace::Args* a, const DDSURFACEDESC2& d) {
  a->Record({{"flags", d.flags},
             {"height", d.height},
             {"width", d.width},
             {"caps", d.ddsCaps.caps},
             {"backbuffers", d.backBufferCount}},
            true);
}

void Rectangle(trace::Args* a, const RECT& r) {
  a->Rect(r.Left, r.Top, r.Right, r.Bottom);
}

// Whether r is a non-empty rectangle inside a width x height surface.
bool Inside(const RECT& r, Long width, Long height) {
  // Right and Bottom are exclusive: {0, 0, 640, 480} fits a 640 x 480 surface, {0, 0, 0, 480} is
  // empty and fails, and {0, 0, 641, 480} sticks out and fails.
  return 0 <= r.Left && r.Left < r.Right && r.Right <= width && 0 <= r.Top && r.Top < r.Bottom &&
         r.Bottom <= height;
}

directdraw::pixels::Box BoxOf(const RECT& r) {
  return {r.Left, r.Top, r.Right, r.Bottom};
}

// The text font: glyphs rasterised at build time into a constant table, so it cannot fail.
directdraw::glyphs::Font TextFont() noexcept {
  return directdraw::glyphs::LoadUiFont();
}

}  // namespace

std::uint16_t* directdraw::Pixels(DirectDrawSurface7& surface) {
  return surface.pixels_.data();
}

void DirectDraw7::SetCooperativeLevel(Long hWnd, Long flags) {
  trace::Call call(Op::DirectDrawSetCooperativeLevel);
  if (trace::Args* a = call.args()) a->Int(hWnd).Int(flags);
  runtime::Enter(call);
  // A zero handle is refused outright, and so is any handle other than the start-up form's window.
  if (hWnd == 0 || hWnd != runtime::hWnd()) {
    runtime::Fail(call, kInvalidParams, "not the window of the start-up form");
  }
  // Only two levels are accepted: exclusive full screen (1 | 2 | 16 = 19) or normal (8).
  constexpr Long kExclusive = DDSCL_FULLSCREEN | DDSCL_ALLOWREBOOT | DDSCL_EXCLUSIVE;
  if (flags != kExclusive && flags != DDSCL_NORMAL) {
    runtime::Fail(call, kInvalidParams, "unsupported cooperative level");
  }
  runtime::Drive(call, [&] { drivers::video().SetExclusive(flags == kExclusive); });
  // This is set only after the driver accepted the change, so a failed driver call keeps the old
  // level.
  exclusive_ = flags == kExclusive;
  call.Ok();
}

void DirectDraw7::SetDisplayMode(Long width, Long height, Long bitsPerPixel, Long refreshRate,
                                 Long flags) {
  trace::Call call(Op::DirectDrawSetDisplayMode);
  if (trace::Args* a = call.args()) {
    a->Int(width).Int(height).Int(bitsPerPixel).Int(refreshRate).Int(flags);
  }
  runtime::Enter(call);
  // The mode needs the exclusive level, which is why InitDDraw sets the level first.
  if (!exclusive_) runtime::Fail(call, kNoExclusiveMode, "the exclusive level is not held");
  if (refreshRate != 0 || flags != 0) {
    runtime::Fail(call, kInvalidParams, "only the default refresh rate and no flags");
  }
  // The driver is asked first, so an unsupported mode fails before anything on the display
  // changes.
  if (!runtime::Drive(call,
                      [&] { return drivers::video().CanSetMode(width, height, bitsPerPixel); })) {
    runtime::Fail(call, kInvalidMode, "the display cannot run at this mode");
  }
  runtime::Drive(call, [&] { drivers::video().SetMode(width, height); });
  // The size is kept for CreateSurface, and modeSet_ tells RestoreDisplayMode that there is a mode
  // to undo.
  modeSet_ = true;
  width_ = width;
  height_ = height;
  call.Ok();
}

Surface DirectDraw7::CreateSurface(DDSURFACEDESC2& desc) {
  trace::Call call(Op::DirectDrawCreateSurface);
  if (trace::Args* a = call.args()) Describe(a, desc);
  runtime::Enter(call);
  constexpr Long kChain = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
  // Only one shape is accepted, the one the display module asks for: flags 1 | 32, caps 512 | 16 |
  // 8, one back buffer and no size of its own.
  if (desc.flags != (DDSD_CAPS | DDSD_BACKBUFFERCOUNT) || desc.ddsCaps.caps != kChain ||
      desc.backBufferCount != 1 || desc.width != 0 || desc.height != 0) {
    runtime::Fail(call, kInvalidParams, "only a primary surface with one back buffer");
  }
  if (!exclusive_) runtime::Fail(call, kNoExclusiveMode, "the exclusive level is not held");
  if (!livePrimary.expired()) runtime::Fail(call, kPrimaryExists, "the primary surface exists");
  Long width = width_;
  Long height = height_;
  // Without SetDisplayMode, the chain takes the size of the picture the display is showing at that
  // moment.
  if (!modeSet_) {
    const drivers::Picture desktop = drivers::video().Shown();
    width = desktop.width;
    height = desktop.height;
  }
  Surface primary;
  try {
    // Both buffers are allocated inside the try, so a failed allocation becomes an out-of-memory
    // failure of the call, and livePrimary is set only after both exist.
    primary = std::make_shared<DirectDrawSurface7>(width, height, kChain);
    primary->backBuffer_ = std::make_shared<DirectDrawSurface7>(
        width, height, DDSCAPS_BACKBUFFER | DDSCAPS_FLIP | DDSCAPS_COMPLEX);
  } catch (const std::bad_alloc&) {
    runtime::Fail(call, kOutOfMemory, "out of memory");
  }
  livePrimary = primary;
  call.Ok(primary->id_);
  return primary;
}

Surface DirectDraw7::CreateSurfaceFromResource(std::string_view file, std::string_view name,
                                               DDSURFACEDESC2& desc) {
  trace::Call call(Op::DirectDrawCreateSurfaceFromResource);
  if (trace::Args* a = call.args()) {
    a->Str(file).Str(name);
    Describe(a, desc);
  }
  runtime::Enter(call);
  // An empty file name means the running program's own resources; any other file is reported as
  // not found.
  if (!file.empty()) runtime::Fail(call, kNotFound, "only the running program's own resources");
  if (desc.flags != (DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH) ||
      desc.ddsCaps.caps != DDSCAPS_OFFSCREENPLAIN || desc.backBufferCount != 0) {
    runtime::Fail(call, kInvalidParams, "only an offscreen surface of a given width and height");
  }
  const resources::Resource* resource = resources::Find(resources::RT_BITMAP, name);
  if (resource == nullptr) runtime::Fail(call, kNotFound, "no bitmap resource of that name");
  resources::Bitmap bitmap;
  if (const std::string why = resources::DecodeBitmap(resource->data, bitmap); !why.empty()) {
    runtime::Fail(call, kBadBitmap, "the bitmap resource cannot be read: " + why);
  }
  // The description must name the bitmap's exact size: asking for 64 x 64 of a 64 x 32 bitmap
  // fails rather than scaling.
  if (desc.width != bitmap.width || desc.height != bitmap.height) {
    runtime::Fail(call, kInvalidParams, "the size asked for is not the bitmap's");
  }
  auto surface =
      std::make_shared<DirectDrawSurface7>(bitmap.width, bitmap.height, DDSCAPS_OFFSCREENPLAIN);
  surface->pixels_ = std::move(bitmap.pixels);
  call.Ok(surface->id_);
  return surface;
}

void DirectDraw7::RestoreDisplayMode() {
  trace::Call call(Op::DirectDrawRestoreDisplayMode);
  runtime::Enter(call);
  // Without a mode set, the driver is not called, so a second call, or one after a failed set-up,
  // does nothing but trace.
  if (modeSet_) runtime::Drive(call, [] { drivers::video().RestoreMode(); });
  modeSet_ = false;
  call.Ok();
}

DirectDrawSurface7::DirectDrawSurface7(Long width, Long height, Long caps)
    : id_(nextSurfaceId++),
      width_(width),
      height_(height),
      caps_(caps),
      pixels_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0) {}

DirectDrawSurface7::~DirectDrawSurface7() {
  trace::Call call(Op::SurfaceRelease, id_);
  call.Value(0);
}

Surface DirectDrawSurface7::GetAttachedSurface(DDSCAPS2& caps) {
  trace::Call call(Op::SurfaceGetAttachedSurface, id_);
  if (trace::Args* a = call.args()) {
    a->Record(
        {{"caps", caps.caps}, {"caps2", caps.caps2}, {"caps3", caps.caps3}, {"caps4", caps.caps4}},
        true);
  }
  runtime::Enter(call);
  // Only the back buffer of a chain's primary can be asked for, with every other caps word 0; an
  // offscreen surface has no backBuffer_ and fails here.
  if (caps.caps != DDSCAPS_BACKBUFFER || caps.caps2 != 0 || caps.caps3 != 0 || caps.caps4 != 0 ||
      !backBuffer_) {
    runtime::Fail(call, kNotFound, "no attached surface has these capabilities");
  }
  call.Ok(backBuffer_->id_);
  return backBuffer_;
}

void DirectDrawSurface7::SetForeColor(Long color) {
  trace::Call call(Op::SurfaceSetForeColor, id_);
  if (trace::Args* a = call.args()) a->Int(color);
  runtime::Enter(call);
  // The colour is 0xBBGGRR with red in the low byte: 0x0000FF becomes Rgb565(255, 0, 0) = 0xF800,
  // and 0xFFFFFF becomes 0xFFFF.
  if (color < 0 || color > 0xFFFFFF) runtime::Fail(call, kInvalidParams, "not a colour");
  const auto c = static_cast<unsigned>(color);
  foreColor_ = Rgb565(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
  call.Ok();
}

void DirectDrawSurface7::Flip(const Surface& target, Long flags) {
  trace::Call call(Op::SurfaceFlip, id_);
  if (trace::Args* a = call.args()) a->Surface(target ? target->id_ : 0).Int(flags);
  runtime::Enter(call);
  if (!backBuffer_) runtime::Fail(call, kNotFlippable, "not the front of a flipping chain");
  // The only flip taken is to the chain's own back buffer, given as null or as that surface, and
  // with no flag but DDFLIP_WAIT.
  if ((target && target != backBuffer_) || (flags & ~DDFLIP_WAIT) != 0) {
    runtime::Fail(call, kInvalidParams, "flip to the chain's next surface, with DDFLIP_WAIT");
  }
  // The back buffer is shown first: a present that fails swaps nothing.
  const drivers::Picture next{backBuffer_->pixels_.data(), width_, height_, width_};
  runtime::Drive(call, [&] { drivers::video().Present(next, (flags & DDFLIP_WAIT) != 0); });
  // Swapping the vectors makes the shown image the primary's pixels, and the back buffer then
  // holds the frame that was shown before.
  pixels_.swap(backBuffer_->pixels_);
  call.Ok();
}

void DirectDrawSurface7::SetColorKey(Long flags, DDCOLORKEY& key) {
  trace::Call call(Op::SurfaceSetColorKey, id_);
  if (trace::Args* a = call.args())
    a->Int(flags).Record({{"low", key.low}, {"high", key.high}}, false);
  runtime::Enter(call);
  if (flags != DDCKEY_SRCBLT) runtime::Fail(call, kInvalidParams, "only a source blit key");
  if (key.low != key.high) runtime::Fail(call, kUnsupported, "only a single key colour");
  keyed_ = true;
  // Only the low 16 bits are kept, because the key is compared with raw RGB565 source pixels in
  // keyed blits.
  key_ = static_cast<std::uint16_t>(key.low & 0xFFFF);
  call.Ok();
}

Long DirectDrawSurface7::BltColorFill(RECT& dest, Long value) {
  trace::Call call(Op::SurfaceBltColorFill, id_);
  if (trace::Args* a = call.args()) {
    Rectangle(a, dest);
    a->Int(value);
  }
  runtime::Enter(call);
  if (!Inside(dest, width_, height_)) {
    runtime::Fail(call, kInvalidRect, "the rectangle is empty or outside the surface");
  }
  directdraw::pixels::Fill({pixels_.data(), width_, height_, width_}, BoxOf(dest),
                           static_cast<std::uint16_t>(value & 0xFFFF));
  call.Ok();
  return 0;
}

void DirectDrawSurface7::DrawText(Long x, Long y, std::string_view text, bool atCurrentPosition) {
  trace::Call call(Op::SurfaceDrawText, id_);
  if (trace::Args* a = call.args()) a->Int(x).Int(y).Str(text).Bool(atCurrentPosition);
  runtime::Enter(call);
  // Text at the current position is refused; the font's DrawText does the clipping at the surface
  // edges.
  if (atCurrentPosition) runtime::Fail(call, kUnsupported, "text only at a given position");
  TextFont().DrawText({pixels_.data(), width_, height_, width_}, x, y, text, foreColor_);
  call.Ok();
}

Long DirectDrawSurface7::Blt(RECT& dest, const Surface& source, RECT& srcRect, Long flags) {
  trace::Call call(Op::SurfaceBlt, id_);
  if (trace::Args* a = call.args()) {
    Rectangle(a, dest);
    a->Surface(source ? source->id_ : 0);
    Rectangle(a, srcRect);
    a->Int(flags);
  }
  runtime::Enter(call);
  if (!source || source.get() == this) {
    runtime::Fail(call, kInvalidParams, "the source must be another surface");
  }
  if ((flags & ~(DDBLT_KEYSRC | DDBLT_WAIT)) != 0) {
    runtime::Fail(call, kUnsupported, "unsupported blit flags");
  }
  const bool keyed = (flags & DDBLT_KEYSRC) != 0;
  // A keyed blit needs a key set on the source by SetColorKey beforehand.
  if (keyed && !source->keyed_) runtime::Fail(call, kNoColorKey, "the source has no colour key");
  if (!Inside(dest, width_, height_)) {
    runtime::Fail(call, kInvalidRect, "the destination rectangle is empty or outside the surface");
  }
  if (!Inside(srcRect, source->width_, source->height_)) {
    runtime::Fail(call, kInvalidRect, "the source rectangle is empty or outside the surface");
  }
  // Both views use a pitch equal to the surface width, and any scaling between the two rectangles'
  // sizes is left to Blit and BlitKeyed.
  const directdraw::pixels::View to{pixels_.data(), width_, height_, width_};
  const directdraw::pixels::ConstView from{source->pixels_.data(), source->width_, source->height_,
                                           source->width_};
  if (keyed) {
    directdraw::pixels::BlitKeyed(to, BoxOf(dest), from, BoxOf(srcRect), source->key_);
  } else {
    directdraw::pixels::Blit(to, BoxOf(dest), from, BoxOf(srcRect));
  }
  call.Ok();
  return 0;
}

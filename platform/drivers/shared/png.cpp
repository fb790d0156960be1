#include "platform/drivers/shared/png.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

namespace drivers {
namespace {

namespace fs = std::filesystem;

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Frees what libpng holds for a png_image, whichever way the scope is left.
class ImageGuard {
 public:
  ImageGuard() { image_.version = PNG_IMAGE_VERSION; }
  ~ImageGuard() { png_image_free(&image_); }
  ImageGuard(const ImageGuard&) = delete;
  ImageGuard& operator=(const ImageGuard&) = delete;

  png_image& Get() { return image_; }

 private:
  png_image image_{};
};

std::string SystemReason() {
  return std::error_code(errno, std::generic_category()).message();
}

[[noreturn]] void Fail(const std::filesystem::path& file, const std::string& what) {
  throw PngError(file.string() + ": " + what);
}

void CheckSize(const std::filesystem::path& file, int width, int height) {
  if (width < 1 || width > kMaxPngSide || height < 1 || height > kMaxPngSide)
    Fail(file, "cannot write a " + std::to_string(width) + "x" + std::to_string(height) +
                   " PNG (sides must be 1 to " + std::to_string(kMaxPngSide) + ")");
}

// Why reading failed: the system's reason for a failed read, a file that
// ends too soon, or what libpng found wrong with the data.
std::string ReadFailure(std::FILE* stream, const png_image& image) {
  if (std::ferror(stream)) return SystemReason();
  if (std::feof(stream)) return "the file ends too soon";
  return image.message;
}

// Writes rgb as a PNG to stream and closes it. Returns why that failed, or
// "" when it did not.
std::string Encode(FilePtr stream, std::span<const std::uint8_t> rgb, int width, int height) {
  std::string failure;
  {
    ImageGuard guard;
    png_image& image = guard.Get();
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    errno = 0;
    if (!png_image_write_to_stdio(&image, stream.get(), 0, rgb.data(),
                                  static_cast<png_int_32>(width) * 3, nullptr))
      failure = std::ferror(stream.get()) ? SystemReason() : std::string(image.message);
  }
  errno = 0;
  if (std::fclose(stream.release()) != 0 && failure.empty()) failure = SystemReason();
  return failure;
}

// A new file beside a target, under a name no other writer uses, that is
// renamed over the target once it is whole. Removed unless it was renamed.
class TemporaryFile {
 public:
  explicit TemporaryFile(const fs::path& target) {
    static std::atomic<unsigned> counter = 0;
    const std::string prefix = target.filename().string() + ".tmp-" + std::to_string(::getpid());
    // A name can be taken by a file a killed writer left behind.
    for (int attempt = 0; attempt < 100; ++attempt) {
      path_ = target.parent_path() / (prefix + "-" + std::to_string(counter++));
      errno = 0;
      const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd >= 0) {
        stream_.reset(::fdopen(fd, "wb"));
        if (!stream_) {
          failure_ = SystemReason();
          ::close(fd);
          Remove();
        }
        return;
      }
      if (errno != EEXIST) break;
    }
    failure_ = SystemReason();
    path_.clear();
  }
  ~TemporaryFile() { Remove(); }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  // The open file, or null when it could not be made (Failure says why).
  FilePtr& Stream() { return stream_; }
  const std::string& Failure() const { return failure_; }

  // Returns why renaming failed, or "" when the file is now the target.
  std::string RenameTo(const fs::path& target) {
    errno = 0;
    if (std::rename(path_.c_str(), target.c_str()) != 0) return SystemReason();
    path_.clear();
    return "";
  }

 private:
  void Remove() {
    if (!path_.empty()) ::unlink(path_.c_str());
    path_.clear();
  }

  fs::path path_;  // empty once renamed or removed
  FilePtr stream_;
  std::string failure_;
};

}  // namespace

void WritePng(const std::filesystem::path& file, const std::uint16_t* pixels, int width, int height,
              int pitchPixels) {
  CheckSize(file, width, height);
  if (pitchPixels < width)
    Fail(file, "cannot write a PNG with rows " + std::to_string(pitchPixels) +
                   " pixels apart, less than its width " + std::to_string(width));
  if (!pixels) Fail(file, "cannot write a PNG without pixels");

  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
                                3);
  auto out = rgb.begin();
  for (int y = 0; y < height; ++y) {
    const std::uint16_t* row = pixels + static_cast<std::ptrdiff_t>(y) * pitchPixels;
    for (int x = 0; x < width; ++x) {
      const std::array<std::uint8_t, 3> widened = WidenRgb565(row[x]);
      out = std::copy(widened.begin(), widened.end(), out);
    }
  }
  WriteRgbPng(file, rgb, width, height);
}

void WriteRgbPng(const std::filesystem::path& file, std::span<const std::uint8_t> rgb, int width,
                 int height) {
  CheckSize(file, width, height);
  const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
  if (rgb.size() != rowBytes * static_cast<std::size_t>(height))
    Fail(file, "cannot write a " + std::to_string(width) + "x" + std::to_string(height) +
                   " PNG from " + std::to_string(rgb.size()) + " bytes of RGB");

  std::error_code error;
  const fs::file_status status = fs::status(file, error);
  if (fs::exists(status) && !fs::is_regular_file(status)) {
    // A device or a pipe is written as it is: it cannot hold a half-written picture, and
    // renaming over it would replace it.
    errno = 0;
    FilePtr stream(std::fopen(file.c_str(), "wb"));
    if (!stream) Fail(file, "cannot write PNG: " + SystemReason());
    const std::string failure = Encode(std::move(stream), rgb, width, height);
    if (!failure.empty()) Fail(file, "cannot write PNG: " + failure);
    return;
  }

  // Through a link, the file it points to is replaced and the link stays.
  fs::path target = file;
  if (fs::is_symlink(file, error)) {
    fs::path followed = fs::canonical(file, error);
    if (!error) target = std::move(followed);
  }
  TemporaryFile temporary(target);
  if (!temporary.Stream()) Fail(file, "cannot write PNG: " + temporary.Failure());
  std::string failure;
  // A picture written again keeps the permissions the old one had.
  errno = 0;
  if (fs::is_regular_file(status) &&
      ::fchmod(::fileno(temporary.Stream().get()),
               static_cast<mode_t>(status.permissions() & fs::perms::mask)) != 0)
    failure = SystemReason();
  if (failure.empty()) failure = Encode(std::move(temporary.Stream()), rgb, width, height);
  if (failure.empty()) failure = temporary.RenameTo(target);
  if (!failure.empty()) Fail(file, "cannot write PNG: " + failure);
}

RgbImage ReadPng(const std::filesystem::path& file) {
  errno = 0;
  const FilePtr stream(std::fopen(file.c_str(), "rb"));
  if (!stream) Fail(file, "cannot open PNG: " + SystemReason());

  ImageGuard guard;
  png_image& image = guard.Get();
  errno = 0;
  if (!png_image_begin_read_from_stdio(&image, stream.get()))
    Fail(file, "cannot read PNG: " + ReadFailure(stream.get(), image));
  if (image.width > static_cast<png_uint_32>(kMaxPngSide) ||
      image.height > static_cast<png_uint_32>(kMaxPngSide))
    Fail(file, "cannot read a " + std::to_string(image.width) + "x" + std::to_string(image.height) +
                   " PNG (sides must be at most " + std::to_string(kMaxPngSide) + ")");

  RgbImage picture;
  picture.width = static_cast<int>(image.width);
  picture.height = static_cast<int>(image.height);
  image.format = PNG_FORMAT_RGB;
  const std::size_t rowBytes = static_cast<std::size_t>(picture.width) * 3;
  // Zeroed, so that pixels with alpha are laid over black.
  picture.rgb.assign(rowBytes * static_cast<std::size_t>(picture.height), 0);
  errno = 0;
  if (!png_image_finish_read(&image, nullptr, picture.rgb.data(), static_cast<png_int_32>(rowBytes),
                             nullptr))
    Fail(file, "cannot read PNG: " + ReadFailure(stream.get(), image));
  return picture;
}

}  // namespace drivers

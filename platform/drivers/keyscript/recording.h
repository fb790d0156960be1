// Recording (ORVANE_RECORD): every poll of the run's keyboard, written as a key script that plays
// the run back. Each run of polls with the same keys down is one line, `hold N KEY ...`, keys by
// their names in the one table of keys, by scan code where they have none.
//
// Called by: the registry, when ORVANE_RECORD names a file.
// Guarantees: the file is a whole key script however the process ends: through Finish (Escape, a
// reported error, a lost display), or on SIGINT, SIGTERM or SIGHUP, whose handlers (installed only
// while recording, and only where the signal has its default action) write the line still open
// with async-signal-safe calls, then end the process by the same signal. A line is written whole
// when its keys change, so a process killed outright leaves every line but the open one.
#pragma once

#include <memory>
#include <string>

#include "platform/drivers/driver.h"

namespace drivers::keyscript {

// The file a recording goes to, open and emptied.
class RecordFile {
 public:
  // Throws environment::BadEnvironment naming ORVANE_RECORD, the file and the system's reason.
  explicit RecordFile(const std::string& path);
  ~RecordFile();
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  const std::string& path() const { return path_; }
  int descriptor() const { return fd_; }

 private:
  std::string path_;
  int fd_;
};

// Records every poll of `keyboard` into `file`. At most one recording runs in a process at a time.
std::unique_ptr<Keyboard> Record(std::unique_ptr<Keyboard> keyboard,
                                 std::unique_ptr<RecordFile> file);

}  // namespace drivers::keyscript

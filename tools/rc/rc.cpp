// The resource compiler: reads a resource script, checks every bitmap it names, strips their
// file headers and writes the C++ source of the resource table that is linked into a program.
//
//   orvane_rc SCRIPT OUTPUT.cpp
//
// The script's lines are described in script.h. Any fault stops the build with status 1 and one
// line naming the file (and the script's line) and what is wrong. OUTPUT is replaced only when
// the whole table is written; on a fault it is left as it was, and nothing else is removed.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <new>
#include <string>
#include <system_error>

#include "tools/rc/script.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: orvane_rc SCRIPT OUTPUT.cpp\n");
    return 2;
  }
  try {
    std::error_code error;
    if (std::filesystem::equivalent(argv[1], argv[2], error)) {
      throw rc::Fault(std::string(argv[2]) + ": the output is the script itself");
    }
    rc::WriteTable(rc::ReadScript(argv[1]), argv[2]);
  } catch (const rc::Fault& fault) {
    std::fprintf(stderr, "%s\n", fault.what());
    return 1;
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "orvane_rc: out of memory\n");
    return 1;
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "orvane_rc: %s\n", failure.what());
    return 1;
  }
  return 0;
}

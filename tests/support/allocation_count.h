// Counts the process's global operator new calls, so that a test or a benchmark can show that a
// path allocates nothing. Linking allocation_count.cpp replaces the global operator new and
// delete: storage comes from malloc and goes back to free, as the library's own operators do.
#pragma once

#include <cstddef>

namespace allocation_count {

// Global operator new calls in this process so far.
std::size_t Calls();

}  // namespace allocation_count

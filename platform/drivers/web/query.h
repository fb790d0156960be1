// The platform environment of a page: its query string.
// Called by: the run time, in the browser build, as the Lookup of environment::Read.
#pragma once

namespace drivers::web {

// The value of an ORVANE_* variable, from the page's query string: the same names in lower case
// (?keys=, ?failpoints=, and ?trace=1 for the trace on the console), or null. ORVANE_VIDEO is
// always "web"; the page decides how the display is placed. Throws environment::BadEnvironment
// for a parameter it does not know, one given twice and a trace that is not 0 or 1; the query
// is checked whole at the first look-up.
const char* QueryValue(const char* name);

}  // namespace drivers::web

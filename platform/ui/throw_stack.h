#pragma once
// Where an exception was thrown: every throw in this process records the stack
// of calls at that point, so a report made where the exception is finally
// caught can show the throw site rather than the catch site.

#include <string>
#include <vector>

namespace ui {

// The stack recorded for the exception object at `thrownObject` (the address a
// catch by reference binds to); the latest throw of this thread when that object
// is not known or null. One line per frame, innermost first; empty when nothing
// was recorded.
std::vector<std::string> throwSiteStack(const void* thrownObject);

// The stack of calls at this point (for failures that are not exceptions).
std::vector<std::string> currentStack();

}  // namespace ui

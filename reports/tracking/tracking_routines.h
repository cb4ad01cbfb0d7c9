#pragma once
// Registers this family's report routines with the report forms; the program
// calls it once at start-up.

namespace reports {

void registerTrackingRoutines();

}  // namespace reports

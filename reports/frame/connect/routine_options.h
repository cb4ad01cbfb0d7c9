#pragma once
// What the connection step does for each report routine: which dialects it
// handles, which table an xBase hotel must have, and whether it probes HOTELS2.

#include <string>
#include <string_view>

namespace reports {

enum class DialectKind {
    Middleware,    // every hotel through the middleware, whatever its dialect
    Both,          // "VA1" through the middleware, anything else as xBase
    BothAdsExact,  // "VA1" through the middleware, only "ADS" as xBase
    XbaseOnly,     // xBase tables only; no connection values copied
    Va1Only,       // hotels of other dialects are skipped
    RepointVa1,    // middleware re-pointed for "VA1" only; the statement goes to every hotel
};

enum class MultiPropertyUse {
    ProbeAndFilter,  // probe HOTELS2; the routine filters by hotel code when it holds several
    ProbeUnread,     // probe, flag never read
    ClearedTested,   // cleared, tested, never set
    Cleared,         // cleared only
    TestedOnly,      // left as the caller set it
    None,
};

struct RoutineOptions {
    DialectKind kind = DialectKind::Middleware;
    // Table file an xBase hotel must have ("SALECALL.DBF"); "" for none. The
    // text "*" stands for the routine's argument + ".DBF" (the code-table list).
    std::string marker;
    MultiPropertyUse multiProperty = MultiPropertyUse::None;
    // false: the routine reads no table of an xBase hotel (so it never opens its
    // HOTELS2.DBF), though such a hotel passes the step.
    bool readsXbase = true;
};

// The options of a routine by name; throws std::out_of_range for an unknown one.
const RoutineOptions& routineOptions(std::string_view routine);

}  // namespace reports

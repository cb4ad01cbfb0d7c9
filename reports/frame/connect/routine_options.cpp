/*
 * Builds, on first use, a table keyed by routine name that holds the connection options of each
 * report routine, and returns references into it. buildTable fills the table in passes. The
 * dialect-kind pass creates the entries. The marker and multi-property passes then change entries
 * that already exist. A last loop turns off xBase reading for four routines. The kind pass has to
 * run first, because the later passes use at(), which throws for a name that has no entry yet.
 * routineOptions looks up a string_view directly, with no std::string key built, because the map's
 * comparator is transparent.
 */
#include "reports/frame/connect/routine_options.h"

#include <map>
#include <stdexcept>

namespace reports {
namespace {

using K = DialectKind;
using M = MultiPropertyUse;

// Any field a pass does not set keeps its default from the header: an empty marker,
// MultiPropertyUse::None and readsXbase true. For example, "UpdateGUID" ends up as XbaseOnly with
// marker "APPT2.DBF", multi-property None, and reads xBase. If a name were listed under two kinds,
// operator[] would keep the last one.
std::map<std::string, RoutineOptions, std::less<>> buildTable() {
    std::map<std::string, RoutineOptions, std::less<>> t;
    auto kinds = [&](K kind, std::initializer_list<const char*> names) {
        // operator[] inserts a default entry for a new name, which is how this pass creates every
        // routine in the table.
        for (const char* n : names) t[n].kind = kind;
    };
    kinds(K::Middleware, {"TraceStats", "TraceDetails", "TraceStats2", "NewBusiness", "AccountList2", "RoomPace2",
                          "SalesCallDiscrepancy", "NewGroups", "TrackingRep2", "TrackingRep3", "TrackingRep4",
                          "TrackingRep5", "LostBus", "LostBus2", "RunSQL", "CountContacts", "AccountStats",
                          "ListContacts", "ListContacts2", "UploadDocument", "RebuildStats", "TopAccounts"});
    kinds(K::Both, {"CallStats4", "CallStats5", "RoomPace", "ConsumptionvsGoals", "FlashRep1", "TrackingRep",
                    "CallReport", "CallStats6", "DEROSummary", "RoomPace6", "KeyAccts", "AcctProfile"});
    kinds(K::BothAdsExact, {"AnnualRep", "RoomPace3", "RoomPace5"});
    kinds(K::XbaseOnly, {"CallStats3", "AccountList", "RoomPace4", "FlashRep2", "UpdateGUID", "CheckAllotment",
                         "PrintGoals"});
    kinds(K::Va1Only, {"SetCallGoalDescription", "CheckLostBusiness", "CheckGUID", "CheckColumn", "DoRebuildStats",
                       "CheckPace", "DERO_Wow"});
    kinds(K::RepointVa1, {"ListCodes", "ListTableStructure"});

    auto markers = [&](const char* marker, std::initializer_list<const char*> names) {
        // at() throws std::out_of_range for a misspelled name or one that got no kind. A typo
        // therefore fails while the table is being built and does not quietly create a blank
        // entry.
        for (const char* n : names) t.at(n).marker = marker;
    };
    markers("SALECALL.DBF", {"CallStats3", "CallStats4", "CallStats5", "FlashRep1", "FlashRep2", "CallReport",
                             "CallStats6", "KeyAccts", "AcctProfile"});
    markers("SALES.DBF", {"TrackingRep", "DEROSummary"});
    markers("PACERMS.DBF", {"RoomPace3", "RoomPace5", "RoomPace4", "RoomPace6"});
    markers("DAILYRM.DBF", {"AnnualRep", "PrintGoals"});
    markers("AUTH_TOT.DBF", {"CheckAllotment"});
    markers("ACCOUNT.DBF", {"AccountList"});
    markers("APPT2.DBF", {"UpdateGUID"});
    markers("*", {"ListCodes"});

    auto multi = [&](M use, std::initializer_list<const char*> names) {
        for (const char* n : names) t.at(n).multiProperty = use;
    };
    multi(M::ProbeAndFilter, {"AnnualRep", "RoomPace", "RoomPace2", "ConsumptionvsGoals", "RoomPace3", "RoomPace5",
                              "RoomPace4", "FlashRep1", "FlashRep2", "TrackingRep", "TrackingRep2", "TrackingRep3",
                              "TrackingRep4", "TrackingRep5", "PrintGoals", "DEROSummary", "RoomPace6", "DERO_Wow",
                              "KeyAccts", "LostBus", "LostBus2"});
    multi(M::ProbeUnread, {"CallStats4", "CallStats5", "SalesCallDiscrepancy", "NewGroups", "CallReport",
                           "CallStats6", "AcctProfile"});
    multi(M::ClearedTested, {"ListCodes", "CountContacts", "AccountStats", "ListContacts", "ListContacts2",
                             "ListTableStructure"});
    multi(M::Cleared, {"SetCallGoalDescription", "CheckLostBusiness", "RunSQL", "CheckGUID", "CheckColumn",
                       "DoRebuildStats", "CheckPace", "UploadDocument"});
    multi(M::TestedOnly, {"RebuildStats"});

    // Routines that test a dialect but read only their SQL hotels.
    for (const char* n : {"RoomPace6", "FlashRep1", "DEROSummary", "DERO_Wow"}) t.at(n).readsXbase = false;
    return t;
}

}  // namespace

const RoutineOptions& routineOptions(std::string_view routine) {
    // A function-local static is built once, and C++ makes that build thread-safe. If buildTable
    // throws, the next call tries the build again. The returned references stay valid until the
    // program ends.
    static const auto table = buildTable();
    auto it = table.find(routine);
    // The message names the routine, so a caller's report shows which name had no options.
    if (it == table.end()) throw std::out_of_range("No connection options for routine " + std::string(routine));
    return it->second;
}

}  // namespace reports

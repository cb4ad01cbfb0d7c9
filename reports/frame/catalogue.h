#pragma once
// The local hotel catalogue and call-type list that a report form shows: the
// hotel grid, HotelList and RzCheckList1 from "LogPath.va1" (when the data
// folder holds it) or "HOTELS.DBF", and the call-type check lists from
// "CALLCODE.DBF"; and the collection of ticked call types at OK.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/dataset/dataset.h"
#include "reports/frame/hotel_entry.h"
#include "reports/frame/hotel_grid.h"

namespace reports {

class CheckList;
class ReportForm;

// Opens the local tables of a data folder. Tests install their own.
struct LocalTables {
    // "HOTELS.DBF" in the order of an index tag ("REGION" or "LOCNAME").
    std::function<std::unique_ptr<ds::Dataset>(const std::string& folder, const std::string& tag)> openHotels;
    // "CALLCODE.DBF" in table order.
    std::function<std::unique_ptr<ds::Dataset>(const std::string& folder)> openCallCodes;
    // The table LOGPATH of "LogPath.va1", in its own order.
    std::function<std::unique_ptr<ds::Dataset>(const std::string& folder)> openLogPath;
};

LocalTables& localTables();

class LocalTablesOverride {
public:
    explicit LocalTablesOverride(LocalTables tables);
    ~LocalTablesOverride();
    LocalTablesOverride(const LocalTablesOverride&) = delete;
    LocalTablesOverride& operator=(const LocalTablesOverride&) = delete;

private:
    LocalTables previous_;
};

// What one catalogue read gives the form.
struct Catalogue {
    std::vector<HotelGridRow> rows;
    std::vector<THotelEntry> entries;
    std::vector<std::string> checkLines;  // RzCheckList1 (HOTELS.DBF only)
    std::vector<std::string> badRegions;  // hotels whose region is not a whole number
};

Catalogue readHotelsDbf(ds::Dataset& hotels);
Catalogue readLogPath(ds::Dataset& logPath);

// A call-type line: the code padded to 3 characters, "-", the description.
std::string callTypeLine(const std::string& code, const std::string& description);
std::vector<std::string> readCallTypeLines(ds::Dataset& callCodes);
// Splits a line at its first "-": the code trimmed, the description as it stands.
void splitCallTypeLine(const std::string& line, std::string& code, std::string& description);
// Empties both lists and fills them from the ticked lines, in list order.
void collectCallTypeLines(const CheckList& list, std::vector<std::string>& codes,
                          std::vector<std::string>& descriptions);

// The show handler's filling step: empties HotelList, fills the grid, HotelList,
// RzCheckList1 and the form's call-type lists (all ticked). A table that cannot
// be read is reported and leaves its part empty.
void loadCatalogue(ReportForm& form);

}  // namespace reports

/*
 * Fills a report form's hotel grid, the unit's hotel list and the hotel check list from the local
 * catalogue, and fills every call-type check list from CALLCODE.DBF. The catalogue is the LogPath
 * table when LogPath.va1 exists in the data folder, and HOTELS.DBF otherwise. Each reader turns
 * records into a Catalogue of grid rows, hotel-list entries, check lines and notes of bad regions.
 * The tables are opened through a function-local LocalTables, which LocalTablesOverride replaces
 * for its lifetime and restores on destruction.
 */
#include "reports/frame/catalogue.h"

#include <stdexcept>

#include "platform/core/files.h"
#include "platform/core/text.h"
#include "platform/sql/table.h"
#include "platform/xbase/table.h"
#include "reports/frame/check_list.h"
#include "reports/frame/report_form.h"
#include "reports/frame/screen.h"

namespace reports {

namespace {

constexpr int kCheckLineNameWidth = 35;
constexpr int kCallCodeWidth = 3;

size_t characters(const std::string& s) {
    size_t n = 0;
    // Counts UTF-8 characters: continuation bytes of the form 10xxxxxx are skipped, so "café" is 5
    // bytes but 4 characters.
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

std::string padded(const std::string& s, size_t width) {
    size_t n = characters(s);
    // Pads by characters, not bytes, and never truncates: text at or past the width comes back
    // unchanged.
    return n >= width ? s : s + std::string(width - n, ' ');
}

// A region number read from a catalogue value; nullopt (and noted) when it is not one.
std::optional<int64_t> regionNumber(const core::Value& v, const std::string& hotel, std::vector<std::string>& bad) {
    // A numeric field is taken as an integer, and text is trimmed and parsed, so " 12 " gives 12.
    // Null, or text such as "North", instead adds an entry like H1 ("North") to bad.
    if (v.isNumber()) return v.toInt();
    int64_t n = 0;
    if (!v.isNull() && core::parseInt(core::trimmed(v.toString()), n)) return n;
    bad.push_back(hotel + " (\"" + v.toString() + "\")");
    return std::nullopt;
}

template <class T>
std::unique_ptr<ds::Dataset> opened(std::unique_ptr<T> table) {
    // Opens the table before returning; an exception from open() leaves the function, and the
    // unique_ptr destroys the table.
    table->open();
    return table;
}

// HOTELS.DBF that reads well without its index, but not with it: the index is
// damaged (or lacks the tag), which the index tool mends.
[[noreturn]] void blameTheIndex(const std::string& folder, const xbase::XbaseError& failure) {
    // Retries the same file with no index; if that also fails, the first error is rethrown, since
    // the fault then lies outside the index.
    xbase::Table plain(folder, "HOTELS.DBF");
    plain.setWithoutIndex(true);
    try {
        plain.open();
    } catch (const std::exception&) {
        throw failure;
    }
    // Names the index file as it exists on disk, matched without regard to case; an empty folder
    // means the current directory.
    const std::string cdx = core::resolveNoCase(folder.empty() ? "." : folder, "hotels.cdx").string();
    throw xbase::XbaseError("The index file " + cdx + " is damaged. Run Tools \u203a Index Files to rebuild it.");
}

LocalTables& tables() {
    // Built once, on first use. The three openers return an opened HOTELS.DBF using the
    // hotel-order tag, CALLCODE.DBF, and the LogPath SQL table.
    static LocalTables t{
        [](const std::string& folder, const std::string& tag) {
            auto hotels = std::make_unique<xbase::Table>(folder, "HOTELS.DBF");
            hotels->setIndexName(tag);
            try {
                return opened(std::move(hotels));
            } catch (const xbase::XbaseError& e) {
                blameTheIndex(folder, e);
            }
        },
        [](const std::string& folder) { return opened(std::make_unique<xbase::Table>(folder, "CALLCODE.DBF")); },
        [](const std::string& folder) { return opened(std::make_unique<sql::Table>(folder, "LogPath")); },
    };
    return t;
}

}  // namespace

LocalTables& localTables() { return tables(); }

// Keeps the current openers in previous_ and installs t; the destructor puts them back, so nested
// overrides must end in the reverse order of their creation.
LocalTablesOverride::LocalTablesOverride(LocalTables t) : previous_(tables()) { tables() = std::move(t); }
LocalTablesOverride::~LocalTablesOverride() { tables() = std::move(previous_); }

Catalogue readHotelsDbf(ds::Dataset& t) {
    Catalogue c;
    // Each record yields one grid row, one hotel-list entry and one check line, so the three lists
    // stay index-aligned.
    for (t.first(); !t.eof(); t.next()) {
        auto text = [&](const char* field) { return t.fieldByName(field).asString(); };
        const std::string code = text("loccode"), region = text("region"), locName = text("locname");
        HotelGridRow row;
        row.locCode = code;
        // The grid gets the region as a number or none, while the entry and the check line keep
        // the raw text.
        row.regionNo = regionNumber(t.fieldByName("region").value(), code, c.badRegions);
        row.hotelName = text("aliasname");
        row.ipAddress = text("ip");
        c.rows.push_back(std::move(row));
        c.entries.push_back({{code, locName, text("datapath"), " ", region, text("order"), text("datatype"),
                              text("aliaspath"), text("aliasname"), text("conntype"), text("ip"), text("port"),
                              text("transport"), text("database")}});
        // Code "H1", region "2" and a 10-character name give "H1-2--", the name and 25 spaces,
        // then " - " and misc2.
        c.checkLines.push_back(code + "-" + region + "--" + padded(locName, kCheckLineNameWidth) + " - " +
                               text("misc2"));
    }
    return c;
}

Catalogue readLogPath(ds::Dataset& t) {
    Catalogue c;
    for (t.first(); !t.eof(); t.next()) {
        auto text = [&](const char* field) { return t.fieldByName(field).asString(); };
        const std::string code = text("database"), local = text("localdatabase");
        HotelGridRow row;
        row.locCode = code;
        const core::Value region = t.fieldByName("region_no").value();
        // A null region_no means no region and no note; only a value that is present but not a
        // whole number is reported.
        row.regionNo = region.isNull() ? std::nullopt : regionNumber(region, code, c.badRegions);
        row.hotelName = text("aliasname");
        row.managementCo = text("managementco");
        row.ipAddress = text("ip");
        row.regionName = text("region_name");
        row.franchiseName = text("franchisename");
        row.brand = text("brand");
        row.owner = text("owner");
        c.rows.push_back(std::move(row));
        // The data-type slot is "VA1" when localdatabase is empty and "ADS" otherwise; this reader
        // makes no check lines.
        c.entries.push_back({{code, text("aliasname"), local, " ", region.toString(), text("sortorder"),
                              local.empty() ? "VA1" : "ADS", text("aliaspath"), text("aliasname"),
                              text("connectiontype"), text("ip"), text("port"), text("transport"), code}});
    }
    return c;
}

std::string callTypeLine(const std::string& code, const std::string& description) {
    // The code is padded to three characters before the dash, so "AP" gives "AP -" followed by the
    // description.
    return padded(code, kCallCodeWidth) + "-" + description;
}

std::vector<std::string> readCallTypeLines(ds::Dataset& t) {
    std::vector<std::string> lines;
    for (t.first(); !t.eof(); t.next())
        lines.push_back(callTypeLine(t.fieldByName("sale_code").asString(), t.fieldByName("sale_desc").asString()));
    return lines;
}

void splitCallTypeLine(const std::string& line, std::string& code, std::string& description) {
    // Splits at the first dash, trimming the code and keeping the description as is, so
    // callTypeLine's padding comes off. A line without a dash is all code.
    const size_t dash = line.find('-');
    if (dash == std::string::npos) {
        code = core::trimmed(line);
        description.clear();
        return;
    }
    code = core::trimmed(line.substr(0, dash));
    description = line.substr(dash + 1);
}

void collectCallTypeLines(const CheckList& list, std::vector<std::string>& codes,
                          std::vector<std::string>& descriptions) {
    // Both outputs are cleared first, then filled from checked lines only, in list order, so
    // codes[i] and descriptions[i] always come from the same line.
    codes.clear();
    descriptions.clear();
    for (int i = 0; i < list.lineCount(); ++i) {
        if (!list.isChecked(i)) continue;
        std::string code, description;
        splitCallTypeLine(list.line(i), code, description);
        codes.push_back(std::move(code));
        descriptions.push_back(std::move(description));
    }
}

void loadCatalogue(ReportForm& form) {
    UnitState& unit = form.unit();
    const std::string& folder = unit.DataFolder;
    // Each show reads the catalogue afresh, so a later session of the run sees
    // hotels added or changed since the first.
    unit.HotelList.clear();
    try {
        // LogPath.va1 decides the source and is looked up without regard to case; an empty folder
        // means the current directory.
        const bool fromLogPath = core::findOptionalNoCase(folder.empty() ? "." : folder, "LogPath.va1").has_value();
        Catalogue c = fromLogPath ? readLogPath(*localTables().openLogPath(folder))
                                  : readHotelsDbf(*localTables().openHotels(folder, form.hotelOrderTag()));
        form.hotelGrid().appendHotels(c.rows);
        unit.HotelList = std::move(c.entries);
        for (const auto& line : c.checkLines) form.hotelCheckList().addLine(line);
        // Bad regions are shown once, one hotel per line, after the lists are filled.
        if (!c.badRegions.empty()) {
            std::string list;
            for (const auto& b : c.badRegions) list += "\n" + b;
            screen().message("These hotels have no whole-number region and are listed without one:" + list);
        }
    } catch (const std::exception& e) {
        screen().error(std::string("The hotel list cannot be read: ") + e.what());
    }
    try {
        const auto lines = readCallTypeLines(*localTables().openCallCodes(folder));
        for (const auto& name : form.callTypeListNames()) {
            CheckList& list = *form.checkList(name);
            for (const auto& line : lines) list.addLine(line);
            // Every call-type list gets every line and starts fully ticked.
            list.setAllChecked(true);
        }
    } catch (const std::exception& e) {
        screen().error(std::string("The call types cannot be read: ") + e.what());
    }
}

}  // namespace reports

/*
 * Generates a whole sample data folder. planJobs decides each hotel's form, folders and database,
 * and which hotels share storage, writing these into the SetHotel list and returning one
 * DatabaseJob per database. generateSet clears dead runs, checks the target, plans, then builds
 * every database on worker threads (runJobs) inside a passing run folder whose paths are mapped
 * from the final ones by relocate. It then writes the hotel lists, the optional [PathMap] settings
 * and each hotel's download.dat, and finally renames the run folder to the target name. planSet
 * repeats only the planning, and the require* helpers turn filesystem failures into messages for
 * the user.
 */
#include "tools/sample-data/sample_set.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "platform/core/clock.h"
#include "platform/core/files.h"
#include "platform/core/run_folder.h"
#include "platform/core/text.h"
#include "reports/frame/schema/local_tables.h"
#include "session/settings.h"
#include "tools/sample-data/local_files.h"
#include "tools/sample-data/sql_writer.h"
#include "tools/sample-data/xbase_writer.h"

namespace sample {

namespace fs = std::filesystem;

namespace {

// A city and its state, given to generated hotels in turn.
struct Place {
    const char* city;
    const char* state;
};
// Sixteen places; hotel i takes kPlaces[i % 16], so the 1st and 17th generated hotels share a
// city.
const Place kPlaces[] = {{"Boston", "MA"},    {"Chicago", "IL"},   {"Denver", "CO"},    {"Atlanta", "GA"},
                         {"Seattle", "WA"},   {"Dallas", "TX"},    {"Miami", "FL"},     {"Phoenix", "AZ"},
                         {"Portland", "OR"},  {"Nashville", "TN"}, {"Charlotte", "NC"}, {"Austin", "TX"},
                         {"Columbus", "OH"},  {"San Diego", "CA"}, {"Tampa", "FL"},     {"Richmond", "VA"}};
// The brand cycles with i % 6, while the kind (kKinds) changes only every six hotels, by (i / 6) %
// 4. For example, i = 7 gives "Summit Inn Phoenix".
const char* kBrands[] = {"Harbor", "Summit", "Lakeside", "Grand", "Meridian", "Parkview"};
const char* kKinds[] = {"Hotel", "Inn", "Suites", "Resort"};

// The path's text after core::withTrailingSeparator; its length is what generateSet compares
// against the width of DATAPATH.
std::string folderText(const fs::path& p) { return core::withTrailingSeparator(p.string()); }

// How the hotel lists write a folder of the set: its path here, or the stored
// Windows folder followed by its place in the set.
struct FolderTexts {
    // The set's own folder; stored texts give each folder's place relative to it.
    fs::path root;
    std::string stored;  // "C:\ORVR\DEMO\"; empty: paths as they are
    // An empty path gives empty text, so a hotel without an SQL folder gets an empty ALIASPATH.
    std::string operator()(const fs::path& p) const {
        if (p.empty()) return {};
        if (stored.empty()) return folderText(p);
        return storedFolderText(stored, root, p);
    }
};

// C:\ORVR\ and the folder's name in capitals, letters and digits only.
std::string defaultStoredFolder(const fs::path& dataFolder) {
    // Takes up to 20 letters and digits, upper-cased: "my-demo_1" gives C:\ORVR\MYDEMO1\. A name
    // with none of them gives C:\ORVR\DATA\.
    std::string name;
    for (char c : dataFolder.filename().string())
        if (std::isalnum(static_cast<unsigned char>(c)) && name.size() < 20)
            name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return "C:\\ORVR\\" + (name.empty() ? std::string("DATA") : name) + "\\";
}

// Escapes each double quote and backslash with a backslash and wraps the text in quotes, so a\b
// becomes "a\\b".
std::string iniQuoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// Codes are H0001, H0002, and so on (i + 1, four digits), and regions run 1, 2, 3, 1, ... through
// i % kRegions + 1.
std::vector<HotelInfo> defaultHotels(int count) {
    std::vector<HotelInfo> out;
    for (int i = 0; i < count; ++i) {
        char code[16];
        std::snprintf(code, sizeof code, "H%04d", i + 1);
        const Place& place = kPlaces[i % std::size(kPlaces)];
        const char* brand = kBrands[i % std::size(kBrands)];
        HotelInfo h;
        h.code = code;
        h.name = std::string(brand) + " " + kKinds[(i / 6) % std::size(kKinds)] + " " + place.city;
        h.city = place.city;
        h.state = place.state;
        h.region = i % kRegions + 1;
        h.brand = brand;
        out.push_back(h);
    }
    // Company lists hold two hotels of one name: the sixth is a second hotel of
    // the first one's name in its city.
    if (out.size() >= 6) {
        // Only the name, city, state and brand are copied; the code and region stay the sixth
        // hotel's own.
        out[5].name = out[0].name;
        out[5].city = out[0].city;
        out[5].state = out[0].state;
        out[5].brand = out[0].brand;
    }
    return out;
}

// One database to generate; info.hotels lists every hotel it holds, the host first.
struct DatabaseJob {
    DatabasePlan info;
    fs::path sql;    // empty: no SQL form
    fs::path xbase;  // empty: no xBase form
};

// The hotel whose storage the last of `members` joins (with three or more, the
// last two share); -1 when none.
int sharedWithOf(const std::vector<int>& members) {
    // members {0, 2, 4} gives 2, so hotel 4 joins hotel 2. With fewer than three members it gives
    // -1 and nothing is shared.
    return members.size() >= 3 ? members[members.size() - 2] : -1;
}

// Where each hotel's data goes, and which hotels share a database or folder.
std::vector<DatabaseJob> planJobs(std::vector<SetHotel>& hotels, const fs::path& dataFolder, const SetOptions& o) {
    // Hotel indexes per form, in list order, so back() is always the last hotel of that form.
    std::vector<int> sqlHotels, xbaseHotels;
    for (size_t i = 0; i < hotels.size(); ++i) {
        SetHotel& h = hotels[i];
        // In Mixed the odd indexes are ADS: hotel 0 is VA1, hotel 1 is ADS, and so on.
        const bool ads = o.forms == FormsMode::Xbase || (o.forms == FormsMode::Mixed && i % 2 == 1);
        h.dialect = ads ? schema::Dialect::Xbase : schema::Dialect::Sql;
        h.folder = dataFolder / "hotels" / h.info.code;
        // An ADS hotel gets its own database name and folder only with sqlTwins; otherwise both
        // stay empty.
        if (!ads || o.sqlTwins) {
            h.database = h.info.code;
            h.sqlFolder = dataFolder / "databases" / h.database;
        }
        (ads ? xbaseHotels : sqlHotels).push_back(static_cast<int>(i));
    }
    // The last VA1 hotel joins the database of the one before it; the last
    // ADS hotel the folder (and twin database) of the one before it.
    std::map<int, int> joins;  // joining hotel -> the hotel whose storage it joins
    for (const std::vector<int>* members : {&sqlHotels, &xbaseHotels}) {
        const int with = sharedWithOf(*members);
        if (with < 0) continue;
        SetHotel& last = hotels[static_cast<size_t>(members->back())];
        const SetHotel& host = hotels[static_cast<size_t>(with)];
        // For ADS hotels without twins the host's database is empty, so the joining hotel also
        // stays without one.
        last.database = host.database;
        last.sqlFolder = host.sqlFolder;
        // VA1 hotels keep their own hotels/<CODE>/ folder; only ADS hotels share one.
        if (last.dialect == schema::Dialect::Xbase) last.folder = host.folder;
        joins[members->back()] = with;
    }
    std::vector<DatabaseJob> jobs;
    std::map<int, size_t> jobOf;
    // Example, Mixed with six hotels: VA1 {0, 2, 4} and ADS {1, 3, 5}; hotel 4 joins hotel 2 and
    // hotel 5 joins hotel 3, which gives four jobs. jobOf.at cannot miss, because a host always
    // comes before the hotel joining it.
    for (size_t i = 0; i < hotels.size(); ++i) {
        const SetHotel& h = hotels[i];
        if (auto join = joins.find(static_cast<int>(i)); join != joins.end()) {
            jobs[jobOf.at(join->second)].info.hotels.push_back(h.info);  // held by the shared database
            continue;
        }
        DatabaseJob job;
        job.info = databaseVariation(static_cast<int>(i));
        // An ADS hotel without a twin has no database name, so its job is named by its code.
        job.info.name = h.database.empty() ? h.info.code : h.database;
        job.info.hotels = {h.info};
        job.sql = h.sqlFolder;
        // Only ADS jobs get an xBase folder; job.sql is empty for ADS hotels without twins.
        if (h.dialect == schema::Dialect::Xbase) job.xbase = h.folder;
        jobOf[static_cast<int>(i)] = jobs.size();
        jobs.push_back(std::move(job));
    }
    return jobs;
}

// Counts every row passed to it, across all tables, for SampleSet::rows.
class CountingSink : public TableSink {
public:
    void beginTable(const TableShape&) override {}
    void addRow(const std::vector<core::Value>&) override { ++rows; }
    void endTable() override {}
    int64_t rows = 0;
};

// Moves a path from under `from` to the same place under `to`: /x/data/hotels/H0001 becomes
// WORK/hotels/H0001. An empty path stays empty, so an absent form stays absent.
fs::path relocate(const fs::path& p, const fs::path& from, const fs::path& to) {
    return p.empty() ? p : to / fs::relative(p, from);
}

// `staging`: where each SQL database is built before it moves into place; empty: none.
void runJobs(const std::vector<DatabaseJob>& jobs, const fs::path& finalRoot, const fs::path& workRoot,
             const fs::path& staging, const SetOptions& o, core::Date today, std::atomic<int64_t>& rows) {
    // Each worker takes the next job index with next++, so every job runs on exactly one thread.
    std::atomic<size_t> next{0};
    // Only the first failure is kept, guarded by failureLock.
    std::exception_ptr failure;
    std::mutex failureLock;
    auto worker = [&] {
        for (size_t j = next++; j < jobs.size(); j = next++) {
            try {
                const DatabaseJob& job = jobs[j];
                FanOutSink sinks;
                CountingSink counter;
                sinks.add(&counter);
                std::unique_ptr<SqlDatabaseWriter> sql;
                std::unique_ptr<XbaseFolderWriter> xb;
                if (!job.sql.empty()) {
                    // The writer gets the folder under the work root and, when staging is set,
                    // staging/<database name> to build in.
                    sql = std::make_unique<SqlDatabaseWriter>(relocate(job.sql, finalRoot, workRoot),
                                                              staging.empty() ? fs::path() : staging / job.info.name);
                    sinks.add(sql.get());
                }
                if (!job.xbase.empty()) {
                    xb = std::make_unique<XbaseFolderWriter>(relocate(job.xbase, finalRoot, workRoot));
                    sinks.add(xb.get());
                }
                generateDatabase(job.info, o.scale, o.seed, today, sinks);
                // On disk as each database is done, beside the others still at work: the
                // set's flush before it takes its name then finds little left to write.
                for (const fs::path& folder : {job.sql, job.xbase})
                    if (!folder.empty()) core::syncTreeToDisk(relocate(folder, finalRoot, workRoot));
                // Rows are added only once a job has finished and been flushed.
                rows += counter.rows;
            } catch (...) {
                std::lock_guard<std::mutex> lock(failureLock);
                if (!failure) failure = std::current_exception();
                // Pushing next past the end makes the other workers stop at their next fetch; jobs
                // already under way still finish.
                next = jobs.size();
            }
        }
    };
    // hardware_concurrency may return 0, so at least one thread is used.
    const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
    // No more threads than jobs are started; o.threads of 0 or less means one per processor.
    const size_t threads = std::min<size_t>(jobs.size(), o.threads > 0 ? static_cast<size_t>(o.threads) : hardware);
    std::vector<std::thread> pool;
    for (size_t t = 0; t < threads; ++t) pool.emplace_back(worker);
    for (std::thread& t : pool) t.join();
    // Rethrown on the caller's thread only after every worker has joined.
    if (failure) std::rethrow_exception(failure);
}

// Pads to two digits: 7 gives "07", while 123 stays "123".
std::string twoDigits(int n) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", n);
    return buf;
}

void writeHotelLists(const std::vector<SetHotel>& hotels, const fs::path& work, const SetOptions& o,
                     const FolderTexts& texts) {
    std::vector<NamedRow> dbfRows, logRows;
    // A running count per region, so SORTORDER numbers hotels 01, 02, and so on within each
    // region, in list order.
    std::map<int, int> inRegion;
    for (const SetHotel& h : hotels) {
        const std::string order = twoDigits(++inRegion[h.info.region]);
        const bool ads = h.dialect == schema::Dialect::Xbase;
        const std::string connection = o.remote ? "Remote" : "Local";
        const std::string port = std::to_string(o.serverPort);
        const std::string aliasPath = texts(h.sqlFolder);
        // The PHONE field joins the region and the order within it: the third hotel of region 2
        // gets (555) 010-0203.
        dbfRows.push_back({{"LOCCODE", h.info.code},
                           {"REGION", std::to_string(h.info.region)},
                           {"LOCNAME", h.info.name},
                           {"SORTORDER", order},
                           {"ADDRESS", "1 " + h.info.brand + " Plaza"},
                           {"CITY", h.info.city},
                           {"STATE", h.info.state},
                           {"PHONE", "(555) 010-" + twoDigits(h.info.region) + order},
                           {"GM", "Steven Hill"},
                           {"DOS", "Laura King"},
                           {"DATAPATH", texts(h.folder)},
                           {"MISC2", "Harbor Hospitality"},
                           {"DISTRICT", "1"},
                           {"BRAND", h.info.brand},
                           {"ORDER", order},
                           {"DATATYPE", std::string(schema::dialectText(h.dialect))},
                           {"ALIASPATH", aliasPath},
                           {"ALIASNAME", h.info.name},
                           {"CONNTYPE", connection},
                           {"IP", o.serverAddress},
                           {"PORT", port},
                           {"TRANSPORT", "STANDARD"},
                           {"DATABASE", h.database},
                           {"LOCALDATA", aliasPath}});
        // LOCALDATABASE holds a folder only for ADS hotels.
        logRows.push_back({{"DATABASE", h.info.code},
                           {"ALIASNAME", h.info.name},
                           {"REGION_NO", h.info.region},
                           {"MANAGEMENTCO", "Harbor Hospitality"},
                           {"REGION_NAME", regionName(h.info.region)},
                           {"FRANCHISENAME", h.info.brand},
                           {"BRAND", h.info.brand},
                           {"OWNER", "Harbor Hospitality LLC"},
                           {"LOCALDATABASE", ads ? texts(h.folder) : std::string()},
                           {"SORTORDER", order},
                           {"ALIASPATH", aliasPath},
                           {"CONNECTIONTYPE", connection},
                           {"IP", o.serverAddress},
                           {"PORT", o.serverPort},
                           {"TRANSPORT", "STANDARD"}});
    }
    const schema::Table& list = schema::local::hotels();
    writeXbaseRows(work, list.xbaseFile, list, dbfRows);
    // Gives the index the lower-case name that the set's listing uses, hotels.cdx.
    fs::rename(work / "HOTELS.CDX", work / "hotels.cdx");
    writeCallCodes(work);
    // The link's target is the bare database name, resolved inside databases/, so it still holds
    // after the folder is renamed. For example, databases/H0005 points to H0003.
    if (o.logPath) {
        writeSqlRows(work, "LogPath", schema::local::logPath(), logRows);
        // The catalogue names a hotel's database by its code: a hotel held in
        // another hotel's database is reached through a link of its own name.
        for (const SetHotel& h : hotels)
            if (!h.database.empty() && h.database != h.info.code)
                fs::create_directory_symlink(h.database, work / "databases" / h.info.code);
    }
}

// Creates every hotel's folder under the work root (VA1 hotels have no xBase tables to make it),
// with a note dated the day before `today`.
void writeDownloadNotes(const std::vector<SetHotel>& hotels, const fs::path& finalRoot, const fs::path& work,
                        core::Date today) {
    for (const SetHotel& h : hotels) {
        const fs::path folder = relocate(h.folder, finalRoot, work);
        fs::create_directories(folder);
        // Flushed with the whole set before it takes its name.
        (void)core::writeFileAtomically(folder / "download.dat", "Last download " + core::shortDate(today.addDays(-1)) +
                                                                " 23:15 " + h.info.code + "\r\n");
    }
}

}  // namespace

namespace {

// "Cannot write in the folder F: permission denied. ..." for a folder the tool must write in.
std::string cannotWriteIn(const fs::path& folder, const std::error_code& why) {
    const std::string reason = core::systemReason(why.value());
    // Only these three errors advise asking for write access; any other error advises naming
    // another folder.
    const bool refused = why == std::errc::permission_denied || why == std::errc::operation_not_permitted ||
                         why == std::errc::read_only_file_system;
    return "Cannot write in the folder " + folder.string() + ": " + reason + ". " +
           (refused ? "Name a folder you may write in, or ask for write access to that folder."
                    : "Name another folder.");
}

}  // namespace

void requireWritableFolder(const fs::path& folder) {
    std::error_code ec;
    // status follows links, so a link to a folder counts as a folder here.
    const fs::file_status found = fs::status(folder, ec);
    if (fs::exists(found) && !fs::is_directory(found))
        throw std::runtime_error(folder.string() + " is a file, not a folder: name a folder to write in.");
    // create_directories can return false without an error, for instance when the folder appeared
    // meanwhile; only a set error code throws.
    if (!fs::exists(found) && !fs::create_directories(folder, ec) && ec) {
        // Name the folder that refused: the deepest one that is there.
        fs::path there = folder.parent_path();
        std::error_code unseen;
        while (there.has_relative_path() && !fs::is_directory(there, unseen)) there = there.parent_path();
        throw std::runtime_error(cannotWriteIn(there, ec));
    }
    // Search (X) permission is needed along with write permission to make entries inside the
    // folder.
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        throw std::runtime_error(cannotWriteIn(folder, std::error_code(errno, std::generic_category())));
}

void requireNewFolder(const fs::path& folder) {
    std::error_code ec;
    // symlink_status does not follow links, so a link of that name, even a dangling one, fails as
    // "is a file".
    const fs::file_status found = fs::symlink_status(folder, ec);
    if (fs::is_directory(found))
        throw std::runtime_error("The folder " + folder.string() +
                                 " exists already: name a folder that does not exist yet (or move that one elsewhere first).");
    if (fs::exists(found))
        throw std::runtime_error(folder.string() +
                                 " is a file, not a folder: name a folder that does not exist yet, for the tool to make.");
    requireWritableFolder(folder.parent_path());
}

// Stored C:\ORVR\DEMO\, root /x/data and folder /x/data/hotels/H0001 give
// C:\ORVR\DEMO\hotels\H0001\.
std::string storedFolderText(const std::string& storedFolder, const fs::path& root, const fs::path& folder) {
    std::string rest = fs::relative(folder, root).generic_string();
    for (char& c : rest)
        if (c == '/') c = '\\';
    return storedFolder + rest + "\\";
}

std::string pathMapSettings(const std::string& storedFolder, const fs::path& folder) {
    std::string from = storedFolder;
    for (char& c : from)
        if (c == '\\') c = '/';
    return "; The hotel lists store the sample folders as " + storedFolder +
           "\n; this maps them to where the set lies (a relative folder is taken from this file's folder).\n"
           "; The program reads it from its own folder.\n"
           "[PathMap]\nsize=2\n1/from=" +
           iniQuoted(from) + "\n1/to=" + iniQuoted(folderText(folder)) + "\n2/from=\"C:/ORVR/\"\n2/to=\"~/ORVR/\"\n";
}

std::string regionName(int region) {
    static const char* names[] = {"East", "Central", "West"};
    // Any region outside 1..3 is named by its number, for example "Region 4".
    return region >= 1 && region <= kRegions ? names[region - 1] : "Region " + std::to_string(region);
}

std::vector<SetHotel> planSet(const fs::path& dataFolder, const SetOptions& o) {
    const std::vector<HotelInfo> infos = o.hotelInfos.empty() ? defaultHotels(o.hotels) : o.hotelInfos;
    std::vector<SetHotel> hotels;
    for (const HotelInfo& s : infos) hotels.push_back(SetHotel{s, schema::Dialect::Sql, {}, {}, {}});
    // The jobs are discarded; only the fields planJobs fills into `hotels` are kept.
    planJobs(hotels, fs::absolute(dataFolder), o);
    return hotels;
}

SampleSet generateSet(const fs::path& dataFolderIn, const SetOptions& o) {
    const auto started = std::chrono::steady_clock::now();
    const fs::path dataFolder = fs::absolute(dataFolderIn).lexically_normal();
    // What killed runs left goes first, also when this run goes no further.
    const std::string passing = "." + dataFolder.filename().string() + ".partial-";
    core::RunFolder::clearDeadRuns(dataFolder.parent_path(), passing);
    if (stagingUsable(o.staging)) core::RunFolder::clearDeadRuns(o.staging, kStagingPrefix);
    // Checked only after clearing, so dead runs go even when the target is refused.
    requireNewFolder(dataFolder);
    const std::vector<HotelInfo> infos = o.hotelInfos.empty() ? defaultHotels(o.hotels) : o.hotelInfos;
    // Zero hotels are refused before anything is made.
    if (infos.empty()) throw std::runtime_error("A sample set needs at least one hotel");
    std::vector<SetHotel> hotels;
    for (const HotelInfo& s : infos) hotels.push_back(SetHotel{s, schema::Dialect::Sql, {}, {}, {}});
    const std::vector<DatabaseJob> jobs = planJobs(hotels, dataFolder, o);
    const core::Date today = o.today.isNull() ? core::today() : o.today;

    // Built under a passing name held while this run lives, then renamed.
    core::RunFolder building(dataFolder.parent_path(), passing, 0777);  // the set's modes, as the umask gives them
    const fs::path& work = building.path();
    std::optional<core::RunFolder> staging;
    if (stagingUsable(o.staging)) staging.emplace(o.staging, kStagingPrefix);
    FolderTexts texts{dataFolder, o.storedFolder};
    // When no stored folder is given and any hotel's folder text is wider than DATAPATH, every
    // hotel is written through the default stored folder.
    const size_t dataPathWidth = static_cast<size_t>(schema::local::hotels().column("DATAPATH")->size);
    for (const SetHotel& h : hotels)
        if (texts.stored.empty() && folderText(h.folder).size() > dataPathWidth)
            texts.stored = defaultStoredFolder(dataFolder);
    std::atomic<int64_t> rows{0};
    // dataFolder is passed as the final root, so every planned path is mapped into the work
    // folder.
    runJobs(jobs, dataFolder, work, staging ? staging->path() : fs::path(), o, today, rows);
    // Written after the jobs, because the LogPath links go into databases/, which the SQL jobs
    // made.
    writeHotelLists(hotels, work, o, texts);
    if (!texts.stored.empty() && o.pathMapFile)
        (void)core::writeFileAtomically(work / session::kSettingsFileName,  // flushed with the set
                                        pathMapSettings(texts.stored, dataFolder));
    writeDownloadNotes(hotels, dataFolder, work, today);
    // A nonzero result means the folder is in place but its new name was not flushed, and that is
    // reported in SampleSet::unflushed.
    const int unflushed = building.placeAs(dataFolder);
    SampleSet set;
    set.dataFolder = dataFolder;
    if (unflushed != 0)
        set.unflushed = core::notFlushed("its name in " + dataFolder.parent_path().string(), unflushed,
                                         "the set may be gone");
    set.hotels = std::move(hotels);
    set.rows = rows;
    set.storedFolder = texts.stored;
    if (!texts.stored.empty()) set.pathMapIni = pathMapSettings(texts.stored, dataFolder);
    // The time runs from the clearing of dead runs, so it covers the whole call.
    set.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return set;
}

}  // namespace sample

#include "tools/sample-data/demo.h"

#include <stdexcept>

#include "platform/core/files.h"
#include "platform/core/run_folder.h"
#include "reports/frame/schema/local_tables.h"
#include "session/settings.h"
#include "tools/sample-data/local_files.h"
#include "tools/sample-data/sample_set.h"

namespace sample {

namespace fs = std::filesystem;

namespace {

// The passing name the program folder is built under (a build before this one used it alone).
constexpr const char* kProgramPassing = ".program.partial";

// Eight hotels over three regions; the two Chicago hotels share one database,
// Denver and Seattle one xBase folder.
// Atlanta's snapshot tool has not run for a year: its pace last year is calculated.
std::vector<HotelInfo> demoHotels() {
    return {{"BOS01", "Harbor Hotel Boston", "Boston", "MA", 1, "Harbor"},
            {"NYC01", "Grand Hotel New York", "New York", "NY", 1, "Grand"},
            {"ATL01", "Summit Inn Atlanta", "Atlanta", "GA", 1, "Summit", 12},
            {"DAL01", "Meridian Suites Dallas", "Dallas", "TX", 2, "Meridian"},
            {"CHI01", "Lakeside Hotel Chicago", "Chicago", "IL", 2, "Lakeside"},
            {"DEN01", "Parkview Hotel Denver", "Denver", "CO", 3, "Parkview"},
            {"CHI02", "Lakeside Suites Chicago", "Chicago", "IL", 2, "Lakeside"},
            {"SEA01", "Harbor Inn Seattle", "Seattle", "WA", 3, "Harbor"}};
}

}  // namespace

const char* const kDemoStoredFolder = "C:\\ORVR\\DEMO\\";

std::vector<DemoLogin> demoLogins() { return {{"ADMIN", "ADMIN", true}, {"USER", "USER", false}}; }

std::string buildDemo(const fs::path& rootIn, const DemoOptions& o) {
    const fs::path root = fs::absolute(rootIn).lexically_normal();
    const fs::path program = root / "program";
    const fs::path data = root / "data";
    requireWritableFolder(root);
    core::RunFolder::clearDeadRuns(root, kProgramPassing);  // what a killed build left, also when this one goes no further
    if (fs::exists(program)) throw std::runtime_error("The demo folder " + program.string() + " exists already");
    if (fs::exists(data))
        throw std::runtime_error("The folder " + data.string() +
                                 " exists without its program folder (an interrupted build?): move it elsewhere first");

    SetOptions set;
    set.seed = o.seed;
    set.today = o.today;
    set.scale = Scale::fromRows(o.rows);
    set.hotelInfos = demoHotels();
    set.forms = FormsMode::Mixed;
    set.sqlTwins = true;
    set.remote = o.remoteHotels;
    set.serverPort = o.serverPort;
    set.storedFolder = kDemoStoredFolder;  // fits the hotel list wherever the demo lies
    set.pathMapFile = false;
    const SampleSet generated = generateSet(data, set);
    const SetHotel& login = generated.hotels.front();

    // Built under a passing name, as the data folder is; a killed build's is cleared by the next.
    core::RunFolder building(root, kProgramPassing, 0777);  // the program folder's modes, as the umask gives them
    const fs::path& work = building.path();
    // Every folder the program folder names is stored as C:\ORVR\DEMO\..., which its
    // settings map to ../data/: a copied or moved demo reads and writes its own data.
    writeXbaseRows(work, "CRPATH.DBF", schema::local::crPath(), {{{"PROG_PATH", kDemoStoredFolder}}});
    std::vector<NamedRow> regions;
    for (int r = 1; r <= kRegions; ++r)
        regions.push_back({{"REGION", std::to_string(r)}, {"REGIONDESC", regionName(r)}});
    writeXbaseRows(work, "REGIONS.DBF", schema::local::regions(), regions);
    const std::string localFolder = storedFolderText(kDemoStoredFolder, data, login.sqlFolder);
    writeSqlRows(work, "LOGPATHCR", schema::local::logPathCr(),
                 {{{"DATABASE", login.database},
                   {"ALIASNAME", "Demo Hotels (this computer)"},
                   {"CONNECTIONTYPE", "Local"},
                   {"IP", "127.0.0.1"},
                   {"PORT", o.serverPort},
                   {"COMMENT", "Demo hotel database on this computer"},
                   {"TRANSPORT", "STANDARD"},
                   {"LOCALDATABASE", localFolder}},
                  {{"DATABASE", login.database},
                   {"ALIASNAME", "Demo Hotels (query server)"},
                   {"CONNECTIONTYPE", "Remote"},
                   {"IP", "127.0.0.1"},
                   {"PORT", o.serverPort},
                   {"COMMENT", "hotel-query-server --root ../data/databases"},
                   {"TRANSPORT", "STANDARD"}}});
    (void)core::writeFileAtomically(work / session::kSettingsFileName,  // flushed with the folder
                                    pathMapSettings(kDemoStoredFolder, fs::relative(data, program)));
    const int unflushed = building.placeAs(program);
    if (unflushed != 0)
        return core::notFlushed("its program folder's name in " + root.string(), unflushed,
                                "the demo may be gone");
    return generated.unflushed;
}

}  // namespace sample

/*
 * Thin helpers that set up what a form test reads: a generated sample set, a demo installation,
 * the globals and settings pointing at them, and the stored hotel list read back.
 */
#include "reports/frame/testing/generated_data.h"

#include <unistd.h>

#include "platform/xbase/table.h"
#include "reports/frame/catalogue.h"
#include "session/my_globals.h"
#include "session/settings.h"

namespace reports::testing {

sample::SampleSet generateSampleData(const std::filesystem::path& dataFolder, const SampleData& d) {
    sample::SetOptions o;
    o.seed = d.seed;
    o.hotels = d.hotels;
    o.scale = sample::Scale::fromRows(d.rows);
    o.today = d.today;
    o.sqlTwins = d.sqlTwins;
    // The generator always runs on two threads here, whatever the test sets.
    o.threads = 2;
    return sample::generateSet(dataFolder, o);
}

// The global keeps the folder with a '/' appended to its path text.
void useDataFolder(const std::filesystem::path& dataFolder) { MyGlobals::DataFolder = dataFolder.string() + "/"; }

std::filesystem::path buildSuiteDemo(const std::string& name, const sample::DemoOptions& o) {
    // The process id in the name keeps test processes apart, and anything left under that name
    // from an earlier run is removed first.
    const std::filesystem::path root = std::filesystem::temp_directory_path() / (name + std::to_string(::getpid()));
    std::filesystem::remove_all(root);
    sample::buildDemo(root, o);
    return root;
}

void useDemoSettings(const std::filesystem::path& demoRoot) {
    // The settings file is read from program/ under the demo root, then made the session's.
    session::useSettings(session::loadSettings(demoRoot / "program" / session::kSettingsFileName));
}

std::vector<THotelEntry> storedHotelList(const std::filesystem::path& dataFolder) {
    xbase::Table hotels(dataFolder.string(), "HOTELS.DBF");
    hotels.open();
    return readHotelsDbf(hotels).entries;
}

}  // namespace reports::testing

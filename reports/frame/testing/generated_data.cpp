#include "reports/frame/testing/generated_data.h"

#include "session/my_globals.h"

namespace reports::testing {

sample::SampleSet generateSampleData(const std::filesystem::path& dataFolder, const SampleData& d) {
    sample::SetOptions o;
    o.seed = d.seed;
    o.hotels = d.hotels;
    o.scale = sample::Scale::fromRows(d.rows);
    o.today = d.today;
    o.sqlTwins = d.sqlTwins;
    o.threads = 2;
    return sample::generateSet(dataFolder, o);
}

void useDataFolder(const std::filesystem::path& dataFolder) { MyGlobals::DataFolder = dataFolder.string() + "/"; }

}  // namespace reports::testing

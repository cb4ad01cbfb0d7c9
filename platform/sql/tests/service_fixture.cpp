#include "platform/sql/tests/service_fixture.h"

#include "platform/sql/tests/hotel_fixture.h"

namespace sql::testing {

std::vector<Way> allWays() { return {Way::InProcess}; }

std::string wayName(Way way) {
    switch (way) {
        case Way::InProcess: return "InProcess";
    }
    return "Unknown";
}

ServiceFixture::ServiceFixture() {
    std::filesystem::create_directories(root_ / "HOTEL1");
    writeHotelDatabase(root_ / "HOTEL1");
    writeHotelDatabase(outside_.path());
    std::filesystem::create_directory_symlink(outside_.path(), root_ / "ESCAPE");
    service_ = std::make_shared<QueryService>(folderUnderRoot(root_.path()), ServiceOptions{{}, root_.path()});
}

ServiceFixture::~ServiceFixture() = default;

std::shared_ptr<ClientTransport> ServiceFixture::transport(Way way) {
    switch (way) {
        case Way::InProcess: return std::make_shared<LocalTransport>(service_);
    }
    return nullptr;
}

}  // namespace sql::testing

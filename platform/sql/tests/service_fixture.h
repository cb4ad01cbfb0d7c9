#pragma once
// A root folder with the hotel database "HOTEL1", a query service over it,
// and client transports of every kind that reach that service.

#include <memory>
#include <string>
#include <vector>

#include "platform/sql/client_transport.h"
#include "platform/sql/tests/temp_folder.h"

namespace sql::testing {

enum class Way { InProcess };

std::vector<Way> allWays();
std::string wayName(Way way);

class ServiceFixture {
public:
    ServiceFixture();
    ~ServiceFixture();
    std::shared_ptr<ClientTransport> transport(Way way);
    std::filesystem::path databaseFolder(const std::string& name) const { return root_ / name; }
    const std::shared_ptr<QueryService>& service() const { return service_; }

private:
    TempFolder root_;
    TempFolder outside_;
    std::shared_ptr<QueryService> service_;
};

}  // namespace sql::testing

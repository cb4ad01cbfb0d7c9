#pragma once
// A user outside a shared folder's group who may list it (the folder's others
// may read and search it) opening each new file of it as it appears, and
// reading through that descriptor all that is ever written into it: a file
// born wider than its modes are made afterwards is read whole so.

#include <filesystem>
#include <memory>
#include <string>

namespace core::testing {

class OutsiderWatch {
public:
    // Watches `folder` from a child become the user "nobody" (his own group
    // alone), ready before this returns. Throws ChildFailed where the child
    // cannot start; ready() false where no such user can be played (not the
    // superuser).
    explicit OutsiderWatch(const std::filesystem::path& folder);
    ~OutsiderWatch();
    OutsiderWatch(const OutsiderWatch&) = delete;
    OutsiderWatch& operator=(const OutsiderWatch&) = delete;

    bool ready() const;
    // Ends the watch: "NAME: N bytes; " for each new file the outsider opened
    // and read something of (the first few, then how many more), "" where none.
    std::string read();

private:
    struct Child;
    std::unique_ptr<Child> child_;
};

}  // namespace core::testing

#pragma once
// Folders of numbered tables T1, T2, ... each holding the one row "before", a
// post that changes every one of them (row 1 becomes "after", a row "new" is
// added), and a poster in a child process stopped at a stage of its commit.

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/sql/record_set.h"

namespace sql::testing {

std::string tableName(int i);
void makeTables(const std::filesystem::path& folder, int count);
// Each table's rows as "V,V;", all tables in a row.
std::string contents(const std::filesystem::path& folder, int count);
// What contents() gives before or after the post.
std::string expected(int count, bool after);
std::vector<TablePost> changeEveryTable(int count);
// Every file of the folder (not its subfolders) with its bytes.
std::map<std::string, std::string> tableBytes(const std::filesystem::path& folder);
// In a child process: applies changeEveryTable(count) and ends the child,
// with 0 when the post was saved, 1 when it was refused.
[[noreturn]] void postAndExit(const std::filesystem::path& folder, int count);

// The post over `count` tables in a child process that stops itself (SIGSTOP)
// at `stage` of its commit, holding what it holds there. Ended by letGo(),
// or killed with the object.
class StoppedPoster {
public:
    StoppedPoster(const std::filesystem::path& folder, int count, const std::string& stage = "committed 1");
    ~StoppedPoster();
    StoppedPoster(const StoppedPoster&) = delete;
    StoppedPoster& operator=(const StoppedPoster&) = delete;
    bool stopped() const { return pid_ > 0; }
    // Lets it go on; true when its post then ended without an error.
    bool letGo();

private:
    pid_t pid_ = -1;
};

}  // namespace sql::testing

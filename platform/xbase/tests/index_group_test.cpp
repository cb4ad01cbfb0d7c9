// An index file replaced by a user outside the group it is of would become a
// file of his group, its members left only what others may. Such a user
// replaces none: an exclusive open's records are stored and the index file,
// marked, is left for a member, whose open rebuilds it; a shared edit, told
// saved only with its index, is not stored.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "platform/core/file_in_the_way.h"
#include "platform/core/testing/child_process.h"
#include "platform/xbase/tests/test_support.h"

namespace xbase {
namespace {

using core::Value;
using testing::column;
using testing::ScratchDir;

constexpr gid_t kMembers = 65534;
constexpr uid_t kMember = 65534, kOutsider = 2;  // "nobody" in the members' group, "bin" in his own
constexpr gid_t kOutsidersGroup = 2;

gid_t groupOf(const std::filesystem::path& file) {
    struct stat st {};
    return ::lstat(file.c_str(), &st) == 0 ? st.st_gid : gid_t(-1);
}

// What `work` ended with, played as the user: "done", or the failure's words.
std::string as(uid_t uid, gid_t group, const std::function<void()>& work) {
    return core::testing::asUser(uid, {group}, [&] {
               try {
                   work();
                   return std::string("done");
               } catch (const StoredWithNote& e) {
                   return std::string("stored: ") + e.what();
               } catch (const std::exception& e) {
                   return std::string("failed: ") + e.what();
               }
           }).value_or("not played");
}

TEST(IndexGroup, AUserOutsideTheIndexsGroupLeavesItsFileForAMember) {
    if (::geteuid() != 0) GTEST_SKIP() << "playing users of two groups needs the superuser";
    struct Case {
        const char* name;
        bool exclusive;
        std::string said;   // what the outsider's edit ended with, its start
        std::string codes;  // the table then, by its tag, read by a member
    };
    const Case cases[] = {
        {"an exclusive open, its index saved as it closes", true,
         "stored: HOTELS.DBF: the records are stored, and HOTELS.CDX is rebuilt from them when the table is next "
         "opened: cannot save HOTELS.CDX: HOTELS.CDX is of " + core::groupName(kMembers) + ", which " +
             core::userName(kOutsider) + " is not in",
         "AAA01;LON01;"},
        {"a shared edit, saved with its index", false,
         "failed: HOTELS.DBF: the change was not stored, and the table was left as it was: cannot save HOTELS.CDX: "
         "HOTELS.CDX is of " + core::groupName(kMembers),
         "LON01;NYC01;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);  // gives its files no group of its own
        testing::makeTable(dir.path(), "HOTELS.DBF", {{"CODE", 'C', 5}, {"NAME", 'C', 20}},
                           {{Value("NYC01"), Value("New York")}, {Value("LON01"), Value("London")}},
                           DbfFlavor::FoxPro);
        {
            Table t(dir.str(), "HOTELS.DBF");
            t.setExclusive(true);
            t.open();
            t.addIndex("CODE", "CODE");
        }
        for (const char* file : {"HOTELS.DBF", "HOTELS.CDX"}) {
            ASSERT_EQ(::chown((dir.path() / file).c_str(), 0, kMembers), 0);
            ASSERT_EQ(::chmod((dir.path() / file).c_str(), 0666), 0);
        }
        const std::string said = as(kOutsider, kOutsidersGroup, [&] {
            Table t(dir.str(), "HOTELS.DBF");
            t.setExclusive(c.exclusive);
            t.open();
            if (!t.gotoRecord(1)) throw std::runtime_error("no record 1");
            t.edit();
            t["CODE"].setValue(Value("AAA01"));
            t.post();
            t.close();
        });
        EXPECT_EQ(said.rfind(c.said, 0), 0u) << said;
        EXPECT_EQ(groupOf(dir.path() / "HOTELS.CDX"), kMembers);
        std::string codes;
        EXPECT_EQ(as(kMember, kMembers,
                     [&] {
                         Table t(dir.str(), "HOTELS.DBF");
                         t.open();
                         t.setIndexName("CODE");
                         for (const auto& code : column(t, "CODE")) codes += code + ";";
                         if (codes != c.codes) throw std::runtime_error("read by the tag: " + codes);
                     }),
                  "done");
        EXPECT_EQ(groupOf(dir.path() / "HOTELS.CDX"), kMembers);
    }
}

}  // namespace
}  // namespace xbase

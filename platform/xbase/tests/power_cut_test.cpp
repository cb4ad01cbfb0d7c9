// A record told saved outlasts a power cut right after its writer ends: each
// writer runs in a process of its own on a real ext4 image, the image is
// copied as the drive holds it once the writer has ended, and the next open
// of the copy reads the record as it was told saved, its index in step.

#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"  // GCC 12, std::variant in nested lists

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "platform/core/testing/power_cut.h"
#include "platform/xbase/tests/test_support.h"

namespace xbase {
namespace {

namespace fs = std::filesystem;
using core::Value;

// GUESTS holds one record ("before", its note "old"), indexed by NAME.
void makeGuests(const fs::path& folder) {
    testing::makeTable(folder, "GUESTS.DBF", {{"NAME", 'C', 10}, {"NOTE", 'M'}}, {{Value("before"), Value("old")}});
    Table t(folder.string(), "GUESTS");
    t.setExclusive(true);
    t.open();
    t.addIndex("NAME", "NAME");
    t.close();
}

// Every record as NAME:NOTE in the order of the tag NAME, and whether the tag finds "after".
std::string guests(const fs::path& folder) {
    Table t(folder.string(), "GUESTS");
    t.setIndexName("NAME");
    t.open();
    std::string out;
    for (t.first(); !t.eof(); t.next()) out += t["NAME"].asString() + ":" + t["NOTE"].asString() + ",";
    return out + (t.seek("after") ? " after found" : "");
}

// A writer of GUESTS (opened shared, as a user who edits any table opens it,
// or exclusively), and what a reader finds after it. A shared open's change is
// told saved as its post returns, an exclusive one's as it closes: its process
// ends with the table still open unless it `closes` it.
struct Writer {
    const char* name;
    bool exclusive, closes;
    std::function<void(Table&)> write;
    std::string told;
};

void editName(Table& t) {
    t.first();
    t.edit();
    t.setValue(0, Value("after"));
    t.post();
}

const Writer kWriters[] = {
    {"OneFieldEditedAndTheTableClosed", false, true, editName, "after:old, after found"},
    {"OneFieldEdited", false, false, editName, "after:old, after found"},
    {"MemoEdited", false, false,
     [](Table& t) {
         t.first();
         t.edit();
         t.setValue(1, Value("new"));
         t.post();
     },
     "before:new,"},
    {"Appended", false, false,
     [](Table& t) {
         t.append();
         t.setValue(0, Value("after"));
         t.setValue(1, Value("new"));
         t.post();
     },
     "after:new,before:old, after found"},
    {"Deleted", false, false,
     [](Table& t) {
         t.first();
         t.remove();
     },
     ""},
    {"AppendedToAnExclusiveOpen", true, true,
     [](Table& t) {
         t.append();
         t.setValue(0, Value("after"));
         t.post();
     },
     "after:,before:old, after found"},
};

void PrintTo(const Writer& writer, std::ostream* out) { *out << writer.name; }

class PowerCutAfter : public ::testing::TestWithParam<Writer> {};

TEST_P(PowerCutAfter, TheRecordToldSavedIsRead) {
    const Writer& writer = GetParam();
    core::testing::PowerCut power;
    if (!power.ready()) GTEST_SKIP() << power.whyNot();
    makeGuests(power.folder());
    power.settle();
    const fs::path after = power.cutAfter([&] {
        auto t = std::make_unique<Table>(power.folder().string(), "GUESTS");
        t->setExclusive(writer.exclusive);
        t->open();
        writer.write(*t);
        if (writer.closes) t->close();
        else (void)t.release();  // held open as the process ends
    });
    EXPECT_EQ(guests(after), writer.told);
}

INSTANTIATE_TEST_SUITE_P(EachWriter, PowerCutAfter, ::testing::ValuesIn(kWriters),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace xbase

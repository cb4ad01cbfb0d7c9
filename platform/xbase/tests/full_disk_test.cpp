// Writes on a disk that fills up part-way: each write of a table with a memo
// file and a two-tag index is tried with the disk filling at each of the
// write's steps in turn. Every attempt either leaves the table's files as
// they were and says the change was not stored, or makes the change whole.

#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"  // GCC 12, std::variant in nested lists

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <string>

#include "platform/core/disk_room.h"
#include "platform/xbase/tests/test_support.h"

namespace xbase {
namespace {

using core::Value;
using testing::column;
using testing::readBytes;
using testing::ScratchDir;

const std::string kMemo(300, 'm');  // several memo blocks

void makeHotels(const ScratchDir& dir) {
    testing::makeTable(dir.path(), "HOTELS.DBF", {{"CODE", 'C', 5}, {"NAME", 'C', 20}, {"NOTES", 'M'}},
                       {{Value("NYC01"), Value("New York"), Value("Times Square")},
                        {Value("LON01"), Value("London"), Value(kMemo)},
                        {Value("PAR01"), Value("Paris"), Value("Rive gauche")}},
                       DbfFlavor::FoxPro);
    Table t(dir.str(), "HOTELS.DBF");
    t.setExclusive(true);
    t.open();
    t.addIndex("CODE", "CODE");
    t.addIndex("NAME", "UPPER(NAME)");
    ASSERT_TRUE(t.gotoRecord(2));
    t.remove();
}

// Every file of the folder by name: a scratch file left over shows as well.
std::map<std::string, std::string> filesOf(const ScratchDir& dir) {
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        files[e.path().filename().string()] = readBytes(e.path());
    return files;
}

// The disk fills at the `at`-th write that needs room: that write finds room
// for half its bytes, and none is left after it.
class DiskFillingAt {
public:
    explicit DiskFillingAt(int at) : at_(at) {
        core::setRoomCheck([this](const std::filesystem::path&, std::uint64_t growth) -> std::uint64_t {
            ++seen_;
            return seen_ < at_ ? growth : seen_ == at_ ? growth / 2 : 0;
        });
    }
    ~DiskFillingAt() { core::setRoomCheck({}); }
    int writesSeen() const { return seen_; }

private:
    int at_, seen_ = 0;
};

// Each record is found under its own key in both tags, and the tags hold no other keys.
void expectIndexInStep(Table& t) {
    t.setIndexName("");
    std::vector<std::pair<std::string, std::string>> records;
    for (t.first(); !t.eof(); t.next()) records.emplace_back(t["CODE"].asString(), t["NAME"].asString());
    for (const char* tag : {"CODE", "NAME"}) {
        t.setIndexName(tag);
        EXPECT_EQ(column(t, "CODE").size(), records.size()) << tag;
    }
    for (const auto& [code, name] : records) {
        t.setIndexName("CODE");
        EXPECT_TRUE(t.seek(code)) << code;
        t.setIndexName("NAME");
        std::string upper = name;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_TRUE(t.seek(upper)) << name;
    }
}

struct Write {
    const char* name;
    bool exclusive;
    std::function<void(Table&)> make;      // on the open table; may close it
    std::function<void(Table&)> expectMade;  // on the table opened again
};

TEST(FullDisk, AWriteIsWholeOrLeavesTheTableAsItWasAtEveryStep) {
    const std::string tstMemo(700, 't');
    const std::vector<Write> writes = {
        {"append", false,
         [&](Table& t) {
             t.append();
             t["CODE"].setValue(Value("TST02"));
             t["NAME"].setValue(Value("Test Hotel 2"));
             t["NOTES"].setValue(Value(tstMemo));
             t.post();
         },
         [&](Table& t) {
             t.setIndexName("CODE");
             ASSERT_TRUE(t.seek("TST02"));
             EXPECT_EQ(t["NOTES"].asString(), tstMemo);
             EXPECT_EQ(t.recordCount(), 3);
         }},
        {"change of keys and memo", false,
         [&](Table& t) {
             t.setIndexName("CODE");
             ASSERT_TRUE(t.seek("NYC01"));
             t.edit();
             t["NAME"].setValue(Value("Manhattan"));
             t["NOTES"].setValue(Value(tstMemo));
             t.post();
         },
         [&](Table& t) {
             t.setIndexName("NAME");
             ASSERT_TRUE(t.seek("MANHATTAN"));
             EXPECT_EQ(t["NOTES"].asString(), tstMemo);
             EXPECT_FALSE(t.seek("NEW YORK"));
         }},
        {"exclusive change", true,
         [&](Table& t) {
             ASSERT_TRUE(t.gotoRecord(1));
             t.edit();
             t["NAME"].setValue(Value("Manhattan"));
             t["NOTES"].setValue(Value(tstMemo));
             t.post();
             t.close();
         },
         [&](Table& t) {
             t.setIndexName("NAME");
             ASSERT_TRUE(t.seek("MANHATTAN"));
             EXPECT_EQ(t["NOTES"].asString(), tstMemo);
         }},
        {"deletion", false,
         [](Table& t) {
             t.setIndexName("CODE");
             ASSERT_TRUE(t.seek("PAR01"));
             t.remove();
         },
         [](Table& t) { EXPECT_EQ(column(t, "CODE"), std::vector<std::string>{"NYC01"}); }},
        {"exclusive appends", true,
         [&](Table& t) {
             for (const char* code : {"TST02", "TST03"}) {
                 t.append();
                 t["CODE"].setValue(Value(code));
                 t["NOTES"].setValue(Value(tstMemo));
                 t.post();
             }
             t.close();
         },
         [&](Table& t) {
             t.setIndexName("CODE");
             ASSERT_TRUE(t.seek("TST03"));
             EXPECT_EQ(t["NOTES"].asString(), tstMemo);
             EXPECT_EQ(t.recordCount(), 4);
         }},
        {"zap", true, [](Table& t) { t.zap(); }, [](Table& t) { EXPECT_EQ(t.recordCount(), 0); }},
        {"pack", true, [](Table& t) { t.pack(); },
         [](Table& t) {
             EXPECT_EQ(t.header().recordCount, 2u);
             EXPECT_EQ(column(t, "NOTES"), (std::vector<std::string>{"Times Square", "Rive gauche"}));
         }},
    };
    for (const Write& write : writes) {
        // First on a disk that never fills, counting the writes that need room;
        // then with the disk full at each of them.
        int steps = -1;
        for (int at = 0; steps < 0 || at <= steps; ++at) {
            SCOPED_TRACE(std::string(write.name) + ", the disk full at write " + std::to_string(at));
            ScratchDir dir;
            makeHotels(dir);
            const auto before = filesOf(dir);
            std::string said;
            {
                DiskFillingAt disk(at == 0 ? std::numeric_limits<int>::max() : at);
                Table t(dir.str(), "HOTELS.DBF");
                t.setExclusive(write.exclusive);
                t.open();
                try {
                    write.make(t);
                    t.close();
                } catch (const std::exception& e) {
                    said = e.what();
                }
                if (at == 0) steps = disk.writesSeen();
            }
            EXPECT_EQ(said.empty(), at == 0) << said;
            if (!said.empty()) {
                EXPECT_NE(said.find("the disk is full"), std::string::npos) << said;
            }
            if (said.find("left as it was") != std::string::npos) {
                EXPECT_NE(said.find("HOTELS."), std::string::npos) << said;
                EXPECT_TRUE(filesOf(dir) == before) << said;
                continue;
            }
            // Made, and said so: the index is rebuilt where it could not be written.
            EXPECT_TRUE(said.empty() || said.find("records are stored") != std::string::npos ||
                        said.find("table is packed") != std::string::npos)
                << said;
            Table t(dir.str(), "HOTELS.DBF");
            t.open();
            write.expectMade(t);
            expectIndexInStep(t);
        }
    }
}

}  // namespace
}  // namespace xbase

// Under a decimal-comma locale, set after start as a library or the desktop
// could set it: numbers in a table, the keys of a tag over STR() and the texts
// STR() gives a filter are written and read as under "C".

#include <gtest/gtest.h>

#include "platform/core/testing/decimal_comma_locale.h"
#include "platform/xbase/tests/test_support.h"

namespace xbase {
namespace {

using core::Value;
using testing::ScratchDir;

struct Written {
    std::string dbf, cdx;
    std::vector<std::string> hotelsByRate;  // in the tag's order
    bool sought = false;
    int filtered = 0;
};

// Rates written, a tag over their STR() text kept up by an append and a change,
// then looked up by the key's text and filtered on it.
Written writeRates(const ScratchDir& dir) {
    testing::makeTable(dir.path(), "RATES.DBF", {{"HOTEL", 'C', 5}, {"RATE", 'N', 10, 2}},
                       {{Value("BOS01"), Value(170.69)}, {Value("NYC01"), Value(230939.5)}, {Value("ATL01"), Value(-0.25)}});
    {
        Table t(dir.str(), "RATES.DBF");
        t.setExclusive(true);
        t.open();
        t.addIndex("RATE", "STR(RATE,10,2)+HOTEL");
    }
    Written out;
    Table t(dir.str(), "RATES.DBF");
    t.setIndexName("RATE");
    t.open();
    t.append();
    t["HOTEL"].setValue(Value("SEA01"));
    t["RATE"].setValue(Value(99.9));
    t.post();
    t.first();
    t.edit();
    t["RATE"].setValue(Value(1234.5));
    t.post();
    out.hotelsByRate = testing::column(t, "HOTEL");
    out.sought = t.seek(" 230939.50NYC01");
    t.setFilter("STR(RATE,10,2) = '   1234.50' .or. VAL(STR(RATE,10,2)) = 99.9");
    for (t.first(); !t.eof(); t.next()) ++out.filtered;
    t.close();
    out.dbf = testing::readBytes(dir.path() / "RATES.DBF");
    out.cdx = testing::readBytes(dir.path() / "RATES.CDX");
    return out;
}

TEST(DecimalComma, TableTagAndFilterAreAsUnderC) {
    const std::string comma = core::testing::decimalCommaLocale();
    ScratchDir c, de;
    const Written underC = writeRates(c);
    Written underComma;
    {
        const core::testing::ProcessLocale set(comma);
        underComma = writeRates(de);
    }
    EXPECT_EQ(underC.hotelsByRate, (std::vector<std::string>{"SEA01", "BOS01", "ATL01", "NYC01"}));
    EXPECT_TRUE(underC.sought);
    EXPECT_EQ(underC.filtered, 2);

    EXPECT_EQ(underComma.hotelsByRate, underC.hotelsByRate);
    EXPECT_TRUE(underComma.sought);
    EXPECT_EQ(underComma.filtered, underC.filtered);
    EXPECT_TRUE(underComma.dbf == underC.dbf) << "RATES.DBF differs";
    EXPECT_TRUE(underComma.cdx == underC.cdx) << "RATES.CDX differs";
}

}  // namespace
}  // namespace xbase

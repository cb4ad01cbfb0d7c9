/*
 * Checks that sale codes are reported absent and refuse to open in an empty folder, then are found
 * and opened once a one-row SQL salecode table exists there.
 */
#include <gtest/gtest.h>

#include "app/sale_codes.h"
#include "app/tests/test_support.h"
#include "platform/sql/database.h"

TEST(SaleCodes, FoundWhateverTheCaseAndOpened) {
    apptest::TempFolder folder;
    EXPECT_FALSE(app::saleCodesPresent(folder.text()));
    EXPECT_THROW(app::openSaleCodes(folder.text()), ds::DatasetError);
    {
        sql::Database db(folder.path());
        db.createTable("salecode", {{"CALL_TYPE", ds::FieldType::String, 3}});
        auto ins = db.inserter("salecode");
        ins.add({"TEL"});
        ins.commit();
    }
    EXPECT_TRUE(app::saleCodesPresent(folder.text()));
    auto table = app::openSaleCodes(folder.text());
    EXPECT_EQ(table->recordCount(), 1);
    // The field was created as CALL_TYPE and is read here as call_type, so the lookup on the
    // opened table ignores case.
    EXPECT_EQ((*table)["call_type"].asString(), "TEL");
}

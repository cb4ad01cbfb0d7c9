/*
 * Tests the call-codes window against a temporary folder holding a CALLCODE.DBF built from the
 * local call-code schema with two rows, with prompts replaced by callbacks. The first test adds a
 * code typed in lower case and checks that it is stored upper case after the existing rows, and
 * that Delete asks exactly once with its own caption and question and keeps the record when the
 * answer is no. The second adds an SQL SALECODE table with one row and checks that the window then
 * shows a second, two-column, read-only grid.
 */
#include <gtest/gtest.h>

#include <QLineEdit>

#include "app/call_codes_window.h"
#include "platform/ui/prompts.h"
#include "app/tests/test_support.h"
#include "platform/sql/database.h"
#include "platform/xbase/table.h"
#include "reports/frame/schema/local_tables.h"

using apptest::TempFolder;

namespace {

void makeCallCodes(const TempFolder& folder) {
    apptest::makeTable(folder.path(), "CALLCODE.DBF", schema::local::callCodes().fieldDefs(schema::Dialect::Xbase),
                       {{"TEL", "Telephone"}, {"APT", "Appointment"}});
}

}  // namespace

TEST(CallCodesWindow, CodesStoredUpperCaseAndDeleteAsks) {
    apptest::application();
    TempFolder folder;
    makeCallCodes(folder);
    bool answer = false;
    int questions = 0;
    // The first callback answers the delete question with `answer` and counts how often it is
    // asked; the second fails the test with the text of any message shown.
    ui::PromptOverride prompts({[&](const QString& caption, const QString& text) {
                                     ++questions;
                                     EXPECT_EQ(caption, "Delete Call Code");
                                     EXPECT_EQ(text, "Delete This Call Code?");
                                     return answer;
                                 },
                                 [](const QString&, const QString& text) { ADD_FAILURE() << text.toStdString(); }});
    app::CallCodesWindow w;
    ASSERT_TRUE(w.openTables(folder.text()));
    EXPECT_TRUE(w.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(w.saleCodeGrid(), nullptr) << "no SaleCode.va1, no second grid";

    w.add();
    static_cast<QLineEdit*>(w.detailEdit("SALE_CODE"))->setText("ema");
    static_cast<QLineEdit*>(w.detailEdit("SALE_DESC"))->setText("E-mail");
    ASSERT_TRUE(w.ok());
    // The answer is false, so the record just added stays in the table.
    w.remove();
    EXPECT_EQ(questions, 1);

    xbase::Table t(folder.text(), "CALLCODE.DBF");
    t.open();
    std::vector<std::string> codes;
    for (t.first(); !t.eof(); t.next()) codes.push_back(t["SALE_CODE"].asString());
    // "EMA" comes last because the new record is appended after the two made earlier, and it is
    // upper case though "ema" was typed.
    EXPECT_EQ(codes, (std::vector<std::string>{"TEL", "APT", "EMA"}));
}

TEST(CallCodesWindow, SaleCodeGridOnlyWhenTheFileExists) {
    apptest::application();
    TempFolder folder;
    makeCallCodes(folder);
    {
        // The block closes the database before the window opens the folder.
        sql::Database db(folder.path());
        db.createTable("SALECODE", {{"CALL_TYPE", ds::FieldType::String, 3}, {"DESCRIPT", ds::FieldType::String, 30}});
        auto ins = db.inserter("SALECODE");
        ins.add({"TEL", "Telephone"});
        ins.commit();
    }
    app::CallCodesWindow w;
    ASSERT_TRUE(w.openTables(folder.text()));
    ASSERT_NE(w.saleCodeGrid(), nullptr);
    EXPECT_EQ(w.saleCodeGrid()->model()->rowCount(), 1);
    EXPECT_EQ(w.saleCodeGrid()->model()->columnCount(), 2);
    // The sale-code grid cannot be edited: no edit triggers are set.
    EXPECT_EQ(w.saleCodeGrid()->editTriggers(), QAbstractItemView::NoEditTriggers);
}

/*
 * Tests of the document upload. StoreDocument runs for ticked fixture hotels, and each hotel's
 * DOCUMENTS rows are read back straight from its database. Hotels can share one database, be
 * reached through a query server, or have inserts refused, so the cases check that each database
 * stores the file once and that a stopped upload names exactly the hotels whose databases hold it
 * and which to untick. The last cases cover empty choices, a missing file and the form's path
 * through the document chooser.
 */
#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <filesystem>
#include <fstream>

#include "session/my_globals.h"
#include "session/settings.h"
#include "reports/frame/error_text.h"
#include "reports/frame/openers.h"
#include "reports/frame/report_form.h"
#include "platform/sql/tests/closed_port.h"
#include "reports/frame/testing/refused_writes.h"
#include "reports/tools/data_tools.h"
#include "reports/tools/document_upload.h"
#include "reports/tools/tests/tool_fixture.h"

namespace reports::tools {
namespace {

using testing::ToolTest;

class DocumentUpload : public ToolTest {
protected:
    void SetUp() override {
        ToolTest::SetUp();
        registerDataTools();
        document = dataFolder() / "Contract Template.docx";
        // The length is given because the literal holds zero bytes, and with the carriage return,
        // line feed and high byte values it makes any text conversion of the stored file show up
        // as a mismatch.
        bytes = std::string("PK\x03\x04\0\0binary\0\xff\xfe\r\n", 18);
        // Since 7 shares no factor with 256, these 3000 bytes take every char value.
        for (int i = 0; i < 3000; ++i) bytes += static_cast<char>(i * 7);
        std::ofstream(document, std::ios::binary) << bytes;
    }
    // The DOCUMENTS rows of a hotel, read straight from its database.
    sql::RecordSet documents(const std::string& code) { return database(code)->query("select * from DOCUMENTS"); }

    std::filesystem::path document;
    std::string bytes;
};

TEST_F(DocumentUpload, EveryTickedHotelStoresTheFileByteForByte) {
    const auto sql = codes(schema::Dialect::Sql);
    const auto ads = codes(schema::Dialect::Xbase);
    MyGlobals::UserFullName = "Dana Brooks";
    select({sql[0], ads[0], sql[1]});
    Document d{document.string(), "Group contract", "C:\\ORVR\\Typed\\"};
    // The return value counts hotels stored to: three here, the xBase one included.
    EXPECT_EQ(StoreDocument(run(), d), 3);
    for (const auto& c : {sql[0], ads[0], sql[1]}) {
        sql::RecordSet rs = documents(c);
        ASSERT_EQ(rs.rows.size(), 1u) << c;
        auto row = rs.rows.row(0);
        // Finds a column by name in this record set and throws for a name it lacks.
        auto at = [&](const char* name) {
            for (size_t i = 0; i < rs.fields.size(); ++i)
                if (rs.fields[i].name == name) return row[i];
            throw std::out_of_range(name);
        };
        EXPECT_EQ(at("DOCUMENT").toString(), "Contract Template.docx");
        EXPECT_EQ(at("DESCRIPTION").toString(), "Group contract");
        EXPECT_EQ(at("UPLOADEDBY").toString(), "Dana Brooks");
        EXPECT_EQ(at("UPLOADDATE").toDate(), testing::kToday);
        EXPECT_EQ(at("MERGEFROM").toString(), "C:\\ORVR\\Typed\\");
        // The stored image must equal the written bytes exactly.
        EXPECT_EQ(at("DOCUMENTIMAGE").toString(), bytes) << c;
        EXPECT_GT(at("AUTOID").toInt(), 0);
    }
}

// A database stores the document once, whichever of its hotels are ticked;
// an upload that stops names every hotel whose database holds it, those
// past the stop too, and none other.
TEST_F(DocumentUpload, ADatabaseStoresItOnceAndAStopNamesTheHotelsItsDatabasesHold) {
    const auto sql = codes(schema::Dialect::Sql);
    // SHR01 is a second hotel row on the first SQL hotel's database, so ticking both must store
    // one document.
    addHotelOn("SHR01", sql[0]);
    select({sql[0], "SHR01"});
    EXPECT_EQ(StoreDocument(run(), {document.string(), "", ""}), 1);
    EXPECT_EQ(documents(sql[0]).rows.size(), 1u);

    // Inserts are refused for the second SQL hotel, ticked after the xBase hotel, so the xBase
    // database has the document when the upload stops.
    reports::testing::refuseWrites(hotel(sql[1]).sqlFolder, "DOCUMENTS", "INSERT");
    const auto ads = codes(schema::Dialect::Xbase);
    select({ads[0], sql[1], "SHR01", sql[0]});
    try {
        StoreDocument(run(), {document.string(), "", ""});
        ADD_FAILURE() << "stored";
    } catch (const std::exception& e) {
        const std::string told = errorText(e).text;
        // rfind with a position of 0 checks that the message begins with this text.
        EXPECT_EQ(told.rfind("Cannot upload the document to hotel " + sql[1], 0), 0u) << told;
        // Here one hotel is said to hold it, in the singular wording with it.
        EXPECT_NE(told.find("Hotel " + ads[0] + " holds it now: untick it before pressing OK again."),
                  std::string::npos)
            << told;
    }
    reports::testing::allowWrites(hotel(sql[1]).sqlFolder, "DOCUMENTS", "INSERT");
    // Second run: the refusal moves to the xBase hotel, now ticked last, so the three hotels
    // ticked before it have stored the document.
    select({sql[0], sql[1], "SHR01", ads[0]});
    reports::testing::refuseWrites(hotel(ads[0]).sqlFolder, "DOCUMENTS", "INSERT");
    try {
        StoreDocument(run(), {document.string(), "", ""});
        ADD_FAILURE() << "stored";
    } catch (const std::exception& e) {
        const std::string told = errorText(e).text;
        // Several hotels are named in ticked order, joined by commas and a final and, with the
        // plural wording.
        EXPECT_NE(told.find("Hotels " + sql[0] + ", " + sql[1] + " and SHR01 hold it now: untick them before "
                            "pressing OK again."),
                  std::string::npos)
            << told;
    }
    // The first SQL database has one row from each run, SHR01 adding none of its own; the second
    // has only this run's.
    EXPECT_EQ(documents(sql[0]).rows.size(), 2u);
    EXPECT_EQ(documents(sql[1]).rows.size(), 1u);
}

// An upload that cannot reach a hotel names the hotels whose databases hold
// the document, however their rows reach them, to untick; the hotel it could
// not reach, whose database cannot be told, is never said to hold nothing.
// Doing as told stores the document once in each database.
TEST_F(DocumentUpload, ARefusedConnectionNamesTheHotelsToUntickAndNothingIsStoredTwice) {
    const auto sql = codes(schema::Dialect::Sql);
    const auto ads = codes(schema::Dialect::Xbase);
    addHotelOn("SHR01", sql[0]);
    addHotelOn("DAL01", ads[0]);
    // SHR01 and DAL01 go through the query server, and DAL01's port is one that refuses
    // connections.
    reachOverServer("SHR01");
    reachOverServer("DAL01");
    row("DAL01")[kHotelPort] = std::to_string(sql::testing::closedPort());
    select({sql[1], sql[0], "SHR01", "DAL01"});
    try {
        StoreDocument(run(), {document.string(), "", ""});
        ADD_FAILURE() << "stored";
    } catch (const std::exception& e) {
        const std::string told = errorText(e).text;
        EXPECT_EQ(told.rfind("Cannot upload the document to hotel DAL01 (DAL01): ", 0), 0u) << told;
        for (const std::string& part :
             {std::string("Connection refused"),
              "Hotels " + sql[1] + ", " + sql[0] + " and SHR01 hold it now: untick them before pressing OK again.",
              std::string("Which database hotel DAL01 is kept in cannot be told here, and it may be one that holds "
                          "the document")})
            EXPECT_NE(told.find(part), std::string::npos) << part << "\n" << told;
        // The message must not contain the word report anywhere.
        EXPECT_EQ(told.find("report"), std::string::npos) << told;
    }
    // As told: the three unticked, and DAL01's row mended.
    reachOverServer("DAL01");
    // Each run after a failure starts from a new HotelSession.
    session = std::make_unique<HotelSession>();
    select({"DAL01"});
    EXPECT_EQ(StoreDocument(run(), {document.string(), "", ""}), 1);
    // Having done as told, each of the three databases ends with exactly one row.
    for (const auto& c : {sql[0], sql[1], ads[0]}) EXPECT_EQ(documents(c).rows.size(), 1u) << c;

    // A row on this machine refused before it connects, whose folder took the
    // document through another hotel, holds it.
    addHotelOn("SHR02", sql[1])[kHotelPort] = "30000x";
    session = std::make_unique<HotelSession>();
    select({sql[1], "SHR02"});
    try {
        StoreDocument(run(), {document.string(), "", ""});
        ADD_FAILURE() << "stored";
    } catch (const std::exception& e) {
        const std::string told = errorText(e).text;
        EXPECT_NE(told.find("'30000x' is not a valid port number for hotel SHR02 (SHR02). Hotels " + sql[1] +
                            " and SHR02 hold it now: untick them before pressing OK again."),
                  std::string::npos)
            << told;
    }
    // The second row came from this run through the second SQL hotel; SHR02 added none.
    EXPECT_EQ(documents(sql[1]).rows.size(), 2u);
}

// A row to a query server that cannot say which folder it serves, or that
// refuses the secret, stores nothing where its database may be another ticked
// hotel's: the words say so, and which hotels are to have it first.
TEST_F(DocumentUpload, ARowToAServerThatCannotTellItsDatabaseStoresNothingTwice) {
    const auto sql = codes(schema::Dialect::Sql);
    addHotelOn("SHR01", sql[0]);
    // SHR01 is reached through a server that cannot say which folder it serves.
    reachOverOlderServer("SHR01");
    struct Case {
        std::vector<std::string> ticked;
        std::string said;
    };
    // In the first case the first SQL hotel, ticked first, has stored it and SHR01 may share its
    // database; in the second SHR01 stops first, so the second SQL hotel is to get the document
    // first in a run without SHR01.
    const Case cases[] = {
        {{sql[0], "SHR01"},
         "Hotel " + sql[0] + " holds it now: untick it before pressing OK again. Which database hotel SHR01 is kept "
         "in cannot be told here, and it may be one that holds the document: look at the DOCUMENTS table of hotel "
         "SHR01 before uploading it there."},
        {{"SHR01", sql[1]},
         "Which database hotel SHR01 is kept in cannot be told here, and it may be that of hotel " + sql[1] +
             ": upload the document to hotel " + sql[1] + " first, in a run without hotel SHR01, then look at the "
             "DOCUMENTS table of hotel SHR01 before uploading it there."},
    };
    for (const Case& c : cases) {
        session = std::make_unique<HotelSession>();
        select(c.ticked);
        try {
            StoreDocument(run(), {document.string(), "", ""});
            ADD_FAILURE() << "stored";
        } catch (const std::exception& e) {
            const std::string told = errorText(e).text;
            EXPECT_EQ(told.rfind("Cannot upload the document to hotel SHR01 (SHR01): The query server at 127.0.0.1:", 0),
                      0u)
                << told;
            EXPECT_NE(told.find(c.said), std::string::npos) << told;
        }
    }
    // Across both cases only the first stored anything: one row at the first SQL hotel and none at
    // the second.
    EXPECT_EQ(documents(sql[0]).rows.size(), 1u);
    EXPECT_EQ(documents(sql[1]).rows.size(), 0u);

    // A server that refuses the secret, its row ticked first: nothing was sent
    // anywhere, and the words ask for no upload there "again".
    reachOverServerAsking("SHR01", "s3cret");
    sendSecret("wrong");
    session = std::make_unique<HotelSession>();
    select(cases[1].ticked);
    try {
        StoreDocument(run(), {document.string(), "", ""});
        ADD_FAILURE() << "stored";
    } catch (const std::exception& e) {
        const std::string told = errorText(e).text;
        EXPECT_EQ(told.rfind("Cannot upload the document to hotel SHR01 (SHR01): Access denied", 0), 0u) << told;
        EXPECT_NE(told.find(cases[1].said), std::string::npos) << told;
        // Nothing was sent, so the message must not contain the word again.
        EXPECT_EQ(told.find("again"), std::string::npos) << told;
    }
    EXPECT_EQ(documents(sql[0]).rows.size(), 1u);
    EXPECT_EQ(documents(sql[1]).rows.size(), 0u);
}

TEST_F(DocumentUpload, NothingToStoreIsSaidAndAnUnreadableFileStoresNothing) {
    const auto sql = codes(schema::Dialect::Sql);
    select({sql[0]});
    // An empty path, or a path ending in a separator, counts as no document chosen; no ticked
    // hotel has its own notice; each case returns 0.
    EXPECT_EQ(StoreDocument(run(), {"", "", ""}), 0);
    EXPECT_EQ(StoreDocument(run(), {"C:\\ORVR\\CONTRACT\\", "", ""}), 0);
    select({});
    EXPECT_EQ(StoreDocument(run(), {document.string(), "", ""}), 0);
    EXPECT_EQ(screen.messages(), (std::vector<std::string>{kNoDocumentChosen, kNoDocumentChosen, kNoHotelTicked}));

    select({sql[0], sql[1]});
    // A file that does not exist throws, and neither ticked hotel gets a row.
    EXPECT_THROW(StoreDocument(run(), {(dataFolder() / "gone.doc").string(), "", ""}), std::runtime_error);
    EXPECT_TRUE(documents(sql[0]).rows.size() == 0 && documents(sql[1]).rows.size() == 0);
}

TEST_F(DocumentUpload, TheFormBrowsesThroughTheSeamUploadsAndSaysSoOnlyWhenStored) {
    session::Settings s = session::defaultSettings();
    s.documentFolder = "/contracts/";
    // The chooser must open in this folder; defaults are restored at the end so other tests are
    // not affected.
    session::useSettings(s);
    std::vector<FileDialogRequest> asked;
    // The override records each dialog request and answers with the test document's path.
    DocumentChooserOverride chooser([&](const FileDialogRequest& r) {
        asked.push_back(r);
        return std::optional<std::string>(document.string());
    });
    bool groupHidden = false;
    // The scripted user ticks every hotel, browses, types a description and presses OK; afterwards
    // the group box must be hidden, Edit1 emptied and Label7 set to All Finished.
    screen.user = [&](ReportForm& f) {
        f.checkAll();
        f.button("BitBtn3")->click();
        f.edit("Edit3")->setText("Letter");
        f.pressOk();
        groupHidden = !f.isShown("cxGroupBox1");
        EXPECT_EQ(f.text("Edit1"), "");
        EXPECT_EQ(f.text("Label7"), "All Finished");
    };
    OpenReport2Form("3");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].folder, "/contracts/");
    EXPECT_EQ(asked[0].title, "Select a document to upload");
    EXPECT_EQ(asked[0].filter, "Document files (*.doc*)");
    // The stored notice is the only message shown.
    EXPECT_EQ(screen.messages(), std::vector<std::string>{kDocumentStored});
    EXPECT_TRUE(groupHidden);
    for (const auto& h : hotels()) EXPECT_EQ(documents(h.info.code).rows.size(), 1u) << h.info.code;

    // A chooser that fails: the parsing notice, and Edit1 keeps its text.
    DocumentChooserOverride failing([](const FileDialogRequest&) -> std::optional<std::string> {
        throw std::runtime_error("bad name");
    });
    screen.clear();
    screen.user = [&](ReportForm& f) {
        f.edit("Edit1")->setText("typed");
        f.button("BitBtn3")->click();
        EXPECT_EQ(f.text("Edit1"), "typed");
        f.pressOk();  // no hotel ticked
    };
    OpenReport2Form("3");
    EXPECT_EQ(screen.messages(), (std::vector<std::string>{kDocumentParseError, kNoHotelTicked}));
    session::useSettings(session::defaultSettings());
}

// The name part is the text after the last slash or backslash: the whole text when there is
// neither, and an empty text when the path ends in one.
TEST(FileNamePart, TextAfterTheLastSeparator) {
    EXPECT_EQ(fileNamePart("C:\\ORVR\\CONTRACT\\a.doc"), "a.doc");
    EXPECT_EQ(fileNamePart("/home/x/b c.DOCX"), "b c.DOCX");
    EXPECT_EQ(fileNamePart("plain.doc"), "plain.doc");
    EXPECT_EQ(fileNamePart("C:\\ORVR\\"), "");
}

}  // namespace
}  // namespace reports::tools

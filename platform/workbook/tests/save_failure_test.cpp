#include <fcntl.h>
#include <gtest/gtest.h>
#include <zip.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>

#include "platform/core/file_size_signal.h"
#include "platform/core/testing/child_process.h"
#include "platform/core/testing/file_call_faults.h"
#include "platform/workbook/application.h"
#include "platform/workbook/early_package_check.h"
#include "platform/workbook/package_check.h"

namespace wb {
namespace {

namespace fs = std::filesystem;

std::string bytesOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// A file-size limit on every file the save writes, the library's scratch
// files included: what the save says and what it leaves.
class FileSizeLimit : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("workbook-full-disk-" + std::to_string(::getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    // Runs `save` in a child whose files may grow to `limit` bytes; answers
    // the SaveError's message, or "saved".
    std::string underLimit(std::uint64_t limit, const std::function<void()>& save) {
        return core::testing::underFileSizeLimit(limit, [&]() -> std::string {
                   try {
                       save();
                   } catch (const SaveError& e) {
                       return e.what();
                   }
                   return "saved";
               })
            .value_or("the saving child failed");
    }

    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder_)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path folder_;
};

// Rows of one repeated number: the sheet's XML is large, the packed file
// small, so a limit can cut the scratch copy short while the book still fits.
void fillRows(Workbook& book, int rows) {
    for (int r = 1; r <= rows; ++r) book.activeSheet().cells(r, 1).setValue(7);
}

TEST_F(FileSizeLimit, TheEarlierBookStaysWholeAndTheMessageSaysWhy) {
    struct Case {
        const char* name;
        int rows;
        std::uint64_t limit;
    };
    const Case cases[] = {
        {"the packed book outgrows the disk", 2000, 4096},
        {"a scratch file is cut short, the packed book fits", 40000, 256 << 10},
    };
    const fs::path target = folder_ / "Book1.xlsx";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Workbook earlier;
        earlier.activeSheet().range("A1").setValue("the earlier book");
        earlier.saveAs(target);
        const std::string before = bytesOf(target);

        Workbook book;
        fillRows(book, c.rows);
        EXPECT_EQ(underLimit(c.limit, [&] { book.saveAs(target); }),
                  "Cannot save the workbook Book1.xlsx in the folder " + folder_.string() +
                      ": the file is larger than this user may write (a file-size limit). Ask for the limit to be raised "
                      "(ulimit -f) or write a smaller file, and try again.");
        EXPECT_TRUE(bytesOf(target) == before) << "the earlier book was changed";
        EXPECT_EQ(files(), std::vector<std::string>{"Book1.xlsx"});  // no passing name left behind
        // Without the limit the same book is saved whole.
        book.saveAs(target);
        EXPECT_EQ(packageDefect(target), std::nullopt);
    }
}

// The program ignores the signal a write past a file-size limit raises (as
// its main does), so the save fails and says why instead of the program
// being killed without a word.
TEST_F(FileSizeLimit, UnderAFileSizeLimitTheProgramGetsTheSavesMessage) {
    Workbook book;
    fillRows(book, 2000);
    EXPECT_EQ(underLimit(4096,
                         [&] {
                             ::signal(SIGXFSZ, SIG_DFL);  // as a program starts
                             core::failWritesPastFileSizeLimit();
                             book.saveAs(folder_ / "Book1.xlsx");
                         }),
              "Cannot save the workbook Book1.xlsx in the folder " + folder_.string() +
                  ": the file is larger than this user may write (a file-size limit). Ask for the limit to be raised "
                      "(ulimit -f) or write a smaller file, and try again.");
    EXPECT_EQ(files(), std::vector<std::string>{});
}

// A book handed over is a report's: the advice says how to make it smaller.
TEST_F(FileSizeLimit, AHandedOverBookSaysHowToMakeTheReportSmaller) {
    const std::string message = underLimit(4096, [&] {
        ::setenv("TMPDIR", folder_.c_str(), 1);
        Application app;
        Workbook& book = app.workbooks().add();
        fillRows(book, 2000);
        app.release(book);
    });
    const std::string prefix = "Cannot save the workbook Book1.xlsx in the folder " + folder_.string() + "/workbooks-";
    EXPECT_EQ(message.rfind(prefix, 0), 0u) << message;
    EXPECT_NE(message.find(": the file is larger than this user may write (a file-size limit). Ask for the limit to "
                           "be raised (ulimit -f) or choose fewer hotels or a shorter period, and run the report "
                           "again."),
              std::string::npos)
        << message;
}

// A book that took its name in a folder that then cannot be flushed (a drive
// that cannot write it) is saved: told so, with what a power cut may do,
// never "Cannot save", and handed over as any other.
TEST(UnflushedSave, ABookInPlaceWhoseFolderFlushFailsIsToldSaved) {
    if (!core::testing::withFileCallFaults()) return;
    const fs::path folder = fs::temp_directory_path() / ("workbook-unflushed-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    Application app;
    app.setOutputFolder(folder);
    std::vector<std::string> notices;
    app.setNoticeSink([&](const std::string& notice) { notices.push_back(notice); });
    Workbook& book = app.workbooks().add();
    fillRows(book, 10);
    core::testing::failFolderFlushes(folder.filename().string());
    fs::path file;
    std::string thrown;
    try {
        file = app.saveForHandOver(book);
    } catch (const std::exception& e) {
        thrown = e.what();
    }
    core::testing::disarmFileCalls();
    EXPECT_EQ(thrown, "");
    EXPECT_TRUE(fs::is_regular_file(file)) << file;
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], "The workbook " + file.string() +
                              " is saved, but its name could not be flushed to the disk (input/output error): after "
                              "a power cut it may be lost.");
    fs::remove_all(folder);
}

// A book of 500 rows saved under a name of its own: its file and its bytes.
struct SavedBook {
    fs::path file;
    std::string whole;
};

SavedBook savedBook(const std::string& name) {
    const fs::path file = fs::temp_directory_path() / (name + "-" + std::to_string(::getpid()) + ".xlsx");
    Workbook book;
    fillRows(book, 500);
    book.saveAs(file);
    return {file, bytesOf(file)};
}

TEST(PackageCheck, FindsAPartCutShortOrDamaged) {
    const auto [file, whole] = savedBook("package-check");
    EXPECT_EQ(packageDefect(file), std::nullopt);

    auto defectAfter = [&](const std::function<void(std::string&)>& change) {
        std::string bytes = whole;
        change(bytes);
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
        return packageDefect(file);
    };
    // A byte changed inside the packed sheet: its checksum no longer matches.
    const size_t sheet = whole.find("xl/worksheets/sheet1.xml");
    ASSERT_NE(sheet, std::string::npos);
    EXPECT_TRUE(defectAfter([&](std::string& b) { b[sheet + 40] = char(b[sheet + 40] ^ 0x55); }));
    // The file cut off at the end loses its directory.
    EXPECT_TRUE(defectAfter([&](std::string& b) { b.resize(b.size() - 10); }));
    fs::remove(file);
}

// Only a part cut short reads as a full disk: a read-back that cannot read the
// file, or finds it damaged, says so.
TEST(PackageCheck, AReadBackThatFailsForAnotherReasonSaysWhy) {
    const auto [file, whole] = savedBook("package-reason");
    const auto reasonFor = [&](const std::string& bytes) -> std::string {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
        const auto defect = packageDefect(file);
        if (!defect) return "whole";
        const core::WriteFailure why = readBackFailure(*defect);
        return why.reason;
    };
    // A limit at the number the next descriptor would take leaves none to spare.
    const int next = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(next, 0);
    ::close(next);
    EXPECT_EQ(core::testing::underOpenFileLimit(std::uint64_t(next), [&] { return reasonFor(whole); }),
              "the written file cannot be read back to check it (too many open files)");
    std::string flipped = whole;
    const size_t sheet = whole.find("xl/worksheets/sheet1.xml");
    ASSERT_NE(sheet, std::string::npos);
    flipped[sheet + 40] = char(flipped[sheet + 40] ^ 0x55);
    EXPECT_EQ(reasonFor(flipped), "the written file is damaged (the part xl/worksheets/sheet1.xml cannot be unpacked)");
    fs::remove(file);
}

// The check made when the writer first closed the file no longer counts once
// the file changed again: the answer is of the file as it stands. The change
// comes after the early check and before anything else is looked at.
TEST(PackageCheck, AnEarlyAnswerCountsOnlyForTheFileAsItStands) {
    const auto [file, whole] = savedBook("package-early");
    std::string damaged = whole;
    damaged.resize(damaged.size() - 10);
    struct Case {
        const char* name;
        const std::string& first;
        const std::string& last;
        bool whole;
    };
    const Case cases[] = {{"damaged after a whole close", whole, damaged, false},
                          {"mended after a damaged close", damaged, whole, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::promise<void> checked;
        std::future<void> early = checked.get_future();
        EarlyPackageCheck check(file, [&] { checked.set_value(); });
        std::ofstream(file, std::ios::binary | std::ios::trunc) << c.first;
        ASSERT_EQ(early.wait_for(std::chrono::seconds(30)), std::future_status::ready) << "no early check was made";
        std::ofstream(file, std::ios::binary | std::ios::trunc) << c.last;
        EXPECT_EQ(!check.result().has_value(), c.whole);
    }
    fs::remove(file);
}

// A part cut short before it was packed has a valid checksum: only its missing
// end tag shows it.
TEST(PackageCheck, AnXmlPartMustCloseItsRoot) {
    struct Case {
        const char* part;
        bool whole;
    };
    const Case cases[] = {
        {"<?xml version=\"1.0\"?>\n<!-- note --><worksheet a=\"1\"><row/></worksheet>\n", true},
        {"<?xml version=\"1.0\"?>\n<worksheet a=\"1\"><row/><row", false},
        {"<?xml version=\"1.0\"?>\n<worksheet><row/></row>", false},
    };
    const fs::path file = fs::temp_directory_path() / ("package-ends-" + std::to_string(::getpid()) + ".xlsx");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.part);
        zipFile zip = zipOpen64(file.c_str(), APPEND_STATUS_CREATE);
        ASSERT_NE(zip, nullptr);
        const std::string text = c.part;
        ASSERT_EQ(zipOpenNewFileInZip64(zip, "xl/worksheets/sheet1.xml", nullptr, nullptr, 0, nullptr, 0, nullptr,
                                        Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0),
                  ZIP_OK);
        ASSERT_EQ(zipWriteInFileInZip(zip, text.data(), unsigned(text.size())), ZIP_OK);
        ASSERT_EQ(zipCloseFileInZip(zip), ZIP_OK);
        ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
        const auto defect = packageDefect(file);
        if (c.whole) EXPECT_EQ(defect, std::nullopt);
        else EXPECT_EQ(defect ? defect->what : "", "the part xl/worksheets/sheet1.xml is cut short");
    }
    fs::remove(file);
}

}  // namespace
}  // namespace wb

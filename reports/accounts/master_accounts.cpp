#include "reports/accounts/master_accounts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

#include "platform/core/file_in_the_way.h"
#include "platform/core/file_rights.h"
#include "platform/core/files.h"
#include "platform/core/run_folder.h"
#include "platform/core/shared_files.h"
#include "platform/core/staging.h"
#include "platform/core/text.h"
#include "platform/xbase/table.h"
#include "reports/frame/excel/excel_output.h"
#include "reports/frame/progress_pace.h"
#include "reports/frame/reports_forms.h"
#include "reports/frame/schema/local_tables.h"
#include "reports/frame/screen.h"
#include "reports/frame/writes/table_file_copies.h"
#include "session/my_globals.h"
#include "session/settings.h"

namespace reports::accounts {

namespace fs = std::filesystem;

namespace {

// Copied as the account holds them (texts).
const std::initializer_list<const char*> kCopiedTexts = {
    "FILE_CODE", "ACCT_NAME", "ADDR1", "ADDR2",    "CITY",    "STATE",   "ZIP",     "C_SAL",
    "C_FIRST",   "C_LAST",    "C_TITLE", "PHONE",  "C_EXT",   "FAX",     "SALES_ID", "SEGMENT",
    "SUB_SEG",   "U_CODE1",   "U_CODE2", "U_CODE3", "U_CODE4", "U_CODE5"};
const std::initializer_list<const char*> kCopiedDates = {"LAST_CALL", "LAST_BOOK", "NEXT_TRACE"};
// Whole numbers; revenue rounded half to even.
const std::initializer_list<const char*> kCopiedNumbers = {"LAST_RMS", "LAST_REV", "YTD_ROOMS", "YTD_RMREV"};

const schema::Table& masterTable() { return schema::local::masterAccounts(); }

constexpr const char* kProgressLabel = "Label14";

void copyHotel(const HotelStep& hotel, const std::string& folder, xbase::Table& master, int64_t& copied,
               const Progress& progress, ProgressPace& pace) {
    xbase::Table mastPer(folder, "mastper.dbf");
    mastPer.open();
    const SalesPeople people = SalesPeople::read(mastPer);
    xbase::Table accounts(folder, "account.dbf");
    accounts.open();
    FieldReader texts(accounts, kCopiedTexts), dates(accounts, kCopiedDates), numbers(accounts, kCopiedNumbers);
    const int locCode = master.fieldIndex("LOCCODE"), locName = master.fieldIndex("LOCNAME"),
              salesName = master.fieldIndex("SALES_NAME");
    std::vector<int> textAt, dateAt, numberAt;
    for (const char* n : kCopiedTexts) textAt.push_back(master.fieldIndex(n));
    for (const char* n : kCopiedDates) dateAt.push_back(master.fieldIndex(n));
    for (const char* n : kCopiedNumbers) numberAt.push_back(master.fieldIndex(n));
    for (accounts.first(); !accounts.eof(); accounts.next()) {
        if (texts.text(1).empty()) continue;
        if (progress && pace.due()) progress(kProgressLabel, hotel.code + "-" + texts.text(1));
        master.append();
        master.setValue(locCode, hotel.code);
        master.setValue(locName, hotel.name);
        for (size_t i = 0; i < textAt.size(); ++i) master.setValue(textAt[i], texts.text(i));
        master.setValue(salesName, people.nameOf(texts.text(14)));
        for (size_t i = 0; i < dateAt.size(); ++i) master.setValue(dateAt[i], core::Value(dates.value(i).toDate()));
        for (size_t i = 0; i < numberAt.size(); ++i) master.setValue(numberAt[i], numbers.value(i).toInt());
        master.post();
        ++copied;
    }
}

// The old files' copies while the new ones take their names.
constexpr const char* kCopySuffix = ".build-copy";
constexpr const char* kRunFolderPrefix = ".mastacct-";

std::function<void()>& betweenMovesCheck() {
    static std::function<void()> check;
    return check;
}

// Gives the built files (made in a folder of this run's, under its umask) the
// old table's group and bits within the folder's (a sticky one's too), or the folder's where there
// is none: the folder's members read the new table as they read the old one,
// and no one the old one shut out reads it.
void giveModesOfTheOld(const fs::path& built, const fs::path& folder, const std::string& table,
                       const std::vector<std::string>& names) {
    const core::FolderFileModes modes = core::besideFileModes(core::resolveNoCase(folder, table));
    for (const std::string& name : names) {
        const fs::path file = core::resolveNoCase(built, name);
        const int fd = core::openPlainFile(file, O_RDONLY, core::OtherNames::Refused);
        if (fd < 0) throw std::runtime_error("Cannot open " + file.string() + ": " + core::systemReason(errno));
        core::giveFolderModes(fd, modes);
        ::close(fd);
    }
}

// A folder held open for the moves, so each goes by name from the run's
// folder to the table's, never through a path someone changed meanwhile.
struct HeldFolder {
    explicit HeldFolder(const fs::path& folder)
        : fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (fd < 0) throw std::runtime_error("Cannot open the folder " + folder.string() + ": " + core::systemReason(errno));
    }
    ~HeldFolder() { ::close(fd); }
    HeldFolder(const HeldFolder&) = delete;
    HeldFolder& operator=(const HeldFolder&) = delete;
    const int fd;
};

// Moves the built files over the old ones (in whatever letter case they are
// stored), each on disk before it takes the old one's name. The table and its
// index are two moves: the old files are copied aside first, and put back
// should the run stop between them, so the folder holds the old table with its
// index or the new one with its own, never a mix. The index goes first: the
// old table's file carries the run's mark until it is replaced, so a run cut
// between is put back whoever may write the table then. The old table is held
// exclusively meanwhile: no one reads or edits it under the moves. Where this
// user may not put a new file in the old one's place (a sticky folder's file
// of another's, or one of a group he is not in, which the new file could not
// keep), nothing moves.
void moveIntoPlace(const fs::path& built, const fs::path& folder) {
    const schema::Table& t = masterTable();
    const std::vector<std::string> names = {t.xbaseFileName(), t.cdxFileName()};
    for (const std::string& name : names) {
        const fs::path old = core::resolveNoCase(folder, name);
        std::optional<std::string> refused = core::replacingRefusal(old);
        // A user the old table shuts out (0640 among the members) does not replace it with his own.
        const auto grant = core::FileGrant::of(old);
        if (!refused && grant && S_ISREG(grant->status().st_mode) && !grant->lets(::geteuid(), core::Access::Write))
            refused = core::userName(::geteuid()) + " may not write it, so only a user who may can replace it";
        if (refused)
            throw std::runtime_error("Cannot replace " + old.filename().string() + " in '" + folder.string() +
                                     "': " + *refused + "; the old table was left as it was.");
    }
    giveModesOfTheOld(built, folder, t.xbaseFileName(), names);
    for (const std::string& name : names) core::syncToDisk(core::resolveNoCase(built, name));
    TableFileCopies::recover(folder, t.xbaseFileName(), kCopySuffix);  // a run cut off earlier is put back first
    xbase::Table old(folder.string(), t.xbaseFileName());
    old.setExclusive(true);
    old.setWithoutIndex(true);
    try {
        if (core::existsNoCase(folder, t.xbaseFileName())) TableFileCopies::openForRewrite(old, kCopySuffix);
    } catch (const xbase::TableInUseError&) {
        throw std::runtime_error(openElsewhereRefusal("Cannot replace " + t.xbaseFileName() + " in '" +
                                                          folder.string() + "'",
                                                      "another account list", "run the list again"));
    } catch (const xbase::XbaseError&) {
        // A damaged old table no one can open is replaced all the same.
    }
    TableFileCopies copies(core::resolveNoCase(folder, t.xbaseFileName()), kCopySuffix);
    try {
        const HeldFolder from(built), to(folder);
        for (const std::string& name : {names[1], names[0]}) {
            const std::string source = core::resolveNoCase(built, name).filename().string(),
                              target = core::resolveNoCase(folder, name).filename().string();
            if (const int err = core::placeNamed(from.fd, source, to.fd, target, core::Placing::Replacing))
                throw std::runtime_error("Cannot move " + source + " into '" + folder.string() +
                                         "': " + core::systemReason(err));
            if (name == names[1] && betweenMovesCheck()) betweenMovesCheck()();
        }
        old.close();
        copies.finish();  // the folder's names on disk before the copies go
    } catch (const std::exception& e) {
        old.close();
        copies.failRun("Moving the new " + t.xbaseFileName() + " into '" + folder.string() + "'", e);
    }
}

}  // namespace

fs::path masterAccountFolder() {
    const std::string& setting = session::settings().masterAccountFolder;
    return setting.empty() ? fs::path(MyGlobals::DataFolder) : fs::path(session::mapStoredPath(setting));
}

int64_t buildMasterAccounts(UnitState& unit, const fs::path& folder, const Progress& progress) {
    const schema::Table& t = masterTable();
    core::RunFolder::clearDeadRuns(folder, kRunFolderPrefix);
    const core::RunFolder run(folder, kRunFolderPrefix);
    const fs::path& built = run.path();
    int64_t copied = 0;
    {
        xbase::Table::create(built, t.xbaseFileName(), t.fieldDefs(schema::Dialect::Xbase));
        {
            xbase::Table master(built.string(), t.xbaseFileName());
            master.setExclusive(true);
            master.open();
            HotelSession session;
            ProgressPace pace;
            forEachHotel(
                unit, session, "AccountList", {}, "the accounts",
                [&](const HotelStep& hotel) { copyHotel(hotel, unit.HotelDataPath, master, copied, progress, pace); },
                showCode(progress, kProgressLabel));
            if (progress) progress(kProgressLabel, "Indexing...");
            for (const schema::IndexTag& tag : t.tags) master.addIndex(tag.name, tag.keyExpression);
            // Closed here, not by its end: a flush of it that fails stops the run before it is moved into place.
            master.close();
        }
        moveIntoPlace(built, folder);
    }
    if (progress) progress(kProgressLabel, "Finished...");
    return copied;
}

void setBetweenMovesCheck(std::function<void()> check) { betweenMovesCheck() = std::move(check); }

void writeMasterAccountSheet(wb::Worksheet& s, const fs::path& folder, core::Date from, core::Date to) {
    s.range("A2").setValue("Account Report");
    SetSize(s.range("A2"), 12);
    SetBold(s.range("A2"));
    SetBold(s.range("A3"));
    SetBold(s.range("A5", "BD5"));
    s.range("A3").setValue(DateRangeHeading(from, to));
    SetColumnWidth(s, "A1", 40);
    SetColumnWidth(s, "B1", 30);
    xbase::Table master(folder.string(), masterTable().xbaseFileName());
    master.setReadOnly(true);
    master.setIndexName("ACCT_NAME");
    TableFileCopies::openForReading(master, kCopySuffix);
    FieldReader c(master, {"ACCT_NAME", "LOCNAME"});
    int row = 5;
    std::string previous;
    for (master.first(); !master.eof(); master.next()) {
        const std::string name = c.text(0);
        const std::string upper = core::toUpper(name);
        if (upper != previous) {
            ++row;
            previous = upper;
            s.cells(row, 1).setValue(name);
        }
        s.cells(row, 2).setValue(c.text(1));
        ++row;
    }
}

void runAccountList(UnitState& unit, const fs::path& folder, core::Date from, core::Date to, wb::Application& app,
                    const Progress& progress) {
    Hourglass busy;  // until the sheet is written
    buildMasterAccounts(unit, folder, progress);
    ExcelOutput out(app);
    writeMasterAccountSheet(out.sheet(), folder, from, to);
}

void AccountList(TReports& form) {
    runAccountList(form.unit(), masterAccountFolder(), form.date("RzDateTimeEdit5"), form.date("RzDateTimeEdit6"),
                   wb::Application::shared(), formProgress(form));
}

}  // namespace reports::accounts

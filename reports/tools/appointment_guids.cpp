#include "reports/tools/appointment_guids.h"

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <vector>

#include "session/my_globals.h"
#include "platform/core/files.h"
#include "platform/xbase/table.h"
#include "reports/frame/reports_forms.h"
#include "reports/frame/screen.h"
#include "reports/frame/writes/table_file_copies.h"

namespace reports::tools {
namespace {

namespace fs = std::filesystem;

constexpr const char* kCopySuffix = ".guid-fill-copy";

void fillTable(const ToolRun& run, const std::function<std::string()>& newGuid) {
    xbase::Table t(run.unit.HotelDataPath, "APPT2.DBF");
    t.setExclusive(true);
    TableFileCopies::openForRewrite(t, kCopySuffix);  // a run cut off earlier is undone first
    if (!t.hasField("sguid")) return;
    const int guid = t.fieldByName("sguid").index();

    // Each key is written as it is made, in record order, once the table's
    // files are copied aside: no list of the rows to fill is kept. A key that
    // comes back empty puts the copies back, so nothing of the table is written.
    const fs::path dbf = t.path();
    std::optional<TableFileCopies> copies;
    try {
        for (t.first(); !t.eof(); t.next()) {
            if (!t.value(guid).toString().empty()) continue;
            std::string g = newGuid();
            if (g.empty()) {
                t.close();
                if (copies) copies->restore();
                screen().message("A new GUID for table APPT2 came back empty; the table was left unchanged.");
                return;
            }
            if (!copies) copies.emplace(dbf, kCopySuffix);
            t.edit();
            t.setValue(guid, g);
            t.post();
        }
        try {
            t.close();
        } catch (const xbase::StoredWithNote&) {
            // The keys are on the disk, the index rebuilt from them at the next open: the copies may go.
            if (!copies) throw;
        }
        if (copies) copies->finish();
    } catch (const std::exception& e) {
        if (t.state() == ds::Dataset::State::Edit) t.cancel();
        t.close();
        if (!copies) throw;
        copies->failRun("GUID fill of " + dbf.string(), e);
    }
}

}  // namespace

void FillAppointmentGuids(const ToolRun& run, const GuidFillOptions& options) {
    const auto newGuid = options.newGuid ? options.newGuid : MyGlobals::NewGuidString;
    for (const std::string& code : run.unit.SelectedLocCodes) {
        HotelStep step = ConnectToHotel(run.unit, run.session, "UpdateGUID", code);
        if (!step.process) continue;
        run.show("Label56", "Updating " + step.code);
        fillTable(run, newGuid);
    }
}

void UpdateGUID(TReports& form) {
    HotelSession session;
    FillAppointmentGuids(formRun(form, session));
}

}  // namespace reports::tools

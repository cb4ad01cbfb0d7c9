/*
 * Builds the table-structure list. For each ticked hotel it connects, looks the named column up in
 * that hotel's field catalogue, and records one FieldInfoRow. WriteTableStructure then lays those
 * rows out on a list sheet, and ListTableStructure joins the two for the second report form,
 * reading the table and field from its edits. A hotel whose lookup fails still gets a row carrying
 * the failure's first line, so the list goes on past it.
 */
#include "reports/tools/table_structure.h"

#include "session/my_globals.h"
#include "platform/core/text.h"
#include "reports/frame/connect/dialect.h"
#include "reports/frame/excel/excel_output.h"
#include "reports/frame/reports_forms.h"
#include "reports/frame/screen.h"
#include "reports/tools/list_sheet.h"

namespace reports::tools {
namespace {

void lookUp(const ToolRun& run, const std::string& table, const std::string& field, FieldInfoRow& row) {
    // The LIKE pattern is the table text followed by %, so catalogue rows of every table whose
    // upper-cased name starts with that text come back; the loop below compares only FIELD_NAME,
    // exactly and case-sensitively, and stops at the first match.
    auto q = run.hotelQuery(run.unit.SqlPrefix + " Select * from #fields Where (upper(table_name) LIKE " +
                                SqlLiteral(table + "%") + ")",
                            table);
    q->open();
    // The column index is looked up once, before the loop, instead of on every row.
    const int name = q->fieldByName("FIELD_NAME").index();
    for (q->first(); !q->eof(); q->next()) {
        if (q->value(name).toString() != field) continue;
        row.position = (*q)["Field_Index"].asString();
        row.size = (*q)["Field_Units"].asString();
        row.type = (*q)["Field_Type_Nexus"].asString();
        return;
    }
    // No catalogue row matched: position and size keep their default blanks.
    row.type = kFieldNotFound;
}

}  // namespace

std::vector<FieldInfoRow> GatherTableStructure(const ToolRun& run, const std::string& table,
                                               const std::string& field) {
    std::vector<FieldInfoRow> rows;
    for (const std::string& code : run.unit.SelectedLocCodes) {
        run.show("Label14", code);
        FieldInfoRow row;
        row.table = table;
        row.field = field;
        HotelStep step;
        try {
            step = ConnectToHotel(run.unit, run.session, "ListTableStructure", code);
            if (!step.process) continue;  // not in the hotel list: the step said so
            row.hotelName = step.name;
            row.code = step.code;
            row.serverIp = MyGlobals::ServerIP;
            // Only a hotel with an SQL path is queried; any other hotel gets the not-available
            // text without a query.
            if (step.sqlPath)
                lookUp(run, table, field, row);
            else
                row.type = std::string(kNotAvailable) + " - xBase hotel";
        } catch (const std::exception& e) {
            // A code that is not in the hotel list cannot be given a name, so the failure goes to
            // the caller and ends the whole list; any other failure becomes this hotel's row.
            if (!run.unit.findHotel(code)) throw;
            row.hotelName = run.unit.findHotel(code)->name();
            row.code = code;
            row.position = row.size = " ";
            row.type = std::string(kNotAvailable) + " - " + firstLine(e.what());
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

void WriteTableStructure(wb::Worksheet& s, const std::string& table, const std::vector<FieldInfoRow>& rows) {
    startListSheet(s, "List Field Info - " + table);
    const std::pair<const char*, double> widths[] = {{"B1", 12}, {"C1", 10}, {"D1", 10}, {"E1", 10},
                                                     {"F1", 10}, {"G1", 10}, {"H1", 12}};
    for (auto [cell, w] : widths) columnWidth(s, cell, w);
    listSheetBody(s);
    // Data rows start at sheet row 7; the headings on row 5 are written after the body.
    int r = 7;
    for (const FieldInfoRow& row : rows) {
        const std::string* texts[] = {&row.hotelName, &row.table, &row.field, &row.position,
                                      &row.size,      &row.type,  &row.code,  &row.serverIp};
        // Eight columns, A to H: name, table, field, position, size, type, code and server
        // address; only the first six get headings.
        for (int c = 0; c < 8; ++c) SetText(s.cells(r, c + 1), *texts[c]);
        ++r;
    }
    listSheetHeadingAlignment(s);
    SetText(s.cells(5, 1), "HOTEL NAME");
    listSheetDateCorner(s);
    const char* headings[] = {"HOTEL NAME", "TABLE NAME", "FIELD NAME", "POSITION", "FIELD SIZE", "FIELD TYPE"};
    for (int c = 0; c < 6; ++c) SetText(s.cells(5, c + 1), headings[c]);
    listSheetClosingAlignment(s);
}

void ListTableStructure(TReports2& form) {
    Hourglass busy;
    HotelSession session;
    const std::string table = form.text("Edit2");
    // The field edit upper-cases what is typed; a pasted text is taken the same way.
    auto rows = GatherTableStructure(formRun(form, session), table, core::toUpper(form.text("Edit4")));
    ExcelOutput out;
    WriteTableStructure(out.sheet(), table, rows);
}

}  // namespace reports::tools

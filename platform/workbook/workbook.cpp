/*
 * Keeps a workbook's sheets as owned Worksheet objects in tab order, with active_ pointing at one
 * of them. Sheets is a thin view that forwards to the Workbook's 1-based lookups and its 0-based
 * insertSheet. insertSheet names and activates each new sheet, and removeSheet picks a new active
 * sheet before erasing the old one.
 */
#include "platform/workbook/workbook.h"

#include <algorithm>

#include "platform/core/text.h"
#include "platform/workbook/xlsx_writer.h"

namespace wb {

int Sheets::count() const { return book_.sheetCount(); }

Worksheet& Sheets::item(int index) const { return book_.sheetAt(index); }

Worksheet& Sheets::item(std::string_view name) const {
    if (Worksheet* s = book_.findSheet(name)) return *s;
    throw std::out_of_range("the workbook has no sheet \"" + std::string(name) + "\"");
}

// index() is 1-based, so index() - 1 is the active sheet's 0-based slot and the new sheet lands
// before it; addAfter uses index() itself, the slot just past the sheet.
Worksheet& Sheets::add(int) { return book_.insertSheet(book_.activeSheet().index() - 1); }
Worksheet& Sheets::addBefore(Worksheet& sheet, int) { return book_.insertSheet(sheet.index() - 1); }
Worksheet& Sheets::addAfter(Worksheet& sheet, int) { return book_.insertSheet(sheet.index()); }

Workbook::Workbook(std::string name) : name_(std::move(name)) {
    // Each insert makes its sheet active, so the first sheet is made active again afterwards.
    for (int i = 0; i < 3; ++i) insertSheet(i);
    active_ = sheets_.front().get();
}

Workbook::~Workbook() = default;

Worksheet& Workbook::sheetAt(int index) const {
    if (index < 1 || index > sheetCount())
        throw std::out_of_range("the workbook has no sheet number " + std::to_string(index));
    return *sheets_[size_t(index - 1)];
}

Worksheet* Workbook::findSheet(std::string_view name) const {
    for (const auto& s : sheets_)
        if (core::equalsNoCase(s->name(), name)) return s.get();
    return nullptr;
}

int Workbook::indexOf(const Worksheet& sheet) const {
    for (size_t i = 0; i < sheets_.size(); ++i)
        if (sheets_[i].get() == &sheet) return int(i + 1);
    throw std::logic_error("the sheet does not belong to this workbook");
}

Worksheet& Workbook::insertSheet(int position) {
    std::string name;
    // Numbers are never reused, and names already taken (compared ignoring case) are skipped: with
    // three sheets made and one renamed "sheet4", the next new sheet is "Sheet5".
    do name = "Sheet" + std::to_string(++sheetsCreated_);
    while (findSheet(name));
    auto it = sheets_.insert(sheets_.begin() + position, std::make_unique<Worksheet>(*this, name));
    active_ = it->get();
    return **it;
}

void Workbook::removeSheet(Worksheet& sheet) {
    if (sheets_.size() == 1) throw std::logic_error("a workbook keeps at least one sheet");
    const int i = indexOf(sheet) - 1;
    if (active_ == &sheet) {
        // The next tab becomes active, or the previous one when the last tab goes.
        const size_t next = size_t(i) + 1 < sheets_.size() ? size_t(i) + 1 : size_t(i) - 1;
        active_ = sheets_[next].get();
    }
    sheets_.erase(sheets_.begin() + i);
}

int Workbook::saveAs(const std::filesystem::path& file) const { return saveXlsx(*this, file, FileReplace::Replace); }

}  // namespace wb

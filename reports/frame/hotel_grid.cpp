/*
 * Builds a hotel selection grid. HotelGrid owns an in-memory table whose fields it defines at
 * construction, and HotelGridModel shows a chosen subset of those fields to the Qt view, with the
 * first view column shown only as a check box. Rows are appended, ticked and cleared through the
 * table, and each change is followed by a model reset so the view reads the table again. A header
 * click sorts the table itself for a fixed set of fields, switching direction when the same field
 * is clicked again. collectTicked then reads the ticked rows in that sorted order.
 */
#include "reports/frame/hotel_grid.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <algorithm>
#include <stdexcept>

#include "session/my_globals.h"

namespace reports {

namespace {

// The fields a header click may sort on; headerClicked ignores clicks on any other column.
const char* const kSortable[] = {"LOCCODE", "HOTELNAME", "REGION_NO", "MANAGEMENTCO", "FRANCHISENAME", "BRAND", "OWNER"};

// Fits a text to its field's declared size before it is stored in the table.
core::Value cut(const std::string& text, int width) {
    return core::Value(MyGlobals::SubText(text, 1, width));
}

}  // namespace

class HotelGridModel : public QAbstractTableModel {
public:
    // Column names are turned into table field positions once here, so data() reads by position;
    // the table's fields must already be defined when the model is built.
    HotelGridModel(ds::MemTable& table, const std::vector<std::string>& columns, QObject* parent)
        : QAbstractTableModel(parent), table_(table), columns_(columns) {
        for (const auto& c : columns_) fieldIndex_.push_back(table_.fieldIndex(c));
    }

    // A full reset makes the view drop everything and read every row again; it is used after any
    // change to the table's rows or their order.
    void reload() {
        beginResetModel();
        endResetModel();
    }

    // A flat table: only the invisible root has children.
    int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : static_cast<int>(table_.rows().size());
    }
    int columnCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : static_cast<int>(columns_.size());
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid()) return {};
        // A view column maps to a table field through fieldIndex_, because the two orders differ:
        // view column 2 is HOTELNAME, which is table field 3.
        const core::Value& v = table_.rows()[size_t(index.row())][size_t(fieldIndex_[size_t(index.column())])];
        // Column 0 is SELECTED, which shows only a check state and no text.
        if (index.column() == 0) {
            if (role == Qt::CheckStateRole) return v.toBool() ? Qt::Checked : Qt::Unchecked;
            return {};
        }
        if (role == Qt::DisplayRole) return QString::fromStdString(v.toString());
        return {};
    }

    bool setData(const QModelIndex& index, const QVariant& value, int role) override {
        if (!index.isValid() || index.column() != 0 || role != Qt::CheckStateRole) return false;
        // Qt passes the check state as an int; any value but Checked unticks the row.
        setTicked(index.row(), value.toInt() == Qt::Checked);
        return true;
    }

    // Writes the tick through the table's edit and post cycle, which moves the table's current row
    // to `row`, then signals only that one cell so the view repaints it.
    void setTicked(int row, bool on) {
        table_.setCurrentRow(row);
        table_.edit();
        table_.fieldByName("SELECTED").setValue(core::Value(on));
        table_.post();
        emit dataChanged(index(row, 0), index(row, 0));
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override {
        auto f = QAbstractTableModel::flags(index);
        // Only the tick column is user-checkable; the other cells keep the default selectable and
        // enabled flags, so they cannot be edited.
        if (index.isValid() && index.column() == 0) f |= Qt::ItemIsUserCheckable;
        return f;
    }

    QVariant headerData(int section, Qt::Orientation o, int role) const override {
        if (role != Qt::DisplayRole) return {};
        if (o == Qt::Horizontal && section >= 0 && size_t(section) < columns_.size())
            return QString::fromStdString(columns_[size_t(section)]);
        return {};
    }

private:
    ds::MemTable& table_;
    std::vector<std::string> columns_;
    std::vector<int> fieldIndex_;
};

// The table's field order here differs from the view's column order in columns_; IPADDRESS exists
// in both only when withIpAddress is set.
HotelGrid::HotelGrid(int locCodeWidth, bool withIpAddress, QWidget* parent) : QTableView(parent) {
    setObjectName(QStringLiteral("cxGrid1"));
    using ds::FieldType;
    std::vector<ds::FieldDef> defs{{"SELECTED", FieldType::Boolean},
                                   {"LOCCODE", FieldType::String, locCodeWidth},
                                   {"REGION_NO", FieldType::Integer},
                                   {"HOTELNAME", FieldType::String, 25},
                                   {"MANAGEMENTCO", FieldType::String, 25}};
    if (withIpAddress) defs.push_back({"IPADDRESS", FieldType::String, 15});
    for (const char* f : {"REGION_NAME", "FRANCHISENAME", "BRAND", "OWNER"}) defs.push_back({f, FieldType::String, 25});
    table_.setFieldDefs(std::move(defs));
    table_.setDisplayName("kbmMemTable1");
    table_.open();

    columns_ = {"SELECTED", "LOCCODE", "HOTELNAME", "REGION_NO"};
    if (withIpAddress) columns_.push_back("IPADDRESS");
    for (const char* f : {"MANAGEMENTCO", "REGION_NAME", "FRANCHISENAME", "BRAND", "OWNER"}) columns_.push_back(f);

    // The model is built after the table is opened and columns_ is filled, because its constructor
    // looks up field positions; it is parented to the grid, which deletes it.
    model_ = new HotelGridModel(table_, columns_, this);
    setModel(model_);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setSortIndicatorShown(true);
    // A section of -1 shows no sort arrow until a sortable header is clicked.
    horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    horizontalHeader()->resizeSection(0, 24);
    // Makes rows slightly taller than one line of the grid's font.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    // Header sections map to field names through columns_, so headerClicked works by field name
    // whatever the view layout.
    QObject::connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        if (section >= 0 && size_t(section) < columns_.size()) headerClicked(columns_[size_t(section)]);
    });
}

HotelGrid::~HotelGrid() = default;

// After the reset, the header's arrow is placed again from sortedField_; when no shown column
// matches, column stays -1 and the arrow is hidden.
void HotelGrid::refresh() {
    model_->reload();
    int column = -1;
    for (size_t i = 0; i < columns_.size(); ++i)
        if (columns_[i] == sortedField_) column = static_cast<int>(i);
    horizontalHeader()->setSortIndicator(column, descending_ ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void HotelGrid::appendHotel(const HotelGridRow& row) { appendHotels({row}); }

// The view is reset once after the whole batch rather than once per row.
void HotelGrid::appendHotels(const std::vector<HotelGridRow>& rows) {
    for (const auto& row : rows) appendRow(row);
    model_->reload();
}

// Values are filled by matching each table field's name. REGION_NO takes the optional number and
// stays unset when it is absent. The named text fields are cut to their size. SELECTED keeps a
// default core::Value, and IPADDRESS is filled only when the table has that field.
void HotelGrid::appendRow(const HotelGridRow& row) {
    const std::pair<const char*, const std::string*> texts[] = {
        {"LOCCODE", &row.locCode},         {"HOTELNAME", &row.hotelName},       {"MANAGEMENTCO", &row.managementCo},
        {"IPADDRESS", &row.ipAddress},     {"REGION_NAME", &row.regionName},    {"FRANCHISENAME", &row.franchiseName},
        {"BRAND", &row.brand},             {"OWNER", &row.owner}};
    const auto& defs = table_.fieldDefs();
    std::vector<core::Value> values(defs.size());
    for (size_t i = 0; i < defs.size(); ++i) {
        if (defs[i].name == "REGION_NO") {
            if (row.regionNo) values[i] = core::Value(*row.regionNo);
            continue;
        }
        for (const auto& [field, text] : texts)
            if (defs[i].name == field) values[i] = cut(*text, defs[i].size);
    }
    table_.appendRow(std::move(values));
}

void HotelGrid::clearHotels() {
    table_.emptyTable();
    model_->reload();
}

int HotelGrid::hotelCount() const { return static_cast<int>(table_.rows().size()); }

namespace {
// Checks the row against the table's rows before reading, so the public accessors throw
// std::out_of_range rather than index past the end.
const core::Value& cell(const ds::MemTable& t, int row, const char* field) {
    if (row < 0 || size_t(row) >= t.rows().size())
        throw std::out_of_range("Hotel grid row " + std::to_string(row) + " does not exist");
    return t.rows()[size_t(row)][size_t(t.fieldIndex(field))];
}
}  // namespace

std::string HotelGrid::locCode(int row) const { return cell(table_, row, "LOCCODE").toString(); }
std::string HotelGrid::hotelName(int row) const { return cell(table_, row, "HOTELNAME").toString(); }
bool HotelGrid::isTicked(int row) const { return cell(table_, row, "SELECTED").toBool(); }

void HotelGrid::setTicked(int row, bool on) {
    // The value is discarded; this call only checks the row before the model edits it.
    cell(table_, row, "SELECTED");  // bounds check
    model_->setTicked(row, on);
}

// Moves the table's cursor through every row with edit and post, then puts it back on the first
// row and resets the view once.
void HotelGrid::setAllTicked(bool on) {
    for (table_.first(); !table_.eof(); table_.next()) {
        table_.edit();
        table_.fieldByName("SELECTED").setValue(core::Value(on));
        table_.post();
    }
    table_.first();
    model_->reload();
}

bool HotelGrid::headerClicked(const std::string& field) {
    if (std::none_of(std::begin(kSortable), std::end(kSortable), [&](const char* f) { return field == f; }))
        return false;
    // The direction switches only on a repeat click of the current field. For example, HOTELNAME
    // then HOTELNAME gives descending and a third click gives ascending; switching to another
    // field always starts ascending.
    descending_ = field == sortedField_ && !descending_;
    sortedField_ = field;
    // In the descending branch the field is passed a second time as well.
    if (descending_) table_.sortOn({field}, {field});
    else table_.sortOn({field});
    table_.first();
    refresh();
    return true;
}

// Appends to the caller's vectors without clearing them, one code and one name per ticked row, in
// the table's current, possibly sorted, order.
void HotelGrid::collectTicked(std::vector<std::string>& codes, std::vector<std::string>& names) const {
    int sel = table_.fieldIndex("SELECTED"), code = table_.fieldIndex("LOCCODE"), name = table_.fieldIndex("HOTELNAME");
    for (const auto& r : table_.rows()) {
        if (!r[size_t(sel)].toBool()) continue;
        codes.push_back(r[size_t(code)].toString());
        names.push_back(r[size_t(name)].toString());
    }
}

}  // namespace reports

/*
 * Wraps a Qt list widget so each line carries a tick box and starts unticked. Accessors for a
 * single line go through itemAt, which throws std::out_of_range naming the widget and the valid
 * range. setAllChecked and lines loop over count() themselves and need no check.
 */
#include "reports/frame/check_list.h"

#include <stdexcept>

namespace reports {

CheckList::CheckList(QWidget* parent) : QListWidget(parent) {}

QListWidgetItem* CheckList::itemAt(int i) const {
    // For an empty list the message reads "0..-1", since count() - 1 is -1.
    if (i < 0 || i >= count())
        throw std::out_of_range("Line " + std::to_string(i) + " of " + objectName().toStdString() +
                                " is outside 0.." + std::to_string(count() - 1));
    return item(i);
}

void CheckList::addLine(const std::string& text) {
    auto* it = new QListWidgetItem(QString::fromStdString(text));
    it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
    it->setCheckState(Qt::Unchecked);
    addItem(it);
}

std::string CheckList::line(int i) const { return itemAt(i)->text().toStdString(); }

bool CheckList::isChecked(int i) const { return itemAt(i)->checkState() == Qt::Checked; }

void CheckList::setChecked(int i, bool on) { itemAt(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked); }

void CheckList::setAllChecked(bool on) {
    for (int i = 0; i < count(); ++i) item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

std::vector<std::string> CheckList::lines() const {
    std::vector<std::string> out;
    out.reserve(static_cast<size_t>(count()));
    for (int i = 0; i < count(); ++i) out.push_back(item(i)->text().toStdString());
    return out;
}

void CheckList::setSorted(bool on) {
    setSortingEnabled(on);
    // sortItems puts the lines already present in ascending order. When sorting is turned off, the
    // lines keep the order they have.
    if (on) sortItems(Qt::AscendingOrder);
    viewport()->update();
}

}  // namespace reports

/*
 * Makes the login's catalogue grid read-only with whole-row single selection, and aims Qt's
 * type-ahead search at the column set through setSearchColumn.
 */
#include "app/login/catalogue_grid.h"

#include <QHeaderView>

namespace login {

CatalogueGrid::CatalogueGrid(QWidget* parent) : QTableView(parent) {
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSortingEnabled(false);
    verticalHeader()->hide();
    setWordWrap(false);
    horizontalHeader()->setStretchLastSection(true);
}

void CatalogueGrid::keyboardSearch(const QString& search) {
    // The base search looks in the current index's column.
    if (model() && model()->rowCount() > 0) {
        // Keeps the current row (row 0 when nothing is current) but moves it to searchColumn_ with
        // NoUpdate, so the selection itself is left alone.
        int row = currentIndex().isValid() ? currentIndex().row() : 0;
        QModelIndex here = model()->index(row, searchColumn_);
        if (currentIndex() != here) selectionModel()->setCurrentIndex(here, QItemSelectionModel::NoUpdate);
    }
    QTableView::keyboardSearch(search);
}

}  // namespace login

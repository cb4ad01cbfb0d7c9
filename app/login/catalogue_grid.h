#pragma once
// The catalogue grid: read-only, whole rows, and typing searches one column
// ("Application Name" unless a click on the "Code" header chose that one).

#include <QTableView>

namespace login {

class CatalogueGrid : public QTableView {
public:
    explicit CatalogueGrid(QWidget* parent = nullptr);
    void setSearchColumn(int column) { searchColumn_ = column; }
    int searchColumn() const { return searchColumn_; }
    void keyboardSearch(const QString& search) override;

private:
    int searchColumn_ = 1;
};

}  // namespace login

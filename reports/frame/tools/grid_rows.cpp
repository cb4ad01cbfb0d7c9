#include "reports/frame/tools/grid_rows.h"

#include <QTableView>

#include "platform/dataset/dataset_model.h"

namespace reports::tools {
namespace {

// A model that owns the record set it shows, so the rows live as long as the grid shows them.
class OwningModel : public ds::DatasetModel {
public:
    OwningModel(std::unique_ptr<ds::Dataset> rows, QObject* parent)
        : ds::DatasetModel(nullptr, parent), rows_(std::move(rows)) {
        setDataset(rows_.get());
    }

private:
    std::unique_ptr<ds::Dataset> rows_;
};

}  // namespace

void showInGrid(QTableView& grid, std::unique_ptr<ds::Dataset> rows) {
    QAbstractItemModel* previous = grid.model();
    grid.setModel(new OwningModel(std::move(rows), &grid));
    if (previous && previous->parent() == &grid) delete previous;
}

}  // namespace reports::tools

#pragma once
// "Index Files": rebuilds the hotel list's index once; then OK is disabled and
// Cancel becomes "Close".

#include <QWidget>

#include <string>

class QLabel;
class QPushButton;

namespace app {

class IndexWindow : public QWidget {
public:
    explicit IndexWindow(std::string dataFolder, QWidget* parent = nullptr);
    // The OK press; false, with the error shown, when the rebuild failed.
    bool rebuild();

private:
    std::string dataFolder_;
    QLabel* status_ = nullptr;
    QPushButton* okButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
};

}  // namespace app

#pragma once
// "ORVCR Data Path": the data-folder chooser.

#include <QWidget>

#include <optional>
#include <string>

class QLineEdit;

namespace app {

class DataFolderWindow : public QWidget {
public:
    explicit DataFolderWindow(std::string programFolder, QWidget* parent = nullptr);
    QLineEdit* folderEdit() const { return edit_; }
    // The OK press: true when the folder was stored (the window then closes).
    bool choose();

private:
    void browse();

    std::string programFolder_;
    QLineEdit* edit_ = nullptr;
    std::optional<std::string> shown_;  // the stored folder as read when the window opened
};

}  // namespace app

#pragma once
// A list of text lines, each with a tick (the forms' hotel and call-type lists).

#include <QListWidget>
#include <string>
#include <vector>

namespace reports {

class CheckList : public QListWidget {
    Q_OBJECT

public:
    explicit CheckList(QWidget* parent = nullptr);

    void addLine(const std::string& text);
    int lineCount() const { return count(); }
    std::string line(int i) const;  // bounds-checked
    bool isChecked(int i) const;
    void setChecked(int i, bool on);
    void setAllChecked(bool on);
    std::vector<std::string> lines() const;
    // Keeps the lines in alphabetical order from now on, also lines added later.
    void setSorted(bool on);

private:
    QListWidgetItem* itemAt(int i) const;
};

}  // namespace reports

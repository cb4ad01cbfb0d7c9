#pragma once
// The window "User Access": browse, add, edit, copy and delete the USERS rows
// of the current connection, and reset passwords. Widgets carry the component
// names of the design as object names; data-bound ones begin with "cxDB".

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dataset/dataset.h"

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMdiArea;
class QPushButton;
class QScrollArea;
class QTabWidget;
class QTableView;
class QToolBar;

namespace login {
class GridColumnsModel;
}

namespace useraccess {

// Opens the users statement on the current connection: a client query with
// table USERS and key SGUID whose posts reach the server at once. Throws on failure.
using OpenUsersQuery = std::function<std::unique_ptr<ds::Dataset>(const std::string& statement)>;

class UserAccessWindow : public QWidget {
public:
    enum class EditMode { None, Adding, Editing };

    explicit UserAccessWindow(OpenUsersQuery openUsers, QWidget* parent = nullptr);
    ~UserAccessWindow() override;

    ds::Dataset* users() const { return users_.get(); }
    EditMode editMode() const { return mode_; }

    void addUser();
    void editUser();
    void deleteUser();
    void copyUser();
    void okEdit();
    void cancelEdit();
    void resetPassword();
    void enableControls(bool on);

protected:
    void showEvent(QShowEvent* e) override;

private:
    struct Binding {
        QWidget* control;
        std::string column;
        int field = -1;  // index in the result; -1 when USERS lacks the column
    };

    void buildUi();
    QWidget* buildDetailsPage();
    void openUsers();
    // Reads the users again, after another user's change refused one of ours.
    void rereadUsers();
    // Add, Edit, Copy: start the row, then switch to editing; a refused start says why and stays browsing.
    void beginEditing(EditMode mode, const std::function<void(ds::Dataset&)>& start);
    void switchToEditing(EditMode mode);
    void switchBack();
    void showCurrent();
    void reloadGrid();
    void followGrid();
    void navigate(const std::function<void(ds::Dataset&)>& move);
    void writeControls();
    bool haveCurrentUser();
    // The current user's row as stored now, one value a column of the window's
    // query (the server checks nothing when a change is posted); empty when no
    // row has its key any more, nullopt when no one row can be looked for.
    std::optional<std::vector<core::Value>> storedUser();
    QString columnLabel(int field) const;
    // The current user as messages name them: "the user Ann Lee".
    QString currentUserName();

    OpenUsersQuery openUsersQuery_;
    std::unique_ptr<ds::Dataset> users_;
    EditMode mode_ = EditMode::None;
    QString editedUser_;  // the user being edited, as named when the edit began
    bool shown_ = false;

    QTabWidget* pages_ = nullptr;
    QTableView* grid_ = nullptr;
    login::GridColumnsModel* gridModel_ = nullptr;
    QToolBar* mainBar_ = nullptr;
    QToolBar* okBar_ = nullptr;
    QWidget* detailsPage_ = nullptr;
    QScrollArea* detailsScroll_ = nullptr;
    QLineEdit* idEdit_ = nullptr;
    QLineEdit* passwordEdit_ = nullptr;
    QLabel* passwordLabel_ = nullptr;
    std::vector<Binding> bindings_;
};

// Creates the window as a child of the MDI area and shows it; it frees itself when closed.
UserAccessWindow* openUserAccess(QMdiArea* area, OpenUsersQuery openUsers);
// The same over USERS of the current connection ("Browse Users File").
UserAccessWindow* openUserAccess(QMdiArea* area);

}  // namespace useraccess

#pragma once
// The dialog "Login": pick a row of the connection catalogue, type user name
// and password, Log In. It also maintains the catalogue (Add, Edit, Copy,
// Delete). Widgets carry the component names of the design as object names.

#include <QDialog>
#include <functional>
#include <memory>
#include <vector>

#include "app/login/login_controller.h"
#include "app/login/users_source.h"
#include "platform/dataset/dataset.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace login {

class CatalogueGrid;
class GridColumnsModel;

struct LoginServices {
    // Opens LOGPATHCR in ALIASNAME order, creating that index when missing.
    std::function<std::unique_ptr<ds::Dataset>()> openCatalogue;
    std::unique_ptr<UsersSource> users;
    ServiceLogin service;
};

class LoginDialog : public QDialog {
public:
    LoginDialog(LoginServices services, QWidget* parent = nullptr);
    ~LoginDialog() override;

    // Log In (also the grid's double click).
    void logIn();
    int attempts() const { return controller_.attempts(); }
    ds::Dataset* catalogue() const { return catalogue_.get(); }
    CatalogueGrid* grid() const { return grid_; }

    // Catalogue maintenance.
    void addEntry();
    void editEntry();
    void copyEntry();
    void deleteEntry();
    void postEntry();
    void cancelEntry();
    void toggleCatalogueButtons();

protected:
    void showEvent(QShowEvent* e) override;
    void done(int result) override;

private:
    void buildUi();
    void prepareCatalogue();
    void reloadGrid();
    // Reads the catalogue again (another copy may have changed it), then the
    // grid, on the same row (by its row id) or else the first.
    void showStored(bool stayOnRow = true);
    // Whether a row is shown for Edit or Delete (`action`, the button's text)
    // to act on; without one the list is read again and the user told why
    // nothing happened.
    bool rowToActOn(const QString& action);
    // On a list shown empty: reads it again and, when another copy has added
    // rows, shows them and asks the user to pick one `purpose` ("to edit")
    // and press `action` again. True when it did.
    bool showsRowsAddedMeanwhile(const QString& action, const QString& purpose);
    // The current row as the user knows it: its application name (else its code).
    QString connectionName();
    // What tells a row apart beside its row id: its code and application name.
    std::vector<int> identityFields() const;
    void followGrid();
    bool beginEntryEdit(const std::function<void(ds::Dataset&)>& start);
    void showEntryEditor(bool editing);
    void fillEntryEditor();
    void writeEntryEditor();

    LoginServices services_;
    LoginController controller_;
    std::unique_ptr<ds::Dataset> catalogue_;
    bool prepared_ = false;
    QString editedName_;  // the row being edited, named as shown

    QLineEdit* userEdit_ = nullptr;
    QLineEdit* passwordEdit_ = nullptr;
    QLabel* lastTryLabel_ = nullptr;
    QGroupBox* loginGroup_ = nullptr;
    CatalogueGrid* grid_ = nullptr;
    GridColumnsModel* gridModel_ = nullptr;
    QPushButton* addButton_ = nullptr;
    QPushButton* editButton_ = nullptr;
    QPushButton* copyButton_ = nullptr;
    QPushButton* deleteButton_ = nullptr;
    QPushButton* pictureButton_ = nullptr;

    QGroupBox* entryGroup_ = nullptr;
    QLineEdit* codeEdit_ = nullptr;
    QLineEdit* appNameEdit_ = nullptr;
    QComboBox* connectionTypeBox_ = nullptr;
    QComboBox* transportBox_ = nullptr;
    QLineEdit* ipEdit_ = nullptr;
    QLineEdit* portEdit_ = nullptr;

    QPushButton* logInButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
};

}  // namespace login

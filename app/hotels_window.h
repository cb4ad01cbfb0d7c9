#pragma once
// "Hotels": the hotel list HOTELS.DBF of the data folder, in hotel-name or
// region order, with its connection settings.

#include <string>

#include "app/record_form.h"

class QRadioButton;

namespace app {

class HotelsWindow : public RecordForm {
public:
    explicit HotelsWindow(QWidget* parent = nullptr);

    // Opens HOTELS.DBF of the folder (shared) in LOCNAME order; false, with
    // the error shown, when it cannot be opened.
    bool openTable(const std::string& dataFolder);
    // "LOCNAME" or "REGION".
    void setOrder(const char* tag);

protected:
    void fillNewRecord(ds::Dataset& set) override;
    QString deleteCaption() const override { return "Delete Hotel"; }
    QString deleteQuestion() const override { return "Delete This Hotel?"; }
    QString recordName(const std::vector<ds::Value>& shown) const override;
    QString tooLongAdvice(const std::string& field) const override;

private:
    QRadioButton* byName_ = nullptr;
    QRadioButton* byRegion_ = nullptr;
};

}  // namespace app

#pragma once
// The two report forms. TReports serves the report codes "1".."32" and "5.5",
// TReports2 "1".."7"; both are opened by the openers (openers.h), which run the
// whole session inside the call.

#include <string>
#include <vector>

#include "reports/frame/report_form.h"

namespace reports {

class TReports : public ReportForm {
    Q_OBJECT

public:
    TReports();

    std::string hotelOrderTag() const override;
    std::vector<std::string> callTypeListNames() const override { return {"RzCheckList2", "RzCheckList3"}; }

    // Call-code helpers; CheckBox26 ("Total Goals For All Call Types") counts every type.
    bool Check_CallCode(const std::string& code);
    int Calc_Column(const std::string& code);
    int Calc_Column2(const std::string& code);
    void BudLoad_Fields();
    void GoalLoad_Fields();
    void BudLoadCat_Fields();

protected:
    void dispatch() override;
    void beforeCodeLayout() override;
};

class TReports2 : public ReportForm {
    Q_OBJECT

public:
    TReports2();

    std::vector<std::string> callTypeListNames() const override { return {"RzCheckList2"}; }

    int Calc_Column3(const std::string& code);
    void BudLoad_Fields();
    void BudLoadCat_Fields();

protected:
    void dispatch() override;
    void cancelHandler() override { uncheckAll(); }
};

}  // namespace reports

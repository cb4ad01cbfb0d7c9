#include "app/error_box.h"

#include "platform/sql/errors.h"
#include "platform/ui/prompts.h"

namespace app {

Failure describeFailure(const QString& what, const std::exception& e) {
    // A change made all the same is told by its own words, not as what failed.
    if (dynamic_cast<const ds::ChangeMade*>(&e))
        return {QString::fromUtf8(e.what()), QString::fromStdString(sql::statementOf(e))};
    return {what + ":\n" + QString::fromUtf8(e.what()), QString::fromStdString(sql::statementOf(e))};
}

bool madeAllTheSame(const std::exception& e) { return dynamic_cast<const ds::ChangeMade*>(&e) != nullptr; }

void showFailure(QWidget* parent, const Failure& failure) { ui::showError(parent, failure.text, failure.details); }

void showFailure(QWidget* parent, const QString& what, const std::exception& e) {
    showFailure(parent, describeFailure(what, e));
}

}  // namespace app

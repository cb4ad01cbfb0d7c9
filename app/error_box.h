#pragma once
// The windows' error box for a failure: what failed, the error's text below
// it, and a statement a database refused under "Show Details".

#include <QString>

#include <exception>

class QWidget;

namespace app {

struct Failure {
    QString text;     // "<what>:\n<the error's text>"; a change made all the same (ds::ChangeMade): its text alone
    QString details;  // the refused statement; empty for other errors
};

Failure describeFailure(const QString& what, const std::exception& e);
// Whether `e` came once its change was made all the same (ds::ChangeMade: a
// store saved it, but could not flush it): the change is done, and told with
// e's words as a message, never as a failure to do again.
bool madeAllTheSame(const std::exception& e);
void showFailure(QWidget* parent, const Failure& failure);
void showFailure(QWidget* parent, const QString& what, const std::exception& e);

}  // namespace app

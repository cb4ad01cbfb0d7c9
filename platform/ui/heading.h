#pragma once
// The large bold heading a tool window shows at its top.

class QLabel;
class QString;
class QWidget;

namespace ui {

QLabel* makeHeading(const QString& text, QWidget* parent);

}  // namespace ui

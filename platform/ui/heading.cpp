/*
 * Builds a label under the given parent whose font is its default made four points larger and
 * bold.
 */
#include "platform/ui/heading.h"

#include <QLabel>

namespace ui {

QLabel* makeHeading(const QString& text, QWidget* parent) {
    auto* heading = new QLabel(text, parent);
    QFont big = heading->font();
    big.setPointSize(big.pointSize() + 4);
    big.setBold(true);
    heading->setFont(big);
    return heading;
}

}  // namespace ui

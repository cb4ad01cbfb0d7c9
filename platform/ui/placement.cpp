#include "platform/ui/placement.h"

#include <QApplication>
#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace ui {
namespace {

// How far a new window sits below and right of the one before it.
constexpr int kCascadeStep = 24;

QRect freeAreaOf(const QWidget* w) {
    QScreen* screen = w->screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

// Places a window again when it is first shown: only then is its frame known.
class PlaceWhenShown : public QObject {
public:
    explicit PlaceWhenShown(QWidget* window) : QObject(window) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Show) {
            auto* window = static_cast<QWidget*>(watched);
            window->removeEventFilter(this);
            deleteLater();
            placeWindow(window);
        }
        return false;
    }
};

}  // namespace

QRect placedWithin(const QRect& wanted, const QRect& area) {
    if (area.isEmpty()) return wanted;
    const QSize size = wanted.size().boundedTo(area.size());
    const int x = std::clamp(wanted.x(), area.left(), area.right() - size.width() + 1);
    const int y = std::clamp(wanted.y(), area.top(), area.bottom() - size.height() + 1);
    return {QPoint(x, y), size};
}

void placeWindow(QWidget* window) {
    if (!window->isVisible()) new PlaceWhenShown(window);
    const QRect free = freeAreaOf(window);
    const QRect frame = window->frameGeometry();
    const QSize margins = frame.size() - window->size();
    QRect wanted(frame.topLeft(), frame.size());
    const QWidget* over = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    if (over && over->isVisible()) {
        // Below and right of its parent, and of each window already standing there.
        QPoint at = over->frameGeometry().topLeft() + QPoint(kCascadeStep, kCascadeStep);
        const QWidgetList windows = QApplication::topLevelWidgets();
        for (qsizetype i = 0; i < windows.size(); ++i) {
            const QWidget* other = windows[i];
            if (other == window || other == over || !other->isVisible() || other->frameGeometry().topLeft() != at)
                continue;
            at += QPoint(kCascadeStep, kCascadeStep);
            i = -1;  // look again from the first
        }
        wanted.moveTopLeft(at);
    } else {
        wanted.moveCenter(free.center());
    }
    const QRect placed = placedWithin(wanted, free);
    window->resize(placed.size() - margins);
    window->move(placed.topLeft());
}

void placeSubWindow(QMdiSubWindow* sub) {
    QMdiArea* area = sub->mdiArea();
    if (!area) return;
    QWidget* viewport = area->viewport();
    // The part of the area the screen shows, in the area's own coordinates.
    QRect free = viewport->rect();
    if (const QRect screen = freeAreaOf(viewport); !screen.isEmpty()) {
        const QRect onScreen = free & QRect(viewport->mapFromGlobal(screen.topLeft()), screen.size());
        if (!onScreen.isEmpty()) free = onScreen;
    }
    QPoint at = free.topLeft();
    for (QMdiSubWindow* other : area->subWindowList(QMdiArea::CreationOrder))
        if (other != sub && other->isVisible()) at = other->pos() + QPoint(kCascadeStep, kCascadeStep);
    sub->setGeometry(placedWithin(QRect(at, sub->size()), free));
}

}  // namespace ui

#include "platform/ui/placement.h"

#include <QApplication>
#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <chrono>

namespace ui {
namespace {

// How far a new window sits below and right of the one before it.
constexpr int kCascadeStep = 24;

QRect freeAreaOf(const QWidget* w) {
    QScreen* screen = w->screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

QMargins frameMarginsOf(const QWidget* w) {
    const QWindow* handle = w->windowHandle();
    return handle ? handle->frameMargins() : QMargins();
}

// Whether windows get a frame from a window manager (not so off the screen).
bool framingPlatform() {
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

bool waitsForItsFrame(const QWidget* w) {
    return framingPlatform() && !w->windowFlags().testFlag(Qt::FramelessWindowHint) && frameMarginsOf(w).isNull();
}

// Where the window goes now, by the frame known so far.
void place(QWidget* window);

// Places a window again when it is shown, and once more when its frame becomes
// known: a window manager frames a window only once it is shown (on X11 a
// moment later), and until then its frame counts as nothing.
class PlaceAgain : public QObject {
public:
    explicit PlaceAgain(QWidget* window) : QObject(window), window_(window) {
        setObjectName(kName);
        // Asked now and then as well: a frame's size may come without a move or resize of the window.
        polls_.setInterval(kPollEvery);
        connect(&polls_, &QTimer::timeout, this, [this] { placeOnceFramed(); });
        window->installEventFilter(this);
        if (window->isVisible()) watchFrame();
    }
    static constexpr const char* kName = "ui::PlaceAgain";

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Show && !polls_.isActive()) {
            place(window_);
            watchFrame();
        } else if (polls_.isActive() && (e->type() == QEvent::Move || e->type() == QEvent::Resize)) {
            placeOnceFramed();
        }
        return false;
    }

private:
    static constexpr std::chrono::milliseconds kPollEvery{50};
    static constexpr int kPolls = 100;  // a window manager that frames nothing in 5 s frames nothing

    void watchFrame() {
        if (!waitsForItsFrame(window_)) return finish();
        polls_.start();
    }
    void placeOnceFramed() {
        if (frameMarginsOf(window_).isNull()) {
            if (++polled_ >= kPolls) finish();
            return;
        }
        finish();
        place(window_);
    }
    void finish() {
        polls_.stop();
        window_->removeEventFilter(this);
        deleteLater();
    }

    QWidget* window_;
    QTimer polls_;
    int polled_ = 0;
};

}  // namespace

QRect placedWithin(const QRect& wanted, const QRect& area) {
    if (area.isEmpty()) return wanted;
    const QSize size = wanted.size().boundedTo(area.size());
    const int x = std::clamp(wanted.x(), area.left(), area.right() - size.width() + 1);
    const int y = std::clamp(wanted.y(), area.top(), area.bottom() - size.height() + 1);
    return {QPoint(x, y), size};
}

namespace {

void place(QWidget* window) {
    const QRect free = freeAreaOf(window);
    // The frame as the window system knows it now (the widget's own note of it may lag).
    const QMargins margins = frameMarginsOf(window);
    QRect wanted = window->geometry().marginsAdded(margins);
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
    window->setGeometry(placedWithin(wanted, free).marginsRemoved(margins));
}

}  // namespace

void placeWindow(QWidget* window) {
    place(window);
    if ((!window->isVisible() || waitsForItsFrame(window)) &&
        !window->findChild<QObject*>(PlaceAgain::kName, Qt::FindDirectChildrenOnly))
        new PlaceAgain(window);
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

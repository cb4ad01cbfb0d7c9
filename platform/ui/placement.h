#pragma once
// Where windows open: wholly within the free area of their screen (the screen
// less its task bars and docks), each new one cascaded from the one before but
// never past that area's edge, and shrunk to it when it is larger.
//
//   sub->resize(wanted);
//   ui::placeSubWindow(sub);   // an MDI child, within its area's visible part too
//   window->show();
//   ui::placeWindow(window);   // a top-level window

#include <QRect>

class QMdiSubWindow;
class QWidget;

namespace ui {

// `wanted` moved (and shrunk when it is larger) to lie within `area`.
QRect placedWithin(const QRect& wanted, const QRect& area);

// A top-level window: over its parent window, cascaded, when it has one, else
// centred; its frame within the free area of its screen. A window not shown
// yet is placed again when it is, and a window whose frame is not known yet
// (a window manager frames it a moment after it shows) once more when it is.
void placeWindow(QWidget* window);

// A subwindow of an MDI area: cascaded from the area's other subwindows, its
// frame within the area's visible part and the free area of the screen.
void placeSubWindow(QMdiSubWindow* sub);

}  // namespace ui

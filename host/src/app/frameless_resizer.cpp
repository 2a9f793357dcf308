/*
 * Works out which edges of an undecorated host window a screen position lies near, and acts on
 * that from an event filter. A move with no button held shows the matching resize cursor, and a
 * left press there hands the resize to the window system. Maximised and full-screen windows, and
 * positions outside the band, are left to the widget as usual.
 */
#include "app/frameless_resizer.h"

#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

#include "app/host_window.h"

namespace zelta {
namespace {

constexpr int kResizeBand = 5;  // logical pixels inside each edge

// Both axes set means a corner. Top-left and bottom-right share the falling-diagonal cursor and
// the other two corners the rising one, while a single axis gives the plain horizontal or vertical
// arrows.
Qt::CursorShape cursor_for(Qt::Edges edges) {
    const bool horizontal = edges & (Qt::LeftEdge | Qt::RightEdge);
    const bool vertical = edges & (Qt::TopEdge | Qt::BottomEdge);
    if (horizontal && vertical) {
        const bool mainDiagonal = (edges & Qt::LeftEdge && edges & Qt::TopEdge) ||
                                  (edges & Qt::RightEdge && edges & Qt::BottomEdge);
        return mainDiagonal ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor;
    }
    return horizontal ? Qt::SizeHorCursor : Qt::SizeVerCursor;
}

}  // namespace

FramelessResizer::FramelessResizer(QObject* parent) : QObject(parent) {}

// QRect::right() and bottom() are the last pixel inside. For a rect at x 100 with width 800 and a
// band of 5, x 100–104 gives the left edge and x 895–899 the right one. A point outside the rect
// gives no edge at all.
Qt::Edges FramelessResizer::edges_at(const QRect& windowRect, const QPoint& globalPos, int band) {
    Qt::Edges edges;
    if (!windowRect.contains(globalPos)) {
        return edges;
    }
    if (globalPos.x() < windowRect.left() + band) {
        edges |= Qt::LeftEdge;
    }
    if (globalPos.x() > windowRect.right() - band) {
        edges |= Qt::RightEdge;
    }
    if (globalPos.y() < windowRect.top() + band) {
        edges |= Qt::TopEdge;
    }
    if (globalPos.y() > windowRect.bottom() - band) {
        edges |= Qt::BottomEdge;
    }
    return edges;
}

bool FramelessResizer::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseMove && type != QEvent::MouseButtonPress) {
        return false;
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr) {
        return false;
    }
    auto* window = qobject_cast<HostWindow*>(widget->window());
    // A maximised or full-screen window cannot be resized, so its edges stay ordinary parts of the
    // page.
    if (window == nullptr || window->isMaximized() || window->isFullScreen()) {
        return false;
    }
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint global = mouse->globalPosition().toPoint();
    const Qt::Edges edges = edges_at(window->frameGeometry(), global, kResizeBand);
    if (edges == Qt::Edges()) {
        return false;
    }
    // Returning true consumes the event so the page under the band does not also react to it. A
    // move with a button held falls through untouched.
    if (type == QEvent::MouseMove && mouse->buttons() == Qt::NoButton) {
        widget->setCursor(cursor_for(edges));
        return true;
    }
    if (type == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton) {
        if (QWindow* handle = window->windowHandle()) {
            handle->startSystemResize(edges);
            return true;
        }
    }
    return false;
}

}  // namespace zelta

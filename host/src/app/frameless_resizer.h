#pragma once

#include <QObject>

namespace zelta {

// Lets the user resize undecorated host windows from a thin band along their
// edges: watches mouse events of every widget in the application, and in the
// band shows the resize cursor and hands a press to the window system.
class FramelessResizer : public QObject {
    Q_OBJECT

public:
    explicit FramelessResizer(QObject* parent);

    static Qt::Edges edges_at(const QRect& windowRect, const QPoint& globalPos, int band);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace zelta

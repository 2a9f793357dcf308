/*
 * Builds a frameless top-level window around one web view and passes each close request to a
 * decider supplied by the owner, which can keep the window open by having the close event ignored.
 */
#include "app/host_window.h"

#include <QCloseEvent>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWindow>

#include "platform/window_shadow.h"

namespace zelta {

HostWindow::HostWindow(QString label, QWebEnginePage* page, CloseDecider decideClose)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint),
      label_(std::move(label)),
      view_(new QWebEngineView(this)),
      decideClose_(std::move(decideClose)) {
    setObjectName(label_);
    // Files dropped on the window reach the page as HTML drag-and-drop events.
    setAcceptDrops(false);
    // Reparenting the page to the view ties its lifetime to the view, and through it to this
    // window.
    page->setParent(view_);
    view_->setPage(page);
    view_->setContextMenuPolicy(Qt::NoContextMenu);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    platform::enable_window_shadow(*this);
}

HostWindow::~HostWindow() = default;

QWebEnginePage& HostWindow::page() { return *view_->page(); }

void HostWindow::bring_to_front() {
    show();
    // show() alone leaves a minimised window minimised, so only that state bit is cleared and the
    // others are kept.
    if (isMinimized()) {
        setWindowState(windowState() & ~Qt::WindowMinimized);
    }
    raise();
    activateWindow();
}

void HostWindow::closeEvent(QCloseEvent* event) {
    // Without a decider, every close is accepted.
    if (decideClose_ && !decideClose_(*this)) {
        event->ignore();
        return;
    }
    event->accept();
}

}  // namespace zelta

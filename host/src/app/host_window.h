#pragma once

#include <QString>
#include <QWidget>
#include <functional>

class QWebEngineView;
class QWebEnginePage;

namespace zelta {

// A top-level window without system frame holding one web view. The client
// draws the title bar; the window only knows its label and asks its owner
// what to do with a close request.
class HostWindow : public QWidget {
    Q_OBJECT

public:
    // Decides a close request: true lets the window close, false keeps it.
    using CloseDecider = std::function<bool(HostWindow&)>;

    HostWindow(QString label, QWebEnginePage* page, CloseDecider decideClose);
    ~HostWindow() override;

    const QString& label() const { return label_; }
    QWebEngineView& view() { return *view_; }
    QWebEnginePage& page();

    // Show, un-minimise and take focus; best effort.
    void bring_to_front();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    const QString label_;
    QWebEngineView* const view_;  // child widget, owned by this window
    CloseDecider decideClose_;
};

}  // namespace zelta

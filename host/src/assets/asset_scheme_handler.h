#pragma once

#include <QWebEngineUrlSchemeHandler>

namespace zelta::assets {

class AssetTable;

// Answers requests of the host's asset origin (zelta://app/...) from an
// embedded asset table, decompressing each file per request. Registering the
// scheme and installing the handler on a profile is the caller's job. Runs on
// the GUI thread, where WebEngine delivers requests.
class AssetSchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT

public:
    // `table` must outlive the handler.
    AssetSchemeHandler(const AssetTable& table, QObject* parent);

    void requestStarted(QWebEngineUrlRequestJob* job) override;

private:
    const AssetTable& table_;
};

}  // namespace zelta::assets

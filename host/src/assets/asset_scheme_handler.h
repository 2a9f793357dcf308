#pragma once

#include <QWebEngineUrlSchemeHandler>
#include <cstddef>

#include "assets/decoded_asset_cache.h"

namespace zelta::assets {

class AssetTable;

// Answers requests of the host's asset origin (zelta://app/...) from an
// embedded asset table. A file is decompressed on its first request and kept
// decoded for the next ones. Registering the scheme and installing the
// handler on a profile is the caller's job. Runs on the GUI thread, where
// WebEngine delivers requests.
class AssetSchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT

public:
    // Decoded bytes kept for repeated requests: the whole client with room to
    // spare (its build is a few megabytes decoded).
    static constexpr std::size_t kKeptBytes = 32 * 1024 * 1024;

    // `table` must outlive the handler.
    AssetSchemeHandler(const AssetTable& table, QObject* parent);

    void requestStarted(QWebEngineUrlRequestJob* job) override;

private:
    const AssetTable& table_;
    DecodedAssetCache decoded_;
};

}  // namespace zelta::assets

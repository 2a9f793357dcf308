#include "assets/asset_scheme_handler.h"

#include <QBuffer>
#include <QUrl>
#include <QWebEngineUrlRequestJob>

#include "app/host_identity.h"
#include "assets/asset_table.h"

namespace zelta::assets {

AssetSchemeHandler::AssetSchemeHandler(const AssetTable& table, QObject* parent)
    : QWebEngineUrlSchemeHandler(parent), table_(table), decoded_(table, kKeptBytes) {}

void AssetSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
    const QUrl url = job->requestUrl();
    const QByteArray method = job->requestMethod();
    if ((method != "GET" && method != "HEAD") || url.scheme() != QLatin1String(kAssetScheme) ||
        url.host() != QLatin1String(kAssetHost)) {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    // Still percent-encoded: the asset lookup decodes exactly once.
    // QUrl::path() excludes the query and fragment.
    const QByteArray encodedPath = url.path(QUrl::FullyEncoded).toUtf8();
    const std::string_view path(encodedPath.constData(), encodedPath.size());
    std::string_view contentType;
    QByteArray data;
    if (method == "HEAD") {
        // Headers only, so nothing to decompress.
        const Asset* asset = resolve_asset(table_, path);
        if (asset == nullptr) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        contentType = content_type_for_path(asset->path);
    } else {
        Result<ServedAsset> served = decoded_.serve(path);
        if (!served) {
            job->fail(resolve_asset(table_, path) != nullptr
                          ? QWebEngineUrlRequestJob::RequestFailed
                          : QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        contentType = served.value().contentType;
        data = std::move(served.value().body);
    }
    // WebEngine reads the device on its IO thread until the job ends; the
    // job owns it and deletes it with itself.
    auto* body = new QBuffer(job);
    body->setData(data);
    body->open(QIODevice::ReadOnly);
    job->reply(QByteArray(contentType.data(), static_cast<qsizetype>(contentType.size())), body);
}

}  // namespace zelta::assets

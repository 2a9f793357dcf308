// Serving the client's files the host's way, from the table compiled into the
// executable: a first request (perfect-hash lookup plus Brotli decompression)
// and a repeated one (the same lookup, answered from the decoded files the
// scheme handler keeps), against the reference of opening and reading the
// same file from the client build folder per request. Each serves every
// embedded file once per iteration. Ends with one summary line:
//   assets: repeat X us/req, first Y us/req, disk Z us/req, ratio R, first/disk F, decode N MB/s
// where ratio = repeat / disk (below 1 means faster than the disk).

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "assets/asset_scheme_handler.h"
#include "assets/asset_table.h"
#include "assets/decoded_asset_cache.h"

namespace {

using zelta::assets::Asset;
using zelta::assets::embedded_asset_table;

struct Request {
    std::string path;  // request path, also the table key
    QString diskPath;  // the same file in the client build folder
};

struct Workload {
    std::vector<Request> requests;
    std::size_t totalBytes = 0;  // decompressed bytes of one pass
};

const Workload& workload() {
    static const Workload w = [] {
        Workload built;
        for (const Asset& asset : embedded_asset_table()) {
            built.requests.push_back(
                Request{.path = std::string(asset.path),
                        .diskPath = QString::fromUtf8(ZELTA_CLIENT_DIST_DIR) +
                                    QString::fromUtf8(asset.path.data(), asset.path.size())});
            built.totalBytes += asset.size;
        }
        std::sort(built.requests.begin(), built.requests.end(),
                  [](const Request& a, const Request& b) { return a.path < b.path; });
        return built;
    }();
    return w;
}

// Both sides must answer with the same bytes, or the comparison means nothing.
bool check_embedded_matches_disk() {
    for (const Request& r : workload().requests) {
        QFile file(r.diskPath);
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "asset_serving_bench: cannot open %s\n", qPrintable(r.diskPath));
            return false;
        }
        auto served = zelta::assets::serve_asset(embedded_asset_table(), r.path);
        if (!served.ok() || served.value().path != r.path ||
            served.value().body != file.readAll()) {
            std::fprintf(stderr,
                         "asset_serving_bench: embedded %s differs from %s; rebuild the host\n",
                         r.path.c_str(), qPrintable(r.diskPath));
            return false;
        }
    }
    return true;
}

void set_counters(benchmark::State& state) {
    const auto requests = static_cast<std::int64_t>(workload().requests.size());
    state.SetItemsProcessed(state.iterations() * requests);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(workload().totalBytes));
    state.counters["requests"] = static_cast<double>(requests);
}

// Serves every file once through `serve`; false (and the run marked failed)
// when one fails.
template <typename Serve>
bool serve_every_file(benchmark::State& state, Serve serve) {
    for (const Request& r : workload().requests) {
        auto served = serve(r.path);
        if (!served.ok()) {
            state.SkipWithError(served.error().message.c_str());
            return false;
        }
        benchmark::DoNotOptimize(served.value().body.constData());
    }
    return true;
}

void BM_ServeEmbeddedFirst(benchmark::State& state) {
    const zelta::assets::AssetTable& table = embedded_asset_table();
    for (auto _ : state) {
        if (!serve_every_file(state, [&](const std::string& path) {
                return zelta::assets::serve_asset(table, path);
            })) {
            return;
        }
    }
    set_counters(state);
}
BENCHMARK(BM_ServeEmbeddedFirst)->Unit(benchmark::kMicrosecond);

void BM_ServeEmbeddedRepeat(benchmark::State& state) {
    zelta::assets::DecodedAssetCache decoded(embedded_asset_table(),
                                             zelta::assets::AssetSchemeHandler::kKeptBytes);
    const auto serve = [&](const std::string& path) { return decoded.serve(path); };
    // Every file requested once before: what is measured is the next request.
    if (!serve_every_file(state, serve)) {
        return;
    }
    for (auto _ : state) {
        if (!serve_every_file(state, serve)) {
            return;
        }
    }
    set_counters(state);
}
BENCHMARK(BM_ServeEmbeddedRepeat)->Unit(benchmark::kMicrosecond);

void BM_ReadFromDisk(benchmark::State& state) {
    for (auto _ : state) {
        for (const Request& r : workload().requests) {
            QFile file(r.diskPath);
            if (!file.open(QIODevice::ReadOnly)) {
                state.SkipWithError("cannot open a client file");
                return;
            }
            const QByteArray body = file.readAll();
            benchmark::DoNotOptimize(body.constData());
        }
    }
    set_counters(state);
}
BENCHMARK(BM_ReadFromDisk)->Unit(benchmark::kMicrosecond);

// The usual console output, plus the per-request times kept for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    // Plain text: the output is mostly read from logs, not a terminal.
    SummaryReporter() : ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred && run.iterations > 0) {
                secondsPerPass_[run.run_name.function_name] =
                    run.real_accumulated_time / static_cast<double>(run.iterations);
            }
        }
    }

    bool print_summary() const {
        const auto first = secondsPerPass_.find("BM_ServeEmbeddedFirst");
        const auto repeat = secondsPerPass_.find("BM_ServeEmbeddedRepeat");
        const auto disk = secondsPerPass_.find("BM_ReadFromDisk");
        if (first == secondsPerPass_.end() || repeat == secondsPerPass_.end() ||
            disk == secondsPerPass_.end()) {
            return false;
        }
        const double requests = static_cast<double>(workload().requests.size());
        const double firstUs = first->second / requests * 1e6;
        const double repeatUs = repeat->second / requests * 1e6;
        const double diskUs = disk->second / requests * 1e6;
        const double decodeMBs = static_cast<double>(workload().totalBytes) / first->second / 1e6;
        std::printf(
            "assets: repeat %.2f us/req, first %.2f us/req, disk %.2f us/req, ratio %.3f, "
            "first/disk %.2f, decode %.1f MB/s\n",
            repeatUs, firstUs, diskUs, repeatUs / diskUs, firstUs / diskUs, decodeMBs);
        return true;
    }

private:
    std::map<std::string, double> secondsPerPass_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 2;
    }
    if (workload().requests.empty() || !check_embedded_matches_disk()) {
        return 1;
    }
    std::printf("%zu embedded files, %zu bytes decompressed per pass\n", workload().requests.size(),
                workload().totalBytes);
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Filtered runs (--benchmark_filter) may leave nothing to compare.
    if (!reporter.print_summary()) {
        std::printf("assets: incomplete run, no ratio\n");
    }
    return 0;
}

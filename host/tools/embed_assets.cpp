// embed_assets: compiles the client build folder into a C++ source holding
// the read-only perfect-hash asset table of assets/asset_table.h.
//
//   embed_assets --dist DIR --out FILE.cpp [--data-form literal|bytes]
//
// Every regular file under DIR becomes an entry keyed "/" + its path relative
// to DIR (with '/' separators), compressed with Brotli at quality 11. The
// output depends only on the files' paths and contents, never on the order
// the file system lists them or on timing, so equal input gives byte-identical
// output.

#include <brotli/encode.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "assets/asset_hash.h"
#include "assets/asset_table_builder.h"
#include "common/result.h"
#include "cpp_source_writer.h"

namespace fs = std::filesystem;

namespace zelta::tools {
namespace {

// Seed of the table's SipHash key: fixed, so that the key (and the output)
// is reproducible.
constexpr std::uint64_t kKeySeed = 0x7a656c7461417373ULL;
constexpr std::string_view kIndexPath = "/index.html";

struct Options {
    fs::path dist;
    fs::path out;
    DataForm form = DataForm::StringLiteral;
};

struct InputFile {
    std::string path;  // table key
    fs::path source;
    std::vector<unsigned char> compressed;
    std::size_t size = 0;
};

Result<Options> parse_options(int argc, char** argv) {
    Options options;
    const PathOption paths[] = {{"--dist", &options.dist}, {"--out", &options.out}};
    if (auto parsed = parse_tool_options(
            argc, argv, paths, options.form,
            "usage: embed_assets --dist DIR --out FILE.cpp [--data-form literal|bytes]");
        !parsed) {
        return parsed.error();
    }
    return options;
}

std::string key_for(const fs::path& relative) {
    const std::u8string generic = relative.generic_u8string();
    return "/" + std::string(generic.begin(), generic.end());
}

Result<std::vector<InputFile>> list_files(const fs::path& dist) {
    std::error_code error;
    if (!fs::is_directory(dist, error)) {
        return Error{dist.string() + " is not a folder; build the client first"};
    }
    std::vector<InputFile> files;
    for (fs::recursive_directory_iterator it(dist, error), end; !error && it != end;
         it.increment(error)) {
        if (it->is_regular_file(error)) {
            files.push_back(InputFile{.path = key_for(fs::relative(it->path(), dist)),
                                      .source = it->path(),
                                      .compressed = {},
                                      .size = 0});
        }
    }
    if (error) {
        return error_with_cause("cannot list " + dist.string(), error.message());
    }
    std::sort(files.begin(), files.end(),
              [](const InputFile& a, const InputFile& b) { return a.path < b.path; });
    const bool hasIndex = std::any_of(files.begin(), files.end(),
                                      [](const InputFile& f) { return f.path == kIndexPath; });
    if (!hasIndex) {
        return Error{"no index.html in " + dist.string() + "; build the client first"};
    }
    return files;
}

Result<void> compress(InputFile& file) {
    std::ifstream in(file.source, std::ios::binary);
    const std::vector<unsigned char> raw((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) {
        return Error{"cannot read " + file.source.string()};
    }
    std::size_t compressedSize = BrotliEncoderMaxCompressedSize(raw.size());
    if (compressedSize == 0) {
        compressedSize = raw.size() + 1024;  // 0 means "too large to bound"
    }
    file.compressed.resize(compressedSize);
    if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                               raw.size(), raw.data(), &compressedSize, file.compressed.data())) {
        return Error{"Brotli failed on " + file.source.string()};
    }
    file.compressed.resize(compressedSize);
    file.size = raw.size();
    return {};
}

// Quality 11 is slow (around 1 MB/s), so files are spread over all cores. Each
// result lands in its own file's slot, so scheduling cannot change the output.
Result<void> compress_all(std::vector<InputFile>& files) {
    std::atomic<std::size_t> next{0};
    std::vector<std::string> errors(files.size());
    const unsigned workers = std::max(1U, std::min<unsigned>(std::thread::hardware_concurrency(),
                                                             static_cast<unsigned>(files.size())));
    std::vector<std::jthread> pool;
    for (unsigned w = 0; w < workers; ++w) {
        pool.emplace_back([&] {
            for (std::size_t i = next++; i < files.size(); i = next++) {
                if (Result<void> done = compress(files[i]); !done) {
                    errors[i] = done.error().message;
                }
            }
        });
    }
    pool.clear();  // joins
    for (const std::string& error : errors) {
        if (!error.empty()) {
            return Error{error};
        }
    }
    return {};
}

std::string hex64(std::uint64_t value) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%016llxULL", static_cast<unsigned long long>(value));
    return text;
}

std::string render_source(const std::vector<InputFile>& files,
                          const assets::PerfectHashLayout& layout, DataForm form) {
    std::vector<const InputFile*> bySlot(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        bySlot[layout.slotOfPath[i]] = &files[i];
    }
    std::vector<unsigned char> blob;
    std::size_t totalSize = 0;
    for (const InputFile* file : bySlot) {
        blob.insert(blob.end(), file->compressed.begin(), file->compressed.end());
        totalSize += file->size;
    }

    std::string out;
    out.reserve(blob.size() * 3 + files.size() * 128 + 4096);
    out += "// Generated by host/tools/embed_assets from the client build. Do not edit.\n";
    out += "// " + std::to_string(files.size()) + " files, " + std::to_string(totalSize) +
           " bytes, " + std::to_string(blob.size()) + " bytes compressed.\n\n";
    out += "#include \"assets/asset_table.h\"\n\n";
    out += "namespace zelta::assets {\n\n";
    out += "// Compressed files, back to back in slot order.\n";
    append_byte_array(out, "kEmbeddedAssetData", blob, form);
    out += "\nnamespace {\n\nconstexpr Asset kSlots[] = {\n";
    std::size_t offset = 0;
    for (const InputFile* file : bySlot) {
        out += "    {";
        append_string_literal(out, file->path);
        out += ", {kEmbeddedAssetData + " + std::to_string(offset) + ", " +
               std::to_string(file->compressed.size()) + "}, " + std::to_string(file->size) +
               "},\n";
        offset += file->compressed.size();
    }
    out += "};\n\nconstexpr Displacement kDisplacements[] = {\n";
    for (const assets::Displacement& d : layout.displacements) {
        out += "    {" + std::to_string(d.d1) + ", " + std::to_string(d.d2) + "},\n";
    }
    out += "};\n\n";
    out += "constexpr AssetTable kTable{HashKey{" + hex64(layout.key.k0) + ", " +
           hex64(layout.key.k1) + "}, kDisplacements, kSlots};\n\n";
    out +=
        "static_assert(kTable.finds_every_entry(), \"asset table does not match asset_hash.h\");\n";
    out += "static_assert(kTable.find(\"/index.html\") != nullptr);\n\n";
    out += "}  // namespace\n\n";
    out += "const AssetTable& embedded_asset_table() { return kTable; }\n\n";
    out += "}  // namespace zelta::assets\n";
    return out;
}

Result<void> run(const Options& options) {
    Result<std::vector<InputFile>> listed = list_files(options.dist);
    if (!listed) {
        return listed.error();
    }
    std::vector<InputFile> files = std::move(listed).value();
    if (Result<void> compressed = compress_all(files); !compressed) {
        return compressed;
    }
    std::vector<std::string_view> paths;
    paths.reserve(files.size());
    for (const InputFile& file : files) {
        paths.push_back(file.path);
    }
    Result<assets::PerfectHashLayout> layout = assets::build_perfect_hash(paths, kKeySeed);
    if (!layout) {
        return layout.error();
    }
    return write_file_atomically(options.out, render_source(files, layout.value(), options.form));
}

}  // namespace
}  // namespace zelta::tools

int main(int argc, char** argv) {
    using namespace zelta;
    Result<tools::Options> options = tools::parse_options(argc, argv);
    if (!options) {
        std::fprintf(stderr, "embed_assets: %s\n", options.error().message.c_str());
        return 2;
    }
    if (Result<void> done = tools::run(options.value()); !done) {
        std::fprintf(stderr, "embed_assets: %s\n", done.error().message.c_str());
        return 1;
    }
    return 0;
}

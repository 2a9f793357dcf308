#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "db/transaction.h"

struct pg_conn;
struct pg_result;

namespace zelta::db {

// The values of one statement's parameters ($1, $2…), sent apart from the SQL text. Text values
// go in the text format; byte strings in the binary one, so they need no escaping.
class PgParams {
public:
    template <std::integral T>
    void add(T value) {
        if constexpr (std::same_as<T, bool>) {
            add_text(value ? "true" : "false");
        } else {
            add_int64(static_cast<std::int64_t>(value));
        }
    }
    void add(std::string_view text) { add_text(text); }
    // Without these, a string literal would convert to bool rather than to string_view.
    void add(const char* text) { add_text(text); }
    void add(const std::string& text) { add_text(text); }
    void add(std::span<const unsigned char> bytes);
    void add(const std::vector<unsigned char>& bytes) {
        add(std::span<const unsigned char>(bytes));
    }
    void add(std::nullptr_t);
    template <typename T>
    void add(const std::optional<T>& value) {
        value ? add(*value) : add(nullptr);
    }

    int size() const { return static_cast<int>(values_.size()); }
    // A text value holds a NUL character, which PostgreSQL text cannot store: sent, it would be
    // cut short there without a word.
    bool has_nul_in_text() const { return nulInText_; }
    const char* const* values() const { return pointers_.data(); }
    const int* lengths() const { return lengths_.data(); }
    const int* formats() const { return formats_.data(); }

private:
    void add_text(std::string_view text);
    void add_int64(std::int64_t value);
    void push(std::optional<std::string> value, int format);

    // Each value owns its bytes; `pointers_` is rebuilt as values are added, since growing
    // `values_` may move the strings it points into.
    std::vector<std::optional<std::string>> values_;
    std::vector<const char*> pointers_;
    std::vector<int> lengths_;
    std::vector<int> formats_;
    bool nulInText_ = false;
};

// One row of a result. Columns are 0-based, read in the text format PostgreSQL sends by default.
class PgRow {
public:
    PgRow(const pg_result* result, int row) : result_(result), row_(row) {}

    bool is_null(int column) const;
    std::int64_t int64(int column) const;
    std::optional<std::int64_t> optional_int64(int column) const;
    bool boolean(int column) const;
    std::string text(int column) const;
    std::optional<std::string> optional_text(int column) const;
    // A bytea column.
    std::vector<unsigned char> bytes(int column) const;

private:
    std::string_view raw(int column) const;

    const pg_result* result_;
    int row_;
};

// The answer to one statement: its rows, or how many rows it changed.
class PgResult {
public:
    struct Clear {
        void operator()(pg_result* result) const;
    };

    explicit PgResult(pg_result* result) : result_(result) {}

    int rows() const;
    PgRow row(int index) const { return PgRow(result_.get(), index); }
    // Rows changed by an INSERT, UPDATE or DELETE.
    int changed() const;

private:
    std::unique_ptr<pg_result, Clear> result_;
};

// One connection to a PostgreSQL server through libpq. Statements are prepared on first use and
// kept by their text; values are always bound, never written into SQL. Used by one thread at a
// time; a lost connection stays broken (its owner opens a new one).
class PgConnection {
public:
    // `conninfo` is a libpq connection string or postgresql:// URL.
    [[nodiscard]] static Result<std::unique_ptr<PgConnection>> open(const std::string& conninfo);

    ~PgConnection();
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    // Runs constant SQL `sql` with the values `args` for $1, $2…
    template <typename... Args>
    [[nodiscard]] Result<PgResult> query(std::string_view sql, const Args&... args) {
        PgParams params;
        (params.add(args), ...);
        return run(sql, params);
    }
    [[nodiscard]] Result<PgResult> run(std::string_view sql, const PgParams& params);

    // Runs constant SQL text that may hold several statements and binds nothing (schema scripts).
    [[nodiscard]] Result<void> execute_script(std::string_view sql);

    // TxMode::Immediate also takes the writer lock (see take_writer_lock). The BEGIN (and the
    // lock) go to the server with the transaction's first statement, in one round trip, and
    // run before it: a failure to begin or to take the lock is that statement's.
    [[nodiscard]] Result<void> begin(TxMode mode);
    [[nodiscard]] Result<void> commit();
    void rollback();

    // Writers of this database, on every connection of every service instance, take turns: the
    // lock is held until the transaction ends. Taking it again in the same transaction is free.
    [[nodiscard]] Result<void> take_writer_lock();

    // A round trip to the server.
    [[nodiscard]] Result<void> ping();

    bool in_transaction() const;
    // The server went away or the connection failed; nothing more can be done on it.
    bool broken() const;

private:
    struct Finish {
        void operator()(pg_conn* connection) const;
    };
    explicit PgConnection(pg_conn* connection) : connection_(connection) {}

    // The name of the prepared statement for `sql`, preparing it on first use.
    Result<const std::string*> prepared(std::string_view sql);
    // Runs the prepared statement `name`, after the pending BEGIN (and lock) when there is one.
    Result<PgResult> execute(const std::string& name, const PgParams& params);
    // The pending BEGIN (and lock), then the statement, sent together and answered in order.
    Result<PgResult> execute_after_begin(const std::string& name, const PgParams& params);
    // Sends the pending BEGIN on its own, for work that cannot go with it.
    Result<void> flush_begin();

    std::unique_ptr<pg_conn, Finish> connection_;
    std::map<std::string, std::string, std::less<>> statements_;
    // A transaction begun but not yet sent to the server: its BEGIN, and whether the writer
    // lock goes with it.
    struct PendingBegin {
        const char* sql;
        bool lock;
    };
    std::optional<PendingBegin> pendingBegin_;
    bool writerLockHeld_ = false;
};

// Runs `work` inside a writer-locked transaction: in the caller's when one is open (taking the
// lock in it), else in one of its own that commits when `work` succeeds.
template <typename Work>
auto with_writer_lock(PgConnection& connection, Work work) -> decltype(work()) {
    if (connection.in_transaction()) {
        ZELTA_TRY(connection.take_writer_lock());
        return work();
    }
    ZELTA_TRY(connection.begin(TxMode::Immediate));
    auto result = work();
    if (!result) {
        connection.rollback();
        return result;
    }
    if (auto committed = connection.commit(); !committed) {
        connection.rollback();
        return committed.error();
    }
    return result;
}

}  // namespace zelta::db

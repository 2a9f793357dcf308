#include "db/pg_connection.h"

#include <libpq-fe.h>

#include <charconv>
#include <optional>
#include <utility>

#include "db/pg_error.h"

namespace zelta::db {

namespace {

// The advisory lock writers take turns on (see take_writer_lock); any constant will do, as long
// as every instance uses the same one. Migrations have their own.
constexpr std::int64_t kWriterLockKey = 0x7a656c7461'0001;
constexpr std::string_view kTakeWriterLock = "SELECT pg_advisory_xact_lock($1)";

// Notices ("relation already exists, skipping", for instance) are not errors and not logged.
void ignore_notice(void*, const char*) {}

std::string_view sqlstate_of(const PGresult* result) {
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    return state ? std::string_view(state) : std::string_view();
}

// The error of a failed call: the result's when there is one, else the connection's.
Error failure(PGconn* connection, const PGresult* result, std::string_view doing) {
    const char* text = result ? PQresultErrorMessage(result) : nullptr;
    if (text == nullptr || *text == '\0') {
        text = PQerrorMessage(connection);
    }
    return pg_error(sqlstate_of(result), text ? text : "", doing);
}

bool succeeded(const PGresult* result) {
    if (result == nullptr) {
        return false;
    }
    const auto status = PQresultStatus(result);
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

}  // namespace

// ---------------------------------------------------------------- parameters

void PgParams::push(std::optional<std::string> value, int format) {
    values_.push_back(std::move(value));
    formats_.push_back(format);
    lengths_.push_back(values_.back() ? static_cast<int>(values_.back()->size()) : 0);
    pointers_.clear();
    for (const auto& each : values_) {
        pointers_.push_back(each ? each->c_str() : nullptr);
    }
}

void PgParams::add_text(std::string_view text) {
    nulInText_ = nulInText_ || text.find('\0') != std::string_view::npos;
    push(std::string(text), 0);
}

void PgParams::add_int64(std::int64_t value) { push(std::to_string(value), 0); }

void PgParams::add(std::span<const unsigned char> bytes) {
    push(std::string(bytes.begin(), bytes.end()), 1);
}

void PgParams::add(std::nullptr_t) { push(std::nullopt, 0); }

// ---------------------------------------------------------------- rows

std::string_view PgRow::raw(int column) const {
    return {PQgetvalue(result_, row_, column),
            static_cast<std::size_t>(PQgetlength(result_, row_, column))};
}

bool PgRow::is_null(int column) const { return PQgetisnull(result_, row_, column) != 0; }

std::int64_t PgRow::int64(int column) const {
    const auto text = raw(column);
    std::int64_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

std::optional<std::int64_t> PgRow::optional_int64(int column) const {
    return is_null(column) ? std::nullopt : std::optional(int64(column));
}

bool PgRow::boolean(int column) const { return raw(column) == "t"; }

std::string PgRow::text(int column) const { return std::string(raw(column)); }

std::optional<std::string> PgRow::optional_text(int column) const {
    return is_null(column) ? std::nullopt : std::optional(text(column));
}

std::vector<unsigned char> PgRow::bytes(int column) const {
    std::size_t length = 0;
    unsigned char* decoded = PQunescapeBytea(
        reinterpret_cast<const unsigned char*>(PQgetvalue(result_, row_, column)), &length);
    if (decoded == nullptr) {
        return {};
    }
    std::vector<unsigned char> bytes(decoded, decoded + length);
    PQfreemem(decoded);
    return bytes;
}

// ---------------------------------------------------------------- results

void PgResult::Clear::operator()(pg_result* result) const { PQclear(result); }

int PgResult::rows() const { return PQntuples(result_.get()); }

int PgResult::changed() const {
    const char* count = PQcmdTuples(result_.get());
    int value = 0;
    std::from_chars(count, count + std::char_traits<char>::length(count), value);
    return value;
}

// ---------------------------------------------------------------- connection

void PgConnection::Finish::operator()(pg_conn* connection) const { PQfinish(connection); }

Result<std::unique_ptr<PgConnection>> PgConnection::open(const std::string& conninfo) {
    // Defaults first; the same settings in `conninfo` override them. A server that does not
    // answer at all is given up on after 5 s, and a connection whose peer vanished without a
    // word is noticed within about a minute instead of hanging a request.
    const char* const keywords[] = {"connect_timeout",  "keepalives_idle", "keepalives_interval",
                                    "keepalives_count", "dbname",          nullptr};
    const char* const values[] = {"5", "30", "10", "3", conninfo.c_str(), nullptr};
    PGconn* raw = PQconnectdbParams(keywords, values, 1);
    if (raw == nullptr) {
        return internal_error("postgresql: out of memory opening a connection");
    }
    std::unique_ptr<PgConnection> connection(new PgConnection(raw));
    if (PQstatus(raw) != CONNECTION_OK) {
        return failure(raw, nullptr, "connect");
    }
    PQsetNoticeProcessor(raw, ignore_notice, nullptr);
    if (PQsetClientEncoding(raw, "UTF8") != 0) {
        return failure(raw, nullptr, "set the client encoding");
    }
    return connection;
}

PgConnection::~PgConnection() = default;

Result<const std::string*> PgConnection::prepared(std::string_view sql) {
    if (const auto it = statements_.find(sql); it != statements_.end()) {
        return &it->second;
    }
    std::string name = "z" + std::to_string(statements_.size() + 1);
    const std::unique_ptr<PGresult, PgResult::Clear> result(
        PQprepare(connection_.get(), name.c_str(), std::string(sql).c_str(), 0, nullptr));
    if (!succeeded(result.get())) {
        return failure(connection_.get(), result.get(), "prepare");
    }
    return &statements_.emplace(std::string(sql), std::move(name)).first->second;
}

Result<PgResult> PgConnection::run(std::string_view sql, const PgParams& params) {
    if (params.has_nul_in_text()) {
        return Error{.code = ErrorCode::BadRequest,
                     .message = "Text may not contain the NUL character",
                     .detail = "postgresql: a text value holds a NUL character"};
    }
    ZELTA_TRY_ASSIGN(const std::string* name, prepared(sql));
    return execute(*name, params);
}

Result<PgResult> PgConnection::execute(const std::string& name, const PgParams& params) {
    if (pendingBegin_) {
        return execute_after_begin(name, params);
    }
    PGresult* result = PQexecPrepared(connection_.get(), name.c_str(), params.size(),
                                      params.values(), params.lengths(), params.formats(), 0);
    if (!succeeded(result)) {
        const std::unique_ptr<PGresult, PgResult::Clear> failed(result);
        return failure(connection_.get(), result, "run a statement");
    }
    return PgResult(result);
}

Result<PgResult> PgConnection::execute_after_begin(const std::string& name,
                                                   const PgParams& params) {
    const std::string* lock = nullptr;
    if (pendingBegin_->lock) {
        // Prepared before the pipeline starts: preparing waits for its own answer. Should it
        // fail, the transaction is still to begin.
        ZELTA_TRY_ASSIGN(lock, prepared(kTakeWriterLock));
    }
    const PendingBegin begin = *std::exchange(pendingBegin_, std::nullopt);
    PGconn* raw = connection_.get();
    if (PQenterPipelineMode(raw) != 1) {
        return failure(raw, nullptr, "start a pipeline");
    }
    PgParams key;
    key.add(kWriterLockKey);
    const bool sent =
        PQsendQueryParams(raw, begin.sql, 0, nullptr, nullptr, nullptr, nullptr, 0) == 1 &&
        (lock == nullptr || PQsendQueryPrepared(raw, lock->c_str(), key.size(), key.values(),
                                                key.lengths(), key.formats(), 0) == 1) &&
        PQsendQueryPrepared(raw, name.c_str(), params.size(), params.values(), params.lengths(),
                            params.formats(), 0) == 1 &&
        PQpipelineSync(raw) == 1;
    // Every answer is read, in order, whatever happened, so that the connection leaves the
    // pipeline with nothing pending. The first failure is the one reported.
    const int statements = lock == nullptr ? 2 : 3;
    std::optional<Error> failed;
    if (!sent) {
        failed = failure(raw, nullptr, "send a statement");
    }
    std::unique_ptr<PGresult, PgResult::Clear> last;
    for (int i = 0; sent && i < statements; ++i) {
        std::unique_ptr<PGresult, PgResult::Clear> result(PQgetResult(raw));
        if (result == nullptr) {
            if (!failed) {
                failed = failure(raw, nullptr, "read an answer");
            }
            break;
        }
        // Each statement's answer ends with a null result.
        while (PGresult* extra = PQgetResult(raw)) {
            PQclear(extra);
        }
        if (!failed && !succeeded(result.get())) {
            failed = failure(raw, result.get(), "run a statement");
        }
        last = std::move(result);
    }
    // The sync's own answer; then the connection is back to one statement at a time.
    while (PGresult* rest = PQgetResult(raw)) {
        const bool synced = PQresultStatus(rest) == PGRES_PIPELINE_SYNC;
        PQclear(rest);
        if (synced) {
            break;
        }
    }
    PQexitPipelineMode(raw);
    if (failed) {
        return *failed;
    }
    writerLockHeld_ = lock != nullptr;
    return PgResult(last.release());
}

Result<void> PgConnection::flush_begin() {
    if (!pendingBegin_) {
        return {};
    }
    ZELTA_TRY(query("SELECT 1"));
    return {};
}

Result<void> PgConnection::execute_script(std::string_view sql) {
    ZELTA_TRY(flush_begin());
    const std::unique_ptr<PGresult, PgResult::Clear> result(
        PQexec(connection_.get(), std::string(sql).c_str()));
    if (!succeeded(result.get())) {
        return failure(connection_.get(), result.get(), "run a script");
    }
    return {};
}

Result<void> PgConnection::begin(TxMode mode) {
    if (in_transaction()) {
        return internal_error("a transaction is already open on this connection");
    }
    if (broken()) {
        return failure(connection_.get(), nullptr, "begin a transaction");
    }
    pendingBegin_ = PendingBegin{
        .sql = mode == TxMode::Serializable ? "BEGIN ISOLATION LEVEL SERIALIZABLE" : "BEGIN",
        .lock = mode == TxMode::Immediate};
    return {};
}

Result<void> PgConnection::take_writer_lock() {
    if (writerLockHeld_) {
        return {};
    }
    if (pendingBegin_) {
        // Not begun yet: the lock goes with the BEGIN.
        pendingBegin_->lock = true;
        return {};
    }
    ZELTA_TRY(query(kTakeWriterLock, kWriterLockKey));
    writerLockHeld_ = true;
    return {};
}

Result<void> PgConnection::commit() {
    if (std::exchange(pendingBegin_, std::nullopt)) {
        // Nothing was sent: there is nothing to commit.
        writerLockHeld_ = false;
        return {};
    }
    // COMMIT of a transaction in which a statement failed succeeds as a ROLLBACK: it must not be
    // reported as committed.
    if (PQtransactionStatus(connection_.get()) == PQTRANS_INERROR) {
        rollback();
        return internal_error("postgresql: commit of a transaction in which a statement failed");
    }
    auto committed = query("COMMIT");
    writerLockHeld_ = false;
    if (!committed) {
        return committed.error();
    }
    return {};
}

void PgConnection::rollback() {
    pendingBegin_.reset();
    writerLockHeld_ = false;
    if (!in_transaction() || broken()) {
        return;
    }
    // Nothing more can be done about a failed rollback; the server rolls back an open
    // transaction when the connection closes.
    (void)query("ROLLBACK");
}

bool PgConnection::in_transaction() const {
    if (pendingBegin_) {
        return true;
    }
    const auto status = PQtransactionStatus(connection_.get());
    return status == PQTRANS_INTRANS || status == PQTRANS_INERROR || status == PQTRANS_ACTIVE;
}

Result<void> PgConnection::ping() {
    ZELTA_TRY(query("SELECT 1"));
    return {};
}

bool PgConnection::broken() const { return PQstatus(connection_.get()) == CONNECTION_BAD; }

}  // namespace zelta::db

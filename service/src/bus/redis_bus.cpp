#include "bus/redis_bus.h"

#include <hiredis/async.h>
#include <hiredis/hiredis.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/url/parse.hpp>
#include <charconv>
#include <chrono>
#include <future>
#include <mutex>

#include "net/log.h"

namespace zelta::bus {

namespace asio = boost::asio;

namespace {

// A malformed URL is the operator's input error, so it is reported as BadRequest with a message
// naming the expected form.
Error bad_url(std::string message) {
    return Error{.code = ErrorCode::BadRequest, .message = std::move(message)};
}

constexpr auto kFirstRetry = std::chrono::milliseconds(200);
constexpr auto kLastRetry = std::chrono::seconds(5);

}  // namespace

Result<RedisAddress> parse_pubsub_url(std::string_view text) {
    constexpr std::string_view kForm = "--pubsub must be redis://HOST:PORT";
    const auto url = boost::urls::parse_uri(text);
    if (!url || url->scheme() != "redis") {
        return bad_url(std::string(kForm));
    }
    if (url->host().empty() || url->has_userinfo() || url->has_query() || url->has_fragment() ||
        (!url->path().empty() && url->path() != "/")) {
        return bad_url(std::string(kForm) + " (a host and port only)");
    }
    RedisAddress address;
    // Any host type other than IPv4, IPv6 or a name is refused.
    switch (url->host_type()) {
        case boost::urls::host_type::ipv4:
            address.host = url->host_ipv4_address().to_string();
            break;
        case boost::urls::host_type::ipv6:
            address.host = url->host_ipv6_address().to_string();
            break;
        case boost::urls::host_type::name:
            address.host = url->host_name();
            break;
        default:
            return bad_url(std::string(kForm) + " (a host and port only)");
    }
    if (url->has_port()) {
        const auto port = url->port();
        int value = 0;
        const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
        if (error != std::errc() || end != port.data() + port.size() || value < 1 ||
            value > 65535) {
            return bad_url("--pubsub has a port that is not a number from 1 to 65535");
        }
        address.port = static_cast<unsigned short>(value);
    }
    return address;
}

// ---------------------------------------------------------------- connections

// Everything runs on one strand: hiredis is not thread-safe.
class RedisBus::Impl : public std::enable_shared_from_this<Impl> {
public:
    // The Links hold a reference to this Impl, and their retry timers are built on strand_.
    // strand_ therefore has to be declared, and so constructed, before publisher_ and subscriber_.
    Impl(asio::io_context& io, RedisAddress address, std::string channel)
        : strand_(asio::make_strand(io)),
          address_(std::move(address)),
          channel_(std::move(channel)),
          publisher_(*this, "publishing"),
          subscriber_(*this, "subscribed") {}

    ~Impl() {
        closing_ = true;
        // closing_ is set first, so lost neither logs nor schedules a reconnect while the contexts
        // are freed.
        publisher_.close();
        subscriber_.close();
    }

    // Closes both connections and hears nothing more. Waits for the strand when the io_context
    // still runs; closes at once when it has stopped.
    void shutdown(asio::io_context& io) {
        closing_ = true;
        {
            const std::lock_guard lock(mutex_);
            // Cleared under the mutex, so deliveries that begin afterwards find no listener.
            listener_ = nullptr;
        }
        auto close = [this] {
            publisher_.close();
            subscriber_.close();
        };
        // A stopped io_context would never run a posted task, and waiting for it would hang, so
        // the links are closed on this thread.
        if (io.stopped()) {
            close();
            return;
        }
        // The caller blocks until the strand has closed both links; the lambda captures close and
        // closed by reference, so this frame must outlive it.
        std::promise<void> closed;
        asio::post(strand_, [&] {
            close();
            closed.set_value();
        });
        closed.get_future().wait();
    }

    void start() {
        // Connecting is posted because the contexts are touched only on the strand; the captured
        // shared pointer keeps the Impl alive until the task runs.
        asio::post(strand_, [self = shared_from_this()] {
            self->publisher_.connect();
            self->subscriber_.connect();
        });
    }

    bool publish(std::string message) {
        // up_ is read off the strand. A message accepted here may still find the publisher down
        // when send runs, and send counts it as unconfirmed.
        if (!up_) {
            return false;
        }
        asio::post(strand_, [self = shared_from_this(), message = std::move(message)] {
            self->send(message);
        });
        return true;
    }

    void on_message(Listener listener) {
        const std::lock_guard lock(mutex_);
        listener_ = std::move(listener);
    }

    BusState state() const {
        // Taken under the mutex so reachable and problem are read as one consistent pair.
        const std::lock_guard lock(mutex_);
        return BusState{.kind = "redis",
                        .address = address_.shown(),
                        .reachable = up_,
                        .problem = up_ ? std::string() : problem_};
    }

private:
    // One hiredis connection and the descriptor it is driven through.
    struct Link {
        // The retry timer runs on the owner's strand, so its handler never overlaps a hiredis
        // callback.
        Link(Impl& owner, const char* role) : owner(owner), role(role), retry(owner.strand_) {}

        // Drops the connection without a word (on shutdown).
        void close() {
            // Cancelling the retry keeps a pending reconnect from opening a new context after
            // close. Clearing data first makes the callbacks hiredis runs while freeing find no
            // link and return early.
            retry.cancel();
            if (context != nullptr) {
                auto* closing = std::exchange(context, nullptr);
                closing->data = nullptr;
                redisAsyncFree(closing);
            }
        }

        void connect();
        void arm_read();
        void arm_write();

        Impl& owner;
        const char* role;
        redisAsyncContext* context = nullptr;
        std::unique_ptr<asio::posix::stream_descriptor> descriptor;
        // wantRead and wantWrite record what hiredis last asked for. reading and writing mark a
        // wait in flight, so at most one read wait and one write wait are pending per descriptor.
        bool wantRead = false;
        bool wantWrite = false;
        bool reading = false;
        bool writing = false;
        // Set once this link's first command is answered: the PING for the publisher, the
        // subscription for the subscriber.
        bool up = false;
        // The delay before the next reconnect: doubled on each loss, reset by came_up.
        std::chrono::milliseconds nextRetry = kFirstRetry;
        asio::steady_timer retry;
    };

    static Link* link_of(void* data) { return static_cast<Link*>(data); }

    // hiredis's event hooks: it says when it wants to read or write, and they are waited for
    // on the strand.
    static void add_read(void* data) {
        auto* link = link_of(data);
        link->wantRead = true;
        link->arm_read();
    }
    // Clears only the flag. A wait already pending still completes, sees wantRead false and stops
    // without reading.
    static void del_read(void* data) { link_of(data)->wantRead = false; }
    static void add_write(void* data) {
        auto* link = link_of(data);
        link->wantWrite = true;
        link->arm_write();
    }
    static void del_write(void* data) { link_of(data)->wantWrite = false; }
    // The context is being freed: its socket is hiredis's to close, not the descriptor's.
    static void cleanup(void* data) {
        auto* link = link_of(data);
        link->wantRead = false;
        link->wantWrite = false;
        if (link->descriptor) {
            // release() gives the descriptor back without closing it, because hiredis closes the
            // socket itself; a plain reset would close it a second time.
            link->descriptor->release();
            link->descriptor.reset();
        }
    }

    static void connected(const redisAsyncContext* context, int status) {
        auto* link = link_of(context->data);
        if (link == nullptr) {
            return;
        }
        // On success nothing happens yet: the link counts as up only when its first command is
        // answered.
        if (status != REDIS_OK) {
            // hiredis frees the context once this returns.
            link->context = nullptr;
            link->owner.lost(*link, context->errstr ? context->errstr : "cannot connect");
        }
    }

    static void disconnected(const redisAsyncContext* context, int status) {
        auto* link = link_of(context->data);
        if (link == nullptr) {
            return;
        }
        // hiredis frees the context after this callback, so the pointer is dropped before lost
        // schedules a reconnect that makes a new one.
        link->context = nullptr;
        // The reason is picked in this order: a clean disconnect, hiredis's own error text, then a
        // generic phrase.
        link->owner.lost(*link, status == REDIS_OK ? "disconnected"
                                : context->errstr  ? context->errstr
                                                   : "connection lost");
    }

    // The answer to the publisher's first PING: the connection is usable.
    static void pinged(redisAsyncContext* context, void* reply, void*) {
        auto* link = link_of(context->data);
        auto* answer = static_cast<redisReply*>(reply);
        if (link == nullptr || answer == nullptr) {
            return;
        }
        // An error answer to PING counts as a lost connection and schedules a retry.
        if (answer->type == REDIS_REPLY_ERROR) {
            link->owner.lost(*link, std::string(answer->str, answer->len));
            return;
        }
        link->owner.came_up(*link);
    }

    static void published(redisAsyncContext*, void* reply, void* data) {
        auto* self = static_cast<Impl*>(data);
        // closing_ is checked so that replies dropped while contexts are freed on shutdown are not
        // counted.
        if (reply == nullptr && !self->closing_) {
            // The connection went before Redis answered: the message may not have gone out.
            ++self->unconfirmed_;
        }
    }

    // Every answer on the subscribed connection: the confirmation, then each message.
    static void heard(redisAsyncContext* context, void* reply, void*) {
        auto* link = link_of(context->data);
        auto* answer = static_cast<redisReply*>(reply);
        // Subscription confirmations and messages both arrive as arrays of at least three elements
        // (kind, channel, then a count or the payload); anything else is ignored.
        if (link == nullptr || answer == nullptr || answer->type != REDIS_REPLY_ARRAY ||
            answer->elements < 3) {
            return;
        }
        const std::string_view kind(answer->element[0]->str, answer->element[0]->len);
        if (kind == "subscribe") {
            link->owner.came_up(*link);
        } else if (kind == "message" && answer->element[2]->type == REDIS_REPLY_STRING) {
            link->owner.deliver(std::string(answer->element[2]->str, answer->element[2]->len));
        }
    }

    void send(const std::string& message) {
        // A message whose turn comes while the publisher is down is dropped and counted, and the
        // next call to lost reports the count.
        if (publisher_.context == nullptr || !publisher_.up) {
            ++unconfirmed_;
            return;
        }
        // %b passes the channel and the message with explicit lengths, so any bytes, NULs
        // included, go through unchanged.
        redisAsyncCommand(publisher_.context, &Impl::published, this, "PUBLISH %b %b",
                          channel_.data(), channel_.size(), message.data(), message.size());
    }

    // The listener is copied under the mutex and called outside it, so a listener that calls
    // state() does not deadlock on mutex_.
    void deliver(std::string message) {
        Listener listener;
        {
            const std::lock_guard lock(mutex_);
            listener = listener_;
        }
        if (listener) {
            listener(std::move(message));
        }
    }

    // up_ is set and the recovery logged only when this call completes the pair; a link coming
    // back while the other is still down changes nothing visible.
    void came_up(Link& link) {
        link.up = true;
        link.nextRetry = kFirstRetry;
        if (publisher_.up && subscriber_.up && !up_) {
            {
                const std::lock_guard lock(mutex_);
                up_ = true;
                problem_.clear();
            }
            net::log_line(net::LogLevel::Info, "realtime bus: Redis at " + address_.shown() +
                                                   " answers; subscribed to " + channel_);
        }
    }

    // A connection failed or was lost: the bus is down until it is made again.
    void lost(Link& link, std::string why) {
        link.up = false;
        if (closing_) {
            return;
        }
        // exchange reads and clears up_ in one step, so only the first loss after being up sees
        // wasUp.
        const bool wasUp = up_.exchange(false);
        bool firstWord = false;
        {
            const std::lock_guard lock(mutex_);
            firstWord = wasUp || problem_.empty();
            // Each failure replaces the stored reason, so the status shows why the latest attempt
            // failed.
            problem_ = "Redis at " + address_.shown() + " cannot be reached (" + why + ")";
        }
        // An outage is logged once, not at every attempt to reconnect.
        if (firstWord) {
            net::log_line(net::LogLevel::Error,
                          "realtime bus: the " + std::string(link.role) +
                              " connection to Redis at " + address_.shown() + " is down (" + why +
                              "); events reach this instance's sockets only until it is back");
        }
        // Messages counted as unconfirmed since the last report are logged once, and the count
        // starts again at zero.
        if (const auto lostCount = unconfirmed_.exchange(0); lostCount > 0) {
            net::log_line(net::LogLevel::Error,
                          "realtime bus: " + std::to_string(lostCount) +
                              " published events may not have reached the other instances");
        }
        link.retry.expires_after(link.nextRetry);
        // Successive delays run 200, 400, 800, 1600 and 3200 ms, then stay at 5000 ms until
        // came_up resets them.
        link.nextRetry = std::min<std::chrono::milliseconds>(link.nextRetry * 2, kLastRetry);
        link.retry.async_wait(
            [self = shared_from_this(), &link](const boost::system::error_code& error) {
                if (!error && !self->closing_) {
                    link.connect();
                }
            });
    }

    // strand_ serializes all hiredis work. mutex_ guards listener_ and problem_, which other
    // threads read. up_, closing_ and unconfirmed_ are atomics because publish, state and shutdown
    // read or set them off the strand.
    asio::strand<asio::io_context::executor_type> strand_;
    const RedisAddress address_;
    const std::string channel_;
    mutable std::mutex mutex_;
    Listener listener_;
    std::string problem_ = "not connected yet";
    std::atomic<bool> up_{false};
    std::atomic<bool> closing_{false};
    std::atomic<std::size_t> unconfirmed_{0};
    Link publisher_;
    Link subscriber_;
};

void RedisBus::Impl::Link::connect() {
    // An immediate failure (no context, or an error already set) goes through lost like any other,
    // so it is retried with the same backoff.
    context = redisAsyncConnect(owner.address_.host.c_str(), owner.address_.port);
    if (context == nullptr) {
        owner.lost(*this, "out of memory");
        return;
    }
    if (context->err != 0) {
        const std::string why = context->errstr;
        redisAsyncFree(std::exchange(context, nullptr));
        owner.lost(*this, why);
        return;
    }
    context->data = this;
    // The descriptor wraps hiredis's socket only so asio can wait on it; cleanup releases it so
    // the file descriptor stays hiredis's to close.
    descriptor = std::make_unique<asio::posix::stream_descriptor>(owner.strand_, context->c.fd);
    context->ev.data = this;
    // The hooks must be in place before the first command below is queued, since queuing it asks
    // for a write.
    context->ev.addRead = &Impl::add_read;
    context->ev.delRead = &Impl::del_read;
    context->ev.addWrite = &Impl::add_write;
    context->ev.delWrite = &Impl::del_write;
    context->ev.cleanup = &Impl::cleanup;
    redisAsyncSetConnectCallback(context, &Impl::connected);
    redisAsyncSetDisconnectCallback(context, &Impl::disconnected);
    // The first command also starts the connection's handshake.
    if (this == &owner.subscriber_) {
        // The subscriber's only command is SUBSCRIBE; its callback stays registered and receives
        // every later message on the channel.
        redisAsyncCommand(context, &Impl::heard, nullptr, "SUBSCRIBE %b", owner.channel_.data(),
                          owner.channel_.size());
    } else {
        redisAsyncCommand(context, &Impl::pinged, nullptr, "PING");
    }
}

void RedisBus::Impl::Link::arm_read() {
    // One wait at a time, so a second add_read while one is pending returns here; no descriptor
    // means cleanup has already run.
    if (reading || !descriptor) {
        return;
    }
    reading = true;
    descriptor->async_wait(
        asio::posix::stream_descriptor::wait_read,
        [self = owner.shared_from_this(), this](boost::system::error_code error) {
            // Cleared before handling, so an add_read made from inside hiredis can start a fresh
            // wait.
            reading = false;
            if (error || context == nullptr || !wantRead) {
                return;
            }
            // May free the context (and reset the descriptor).
            redisAsyncHandleRead(context);
            // Re-armed only if the read left the context alive and hiredis still wants to read.
            if (context != nullptr && wantRead) {
                arm_read();
            }
        });
}

void RedisBus::Impl::Link::arm_write() {
    if (writing || !descriptor) {
        return;
    }
    writing = true;
    descriptor->async_wait(
        asio::posix::stream_descriptor::wait_write,
        [self = owner.shared_from_this(), this](boost::system::error_code error) {
            // Mirrors the read path: cleared first, then re-armed only while the context survives
            // and still wants to write.
            writing = false;
            if (error || context == nullptr || !wantWrite) {
                return;
            }
            redisAsyncHandleWrite(context);
            if (context != nullptr && wantWrite) {
                arm_write();
            }
        });
}

// ---------------------------------------------------------------- bus

RedisBus::RedisBus(asio::io_context& io, RedisAddress address, std::string channel)
    : io_(io), impl_(std::make_shared<Impl>(io, std::move(address), std::move(channel))) {}

// Handlers still queued hold their own shared pointer to the Impl, so shutdown's closing_ is what
// stops them reconnecting. The call blocks until both links are closed.
RedisBus::~RedisBus() { impl_->shutdown(io_); }

void RedisBus::start() { impl_->start(); }

// True only means the message was queued for the strand, not that Redis received it.
bool RedisBus::publish(std::string message) { return impl_->publish(std::move(message)); }

void RedisBus::on_message(Listener listener) { impl_->on_message(std::move(listener)); }

BusState RedisBus::state() const { return impl_->state(); }

}  // namespace zelta::bus

// zelta-service: the online service the client talks to, on one machine.
//
//   zelta-service [--listen 127.0.0.1:8787] [--data-dir DIR] [--web-root DIR]
//                 [--database sqlite:PATH | --database postgresql://…] [--uploads-dir DIR]
//                 [--pubsub redis://HOST:PORT [--instance-lease SECONDS]]
//                 [--allowed-origin ORIGIN]... [--threads N] [--quiet]
//                 [--turn-url URL]... [--turn-secret-file FILE]
//                 [--access-token-lifetime SECONDS] [--refresh-reuse-grace SECONDS]
//                 [--call-grace-ms MS] [--call-unanswered-ms MS]

#include <boost/asio/io_context.hpp>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "app/service_routes.h"
#include "bus/redis_bus.h"
#include "bus/redis_client.h"
#include "common/clock.h"
#include "common/periodic_task.h"
#include "common/random.h"
#include "db/chat_repository.h"
#include "db/database_url.h"
#include "db/pg_store.h"
#include "db/sqlite_store.h"
#include "db/store_pool.h"
#include "db/user_repository.h"
#include "handlers/auth/auth_routes.h"
#include "handlers/auth/sessions.h"
#include "handlers/calls/call_commands.h"
#include "handlers/calls/call_routes.h"
#include "handlers/chats/chat_routes.h"
#include "handlers/chats/chats.h"
#include "handlers/chats/message_commands.h"
#include "handlers/e2ee/e2ee_routes.h"
#include "handlers/uploads/upload_routes.h"
#include "net/command_line.h"
#include "net/http_server.h"
#include "net/log.h"
#include "net/process_runner.h"
#include "net/router.h"
#include "net/text.h"
#include "realtime/cluster_presence.h"
#include "realtime/gateway.h"
#include "socketio/server.h"

namespace {

namespace fs = std::filesystem;
using namespace zelta;

constexpr std::string_view kDefaultListen = "127.0.0.1:8787";
constexpr std::string_view kVersion = ZELTA_SERVICE_VERSION;
constexpr std::string_view kDatabaseFile = "zelta.db";
constexpr auto kPurgeEvery = std::chrono::hours(1);

constexpr std::string_view kUsage =
    "usage: zelta-service [--listen HOST:PORT] [--data-dir DIR] [--web-root DIR]\n"
    "                     [--database sqlite:PATH | --database postgresql://...]\n"
    "                     [--uploads-dir DIR]\n"
    "                     [--pubsub redis://HOST:PORT [--instance-lease SECONDS]]\n"
    "                     [--allowed-origin ORIGIN]... [--threads N] [--quiet]\n"
    "                     [--turn-url URL]... [--turn-secret-file FILE]\n"
    "                     [--access-token-lifetime SECONDS] [--refresh-reuse-grace SECONDS]\n"
    "                     [--call-grace-ms MS] [--call-unanswered-ms MS]\n";

void log_error(std::string_view what, const Error& error) {
    net::log_line(net::LogLevel::Error,
                  std::string(what) + ": " + error.message +
                      (error.detail.empty() ? "" : " (" + error.detail + ")"));
}

// The TURN server's shared secret, kept in a file so that it shows neither in the process list
// nor in shell history. Surrounding white space (a final newline) is not part of it.
std::optional<std::string> read_secret(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream content;
    content << in.rdbuf();
    std::string secret = std::move(content).str();
    const auto first = secret.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return std::string();
    }
    const auto last = secret.find_last_not_of(" \t\r\n");
    return secret.substr(first, last - first + 1);
}

// What the realtime gateway needs from accounts, chats and storage.
realtime::GatewayHooks gateway_hooks(auth::AuthServices& auth, chats::ChatServices& chats) {
    return {
        .authenticate = [&auth](std::string_view token) -> Result<realtime::SocketSignIn> {
            return auth.with_context([&](auth::AuthContext& ctx) -> Result<realtime::SocketSignIn> {
                ZELTA_TRY_ASSIGN(auto caller, auth::authenticate_token(ctx, token));
                return realtime::SocketSignIn{.userId = std::move(caller.userId),
                                              .sessionId = std::move(caller.sessionId)};
            });
        },
        .record_presence = [&auth](const realtime::PresenceChange& change) -> Result<bool> {
            ZELTA_TRY_ASSIGN(auto store, auth.stores.acquire());
            return store->users().set_presence(change.userId, change.status, change.lastSeen,
                                               change.version);
        },
        // Presence is shown to the people one shares a chat with.
        .presence_audience = [&auth](std::string_view userId) -> Result<std::vector<std::string>> {
            ZELTA_TRY_ASSIGN(auto store, auth.stores.acquire());
            return store->chats().chat_partners(userId);
        },
        .is_member = [&auth](std::string_view chatId, std::string_view userId) -> Result<bool> {
            ZELTA_TRY_ASSIGN(auto store, auth.stores.acquire());
            ZELTA_TRY_ASSIGN(const auto member, store->chats().find_member(chatId, userId));
            return member.has_value();
        },
        .running_call_chat =
            [&chats](std::string_view callId) {
                return calls::running_call_chat_command(chats, callId);
            },
        .direct_chat_partners = [&chats](std::string_view userId,
                                         std::string_view otherUserId) -> Result<bool> {
            return chats.anonymous([&](chats::ChatContext& ctx) {
                return chats::direct_chat_partners(ctx, userId, otherUserId);
            });
        },
        .send_message =
            [&chats](std::string_view userId, const boost::json::value& payload) {
                return chats::send_message_command(chats, userId, payload);
            },
        .delete_message =
            [&chats](std::string_view userId, const boost::json::value& payload) {
                return chats::delete_message_command(chats, userId, payload);
            },
        .call_event =
            [&chats](std::string_view userId, std::string_view event,
                     const boost::json::value& payload) {
                return calls::call_command(chats, userId, event, payload);
            },
    };
}

// How chat changes reach the members' connected devices.
chats::ChatEvents chat_events(realtime::Gateway& gateway) {
    return {
        .to_users =
            [&gateway](const std::vector<std::string>& userIds, std::string_view event,
                       boost::json::object payload) {
                socketio::Payload args;
                args.args.emplace_back(std::move(payload));
                gateway.emit_to_users(userIds, event, std::move(args));
            },
        .left_chat = [&gateway](
                         std::string_view chatId,
                         std::string_view userId) { gateway.leave_chat_room(userId, chatId); },
    };
}

// How the end of a session or an account reaches the devices signed in with it.
auth::AuthEvents auth_events(realtime::Gateway& gateway) {
    return {
        .session_revoked =
            [&gateway](std::string_view userId, std::string_view sessionId) {
                gateway.disconnect_session(userId, sessionId);
            },
        .account_deleted = [&gateway](std::string_view userId) { gateway.disconnect_user(userId); },
    };
}

// Opens a Store on the database --database names.
db::StorePool::Opener store_opener(const db::DatabaseUrl& database) {
    if (database.backend == db::DatabaseUrl::Backend::Postgres) {
        return [url = database.target]() -> Result<std::unique_ptr<db::Store>> {
            ZELTA_TRY_ASSIGN(auto store, db::PgStore::open(url));
            return std::unique_ptr<db::Store>(std::move(store));
        };
    }
    return [path = database.target]() -> Result<std::unique_ptr<db::Store>> {
        ZELTA_TRY_ASSIGN(auto store, db::SqliteStore::open(path));
        return std::unique_ptr<db::Store>(std::move(store));
    };
}

// The first Store, which migrates the database. A database server that cannot be reached yet
// (starting beside the service, say) is waited for up to a minute.
Result<db::StoreLease> open_first_store(db::StorePool& stores, const db::DatabaseUrl& database) {
    constexpr auto kWaitAtMost = std::chrono::seconds(60);
    const auto giveUp = std::chrono::steady_clock::now() + kWaitAtMost;
    bool told = false;
    while (true) {
        auto store = stores.acquire();
        if (store || store.error().code != ErrorCode::Unavailable ||
            std::chrono::steady_clock::now() >= giveUp) {
            return store;
        }
        if (!told) {
            log_error("waiting for the database " + database.shown, store.error());
            told = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
}

// The database's state for the status document: a round trip on a pooled connection.
std::function<app::DependencyState()> database_probe(db::StorePool& stores,
                                                     const db::DatabaseUrl& database) {
    const std::string kind =
        database.backend == db::DatabaseUrl::Backend::Postgres ? "postgresql" : "sqlite";
    return [&stores, kind, address = database.shown] {
        app::DependencyState state{.kind = kind, .address = address};
        auto store = stores.acquire();
        auto answered = store ? store.value()->ping() : Result<void>(store.error());
        if (!answered) {
            state.reachable = false;
            state.problem = answered.error().message;
        }
        return state;
    };
}

// The bus's state for the status document: in-process without --pubsub, else Redis's.
std::function<app::DependencyState()> bus_probe(const bus::MessageBus* messageBus) {
    if (messageBus == nullptr) {
        return [] { return app::DependencyState{.kind = "in-process"}; };
    }
    return [messageBus] {
        const auto state = messageBus->state();
        return app::DependencyState{.kind = state.kind,
                                    .address = state.address,
                                    .reachable = state.reachable,
                                    .problem = state.problem};
    };
}

}  // namespace

int main(int argc, char** argv) {
    net::CommandLine flags(
        argc, argv,
        {"listen", "data-dir", "web-root", "allowed-origin", "threads", "turn-url",
         "turn-secret-file", "access-token-lifetime", "refresh-reuse-grace", "database",
         "uploads-dir", "pubsub", "instance-lease", "call-grace-ms", "call-unanswered-ms"},
        {"quiet", "help"});
    const auto listenText = flags.value("listen").value_or(std::string(kDefaultListen));
    const auto threads = flags.number("threads", std::max(2u, std::thread::hardware_concurrency()));
    auth::AuthConfig authConfig;
    authConfig.accessTokenLifetime = std::chrono::seconds(
        flags.number("access-token-lifetime",
                     static_cast<std::uint64_t>(authConfig.accessTokenLifetime.count())));
    // How soon after an exchange a refresh token may be exchanged again without revoking its
    // session (windows of one app racing each other).
    authConfig.refreshReuseGrace = std::chrono::seconds(flags.number(
        "refresh-reuse-grace", static_cast<std::uint64_t>(authConfig.refreshReuseGrace.count())));
    // How long the other instances count this one's sockets after it stops renewing them (dies).
    const auto instanceLease = std::chrono::seconds(flags.number(
        "instance-lease",
        static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::seconds>(realtime::ClusterPresence::kAliveFor)
                .count())));
    if (instanceLease < std::chrono::seconds(1)) {
        std::cerr << "--instance-lease must be at least 1 second\n";
        return 2;
    }
    // How long a call participant whose last connection closed stays in the call, and how long a
    // call waits for a second participant before it ends as missed.
    calls::CallTimers callTimers;
    callTimers.grace = std::chrono::milliseconds(
        flags.number("call-grace-ms", static_cast<std::uint64_t>(callTimers.grace.count())));
    callTimers.unanswered = std::chrono::milliseconds(flags.number(
        "call-unanswered-ms", static_cast<std::uint64_t>(callTimers.unanswered.count())));
    if (callTimers.grace.count() == 0 || callTimers.unanswered.count() == 0) {
        std::cerr << "--call-grace-ms and --call-unanswered-ms must be at least 1\n";
        return 2;
    }
    if (authConfig.accessTokenLifetime.count() == 0) {
        std::cerr << "--access-token-lifetime must be at least 1 second\n";
        return 2;
    }
    if (flags.has("help")) {
        std::cout << kUsage;
        return 0;
    }
    if (flags.error()) {
        std::cerr << *flags.error() << "\n" << kUsage;
        return 2;
    }
    const auto listen = net::parse_listen_address(listenText);
    if (!listen) {
        std::cerr << "invalid --listen address: " << listenText << "\n";
        return 2;
    }
    if (flags.has("quiet")) {
        net::set_log_threshold(net::LogLevel::Warn);
    }

    authConfig.turn.urls = flags.values("turn-url");
    if (const auto secretFile = flags.value("turn-secret-file")) {
        const auto secret = read_secret(*secretFile);
        if (!secret) {
            std::cerr << "cannot read the TURN secret file " << *secretFile << "\n";
            return 2;
        }
        authConfig.turn.sharedSecret = *secret;
    }

    const fs::path dataDir = flags.value("data-dir").value_or("zelta-data");
    // Checked before anything is created: a wrong URL leaves no folder or file behind.
    const auto database = db::parse_database_url(
        flags.value("database").value_or("sqlite:" + (dataDir / kDatabaseFile).string()));
    if (!database) {
        std::cerr << database.error().message << "\n";
        return 2;
    }
    std::optional<bus::RedisAddress> redis;
    if (const auto pubsub = flags.value("pubsub")) {
        auto address = bus::parse_pubsub_url(*pubsub);
        if (!address) {
            std::cerr << address.error().message << "\n";
            return 2;
        }
        redis = std::move(address).value();
    }
    const fs::path uploadsDir = flags.value("uploads-dir").value_or((dataDir / "uploads").string());
    std::error_code ec;
    fs::create_directories(dataDir, ec);
    if (ec) {
        net::log_line(net::LogLevel::Error,
                      "cannot create the data folder " + dataDir.string() + ": " + ec.message());
        return 1;
    }

    // Opening the first store migrates the database; later ones find it ready.
    db::StorePool stores(store_opener(database.value()));
    {
        auto store = open_first_store(stores, database.value());
        if (!store) {
            log_error("cannot open the database " + database.value().shown, store.error());
            return 1;
        }
        // Alone, no one can be connected yet. With other instances on the bus, presence is
        // theirs to keep, and the users of instances that stopped are swept offline.
        if (auto reset = redis ? Result<void>() : store.value()->users().set_everyone_offline();
            !reset) {
            log_error("cannot reset presence", reset.error());
            return 1;
        }
    }

    SystemClock clock;
    SodiumRandom random;
    const auth::PasswordHasher passwords(auth::PasswordHashLimits::interactive());
    auth::LoginThrottle throttle = auth::LoginThrottle::standard();
    auth::AuthServices authServices{.stores = stores,
                                    .clock = clock,
                                    .random = random,
                                    .passwords = passwords,
                                    .throttle = throttle,
                                    .config = authConfig};

    boost::asio::io_context io;
    socketio::Server realtimeServer(io, {});
    // The auth and chat services and the gateway use each other: sockets sign in and send
    // messages through the services, and revoked sessions and chat changes reach sockets through
    // the gateway. The services come first and are given the gateway's events before the server
    // accepts a connection.
    chats::ChatServices chatServices{.auth = authServices};
    realtime::Gateway gateway(realtimeServer.of("/"), clock,
                              gateway_hooks(authServices, chatServices), threads);
    // With --pubsub, deliveries reach the sockets of every instance on the same Redis.
    std::unique_ptr<bus::RedisBus> redisBus;
    std::unique_ptr<bus::RedisClient> redisClient;
    std::unique_ptr<realtime::ClusterPresence> clusterPresence;
    if (redis) {
        const auto instanceId = net::random_id(16);
        redisBus = std::make_unique<bus::RedisBus>(io, *redis);
        redisClient = std::make_unique<bus::RedisClient>(*redis);
        clusterPresence =
            std::make_unique<realtime::ClusterPresence>(*redisClient, instanceId, instanceLease);
        gateway.join_bus(*redisBus, instanceId, clusterPresence.get());
        redisBus->start();
    }
    authServices.events = auth_events(gateway);
    chatServices.events = chat_events(gateway);
    uploads::ImageStore images(uploadsDir / "images", random);
    uploads::UploadServices uploadServices{.auth = authServices, .images = images};

    net::Router router;
    app::add_service_routes(
        router, dataDir,
        {.database = database_probe(stores, database.value()),
         .bus = bus_probe(redisBus.get()),
         .connections = [&nsp = realtimeServer.of("/")] { return nsp.socket_count(); }});
    auth::add_auth_routes(router, authServices);
    chats::add_chat_routes(router, chatServices);
    e2ee::add_e2ee_routes(router, chatServices);
    calls::add_call_routes(router, chatServices);
    uploads::add_upload_routes(router, uploadServices);

    // The web origins are the ones the service is reached at, wherever it listens.
    const auto port = std::to_string(listen->port());
    auto origins = flags.values("allowed-origin");
    origins.push_back("http://127.0.0.1:" + port);
    origins.push_back("http://localhost:" + port);
    net::ServerOptions options{
        .cors = net::CorsPolicy(net::default_service_origins(std::move(origins))),
        .web_root = std::nullopt,
        .worker_threads = threads,
    };
    if (const auto webRoot = flags.value("web-root")) {
        options.web_root = fs::path(*webRoot);
    }
    net::HttpServer server(io, router, std::move(options));
    server.mount("/socket.io/", realtimeServer.endpoint());
    if (const auto error = server.listen(*listen)) {
        net::log_line(net::LogLevel::Error, "cannot listen on " + listenText + ": " + *error);
        return 1;
    }
    const auto bound = server.local_endpoint();
    net::log_line(net::LogLevel::Info, "zelta-service " + std::string(kVersion) + " listening on " +
                                           bound.address().to_string() + ":" +
                                           std::to_string(bound.port()));

    PeriodicTask purge(kPurgeEvery, [&authServices] {
        auto purged = authServices.with_context(
            [](auth::AuthContext& ctx) { return auth::purge_expired_sessions(ctx); });
        if (!purged) {
            log_error("cannot purge expired sessions", purged.error());
        }
    });

    // Every instance looks at the call timers; each change they make is a conditional write that
    // only one instance makes, so none is made or announced twice.
    PeriodicTask callSweep(calls::sweep_period(callTimers), [&chatServices, callTimers] {
        if (auto swept = calls::sweep_calls_command(chatServices, callTimers); !swept) {
            log_error("cannot look at the call timers", swept.error());
        }
    });

    net::run_until_signal(io, threads, net::server_shutdown(server, realtimeServer));
    net::log_line(net::LogLevel::Info, "stopped");
    return 0;
}

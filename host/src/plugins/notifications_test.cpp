/*
 * Tests DesktopNotifier's two delivery paths: the tray callback when the session bus cannot be
 * reached or the notification service fails, and a Notify method call when a service answers on a
 * bus. FakeTray records what reaches the tray, and notify_and_wait drives the event loop until the
 * completion callback runs. PrivateBusTest starts its own dbus-daemon and opens one connection
 * that offers a fake service and another that the notifier uses, so the exact message the notifier
 * sends can be inspected. The registry test checks the same notifier through its command names,
 * including how bad arguments are rejected.
 */
#include "plugins/notifications.h"

#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "bridge/command_registry.h"
#include "plugins/plugins_test_support.h"

namespace zelta::plugins {
namespace {

using plugins::test_support::wait_until;

// Plain record with defaulted equality, so the tests can compare the whole list of tray messages
// in one EXPECT_EQ.
struct TrayMessageRecord {
    QString title;
    QString body;
    bool operator==(const TrayMessageRecord&) const = default;
};

// Collects the balloon messages the notifier falls back to.
struct FakeTray {
    // The returned lambda captures this, so the FakeTray must outlive every notifier built from
    // the callback.
    TrayMessage callback() {
        return [this](const QString& title, const QString& body) {
            shown.push_back({title, body});
        };
    }
    std::vector<TrayMessageRecord> shown;
};

// Runs notify() and waits until it completes; answers how often `done` ran.
int notify_and_wait(DesktopNotifier& notifier, const QString& title, const QString& body) {
    // Counting completions rather than using a flag lets each caller also assert that done ran
    // exactly once.
    int completions = 0;
    notifier.notify(title, body, [&completions] { ++completions; });
    EXPECT_TRUE(wait_until([&] { return completions > 0; }));
    return completions;
}

// A bus address with nothing listening.
QDBusConnection unreachable_bus() {
    // A named connection to a socket path that does not exist, so it never connects and the
    // notifier has to take its fallback path without depending on the machine's session bus.
    return QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/zelta-test-bus"),
                                         QStringLiteral("zelta-test-unreachable"));
}

TEST(DesktopNotifierTest, WithoutASessionBusTheTrayShowsTheMessage) {
    FakeTray tray;
    DesktopNotifier notifier(tray.callback(), unreachable_bus());
    EXPECT_EQ(notify_and_wait(notifier, "New message", "Ada: see you at 5"), 1);
    // tray.shown is checked right after show() without waiting, so on this path show() reaches the
    // tray before it returns.
    notifier.show("Call missed", "");
    EXPECT_EQ(tray.shown, (std::vector<TrayMessageRecord>{{"New message", "Ada: see you at 5"},
                                                          {"Call missed", ""}}));
}

TEST(DesktopNotifierTest, CommandsAnswerThroughTheRegistry) {
    FakeTray tray;
    DesktopNotifier notifier(tray.callback(), unreachable_bus());
    bridge::CommandRegistry registry;
    register_notification_commands(registry, notifier);

    const auto call = [&registry](const QString& name, const QJsonValue& args) {
        std::optional<Result<QJsonValue>> reply;
        // An empty first argument; the reply may arrive asynchronously, so call pumps the event
        // loop until it is set and turns a timeout into an error result.
        registry.dispatch({}, name, args, [&reply](Result<QJsonValue> r) { reply = std::move(r); });
        EXPECT_TRUE(wait_until([&] { return reply.has_value(); })) << name.toStdString();
        return reply.value_or(Error{"no reply"});
    };

    EXPECT_EQ(call("plugin:notification|is_permission_granted", {}).value(), QJsonValue(true));
    EXPECT_EQ(call("plugin:notification|request_permission", {}).value(), QJsonValue("granted"));
    // A notify without a body still succeeds, and the tray then gets an empty body, as the
    // comparison below shows.
    EXPECT_EQ(call("plugin:notification|notify", QJsonObject{{"title", "Hi"}}).value(),
              QJsonValue());
    EXPECT_EQ(
        call("plugin:notification|notify", QJsonObject{{"title", "Order"}, {"body", "Shipped"}})
            .value(),
        QJsonValue());
    // Permission queries reach no tray; only the two successful notify calls appear, in order.
    EXPECT_EQ(tray.shown, (std::vector<TrayMessageRecord>{{"Hi", ""}, {"Order", "Shipped"}}));

    // The message gives the command name and the first missing key, so this test depends on the
    // registry's exact wording.
    const auto missingTitle = call("plugin:notification|notify", QJsonObject{{"body", "b"}});
    ASSERT_FALSE(missingTitle.ok());
    EXPECT_EQ(missingTitle.error().message,
              "invalid args for command plugin:notification|notify: missing required key title");
    const auto numericBody =
        call("plugin:notification|notify", QJsonObject{{"title", "t"}, {"body", 3}});
    // A body that is a number rather than a string is rejected as well, and the size check that
    // follows shows that nothing reached the tray.
    ASSERT_FALSE(numericBody.ok());
    EXPECT_EQ(tray.shown.size(), 2u);
}

// A notification service living in the test process: records each call and
// answers with an id or, when told to, an error.
class FakeNotificationService : public QDBusVirtualObject {
public:
    // Each call is answered on the connection it came in on; returning true marks the message as
    // handled.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.push_back(message);
        connection.send(fail_ ? message.createErrorReply(QStringLiteral("org.example.Failed"),
                                                         QStringLiteral("refused"))
                              : message.createReply(QVariant::fromValue(7u)));
        return true;
    }
    // Returns empty introspection data; the tests only need method calls to reach handleMessage.
    QString introspect(const QString&) const override { return {}; }

    void set_fail(bool fail) {
        std::lock_guard<std::mutex> lock(mutex_);
        fail_ = fail;
    }
    std::vector<QDBusMessage> calls() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }

private:
    mutable std::mutex mutex_;  // handleMessage may run on the D-Bus thread
    std::vector<QDBusMessage> calls_;
    // Read under mutex_ in handleMessage, so set_fail takes effect for the next call that arrives.
    bool fail_ = false;
};

// A private bus daemon for one test, with its own configuration, so nothing
// of the machine's session is used.
class PrivateBusTest : public ::testing::Test {
protected:
    // The config writes a listen socket into the temporary folder, allows EXTERNAL authentication
    // and uses a policy that lets any connection send, receive and own any name. With
    // --print-address the daemon prints its address as one line on stdout, which is read as soon
    // as output is ready.
    void SetUp() override {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty()) {
            GTEST_SKIP() << "dbus-daemon is not installed";
        }
        const QString config = QDir(dir_.path()).filePath("bus.conf");
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral(
                       "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
                       "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">"
                       "<busconfig><listen>unix:path=%1</listen><auth>EXTERNAL</auth>"
                       "<policy context=\"default\"><allow send_destination=\"*\"/><allow "
                       "receive_sender=\"*\"/>"
                       "<allow own=\"*\"/></policy></busconfig>")
                       .arg(QDir(dir_.path()).filePath("bus"))
                       .toUtf8());
        file.close();
        daemon_.start(daemon,
                      {"--config-file=" + config, "--nofork", "--nopidfile", "--print-address"});
        ASSERT_TRUE(daemon_.waitForStarted(5000));
        ASSERT_TRUE(daemon_.waitForReadyRead(5000));
        address_ = QString::fromUtf8(daemon_.readLine().trimmed());
        ASSERT_FALSE(address_.isEmpty());

        // Two separately named connections, so the notifier's call goes through the daemon from
        // the client connection to the connection that owns the service name.
        serviceBus_.emplace(QDBusConnection::connectToBus(address_, "zelta-test-service"));
        clientBus_.emplace(QDBusConnection::connectToBus(address_, "zelta-test-client"));
        ASSERT_TRUE(serviceBus_->isConnected());
        ASSERT_TRUE(clientBus_->isConnected());
    }

    // The optional copies are dropped before the named connections are disconnected, and the
    // daemon is stopped only after both are closed.
    void TearDown() override {
        serviceBus_.reset();
        clientBus_.reset();
        QDBusConnection::disconnectFromBus("zelta-test-service");
        QDBusConnection::disconnectFromBus("zelta-test-client");
        if (daemon_.state() != QProcess::NotRunning) {
            daemon_.terminate();
            daemon_.waitForFinished(2000);
        }
    }

    // The object is registered before the name is claimed, so once the name is owned, calls to the
    // notifications path already reach service_.
    void offer_service() {
        ASSERT_TRUE(
            serviceBus_->registerVirtualObject("/org/freedesktop/Notifications", &service_));
        ASSERT_TRUE(serviceBus_->registerService("org.freedesktop.Notifications"));
    }

    // Declared first, so it is destroyed last, after the daemon_ that listens on a socket inside
    // it.
    QTemporaryDir dir_;
    QProcess daemon_;
    QString address_;
    std::optional<QDBusConnection> serviceBus_;
    std::optional<QDBusConnection> clientBus_;
    FakeNotificationService service_;
    FakeTray tray_;
};

TEST_F(PrivateBusTest, NotifyCallsTheServiceWithTheDesktopArguments) {
    offer_service();
    DesktopNotifier notifier(tray_.callback(), *clientBus_);
    EXPECT_EQ(notify_and_wait(notifier, "New message", "Ada: line 1\nline 2"), 1);

    const std::vector<QDBusMessage> calls = service_.calls();
    ASSERT_EQ(calls.size(), 1u);
    const QDBusMessage& call = calls.front();
    EXPECT_EQ(call.interface(), "org.freedesktop.Notifications");
    EXPECT_EQ(call.path(), "/org/freedesktop/Notifications");
    EXPECT_EQ(call.member(), "Notify");
    // The signature used by desktop notification servers: app name, replaces id, icon, summary,
    // body, actions, hints and timeout.
    EXPECT_EQ(call.signature(), "susssasa{sv}i");
    const QList<QVariant> args = call.arguments();
    ASSERT_EQ(args.size(), 8);
    EXPECT_EQ(args[0].toString(), "Zelta Messenger");
    // 0 asks for a new notification rather than replacing one, and -1 in the last argument asks
    // for the server's default timeout.
    EXPECT_EQ(args[1].toUInt(), 0u);
    EXPECT_EQ(args[2].toString(), "");
    EXPECT_EQ(args[3].toString(), "New message");
    EXPECT_EQ(args[4].toString(), "Ada: line 1\nline 2");
    EXPECT_EQ(args[5].toStringList(), QStringList());
    EXPECT_TRUE(qdbus_cast<QVariantMap>(args[6]).isEmpty());
    EXPECT_EQ(args[7].toInt(), -1);
    // When the service answers, nothing falls back to the tray.
    EXPECT_TRUE(tray_.shown.empty());
}

// The first notify goes out before anyone owns the name, and the second after the service is set
// to refuse. A call count of 1 shows that only the second call reached the service, yet both
// messages end up in the tray.
TEST_F(PrivateBusTest, FailedOrMissingServiceFallsBackToTheTray) {
    DesktopNotifier notifier(tray_.callback(), *clientBus_);
    // Nobody owns the service name yet.
    EXPECT_EQ(notify_and_wait(notifier, "First", "no service"), 1);

    offer_service();
    service_.set_fail(true);
    EXPECT_EQ(notify_and_wait(notifier, "Second", "service refuses"), 1);
    EXPECT_EQ(service_.calls().size(), 1u);
    EXPECT_EQ(tray_.shown, (std::vector<TrayMessageRecord>{{"First", "no service"},
                                                           {"Second", "service refuses"}}));
}

}  // namespace
}  // namespace zelta::plugins

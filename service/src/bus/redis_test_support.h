#pragma once

// For tests: a private redis-server on a free loopback port.

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace zelta::bus::testing_support {

// A free loopback port, as the kernel hands one out.
inline unsigned short free_port() {
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(probe);
    return ntohs(address.sin_port);
}

// A private redis-server on a loopback port, nothing saved; it can be killed and started again
// on the same port, as an outage would.
class RedisServer {
public:
    explicit RedisServer(unsigned short port) : port_(port) { start(); }
    ~RedisServer() { kill(); }

    void start() {
        pid_ = ::fork();
        if (pid_ == 0) {
            const auto port = std::to_string(port_);
            ::execl("/usr/bin/redis-server", "redis-server", "--port", port.c_str(), "--bind",
                    "127.0.0.1", "--save", "", "--appendonly", "no", "--loglevel", "warning",
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }

    void kill() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

    unsigned short port() const { return port_; }

private:
    unsigned short port_;
    pid_t pid_ = -1;
};

}  // namespace zelta::bus::testing_support

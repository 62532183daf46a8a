// Real HTTP servers on loopback for tests of the backend client and of start-up, and a guard that
// sets environment variables for one test.
#pragma once

#include <httplib.h>

#include <QByteArray>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

using namespace std::chrono_literals;

// Sets environment variables for one test and restores them afterwards.
class EnvGuard {
public:
    // Saves the named variables and changes none; the test sets them afterwards. A variable that
    // is not named here is not restored.
    explicit EnvGuard(std::initializer_list<const char*> names)
    {
        // The optional keeps an unset variable apart from one set to an empty value, so that the
        // destructor can unset the first and put back the second.
        for (const char* name : names)
            saved_.emplace(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name))
                                                                 : std::nullopt);
    }
    ~EnvGuard()
    {
        for (const auto& [name, value] : saved_) {
            if (value)
                qputenv(name.c_str(), *value);
            else
                qunsetenv(name.c_str());
        }
    }
    // A copy would restore the same variables a second time, at a moment of its own.
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;

private:
    std::map<std::string, std::optional<QByteArray>> saved_;
};

struct Received {
    std::string method;
    std::string target;
    std::string body;
    httplib::Headers headers;

    // Gives the value when the header came exactly once. Otherwise the text holds the count, "<0
    // values>" or "<2 values>", so a comparison with the expected value fails and shows why.
    std::string header(const std::string& name) const
    {
        const auto count = headers.count(name);
        return count == 1 ? headers.find(name)->second : "<" + std::to_string(count) + " values>";
    }
};

// An HTTP (or HTTPS) server on 127.0.0.1 that records every request and answers all of them the
// same way.
class LoopbackServer {
public:
    explicit LoopbackServer(std::unique_ptr<httplib::Server> server = std::make_unique<httplib::Server>())
        : server_(std::move(server))
    {
        // Runs on the server's threads while the test calls the other methods from its own, so the
        // members they share are used under `mutex_`.
        const auto handle = [this](const httplib::Request& request, httplib::Response& response) {
            std::string location;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                // Recorded before the wait below, so that wait_for() and received() see a request
                // that is still being held.
                received_.push_back({request.method, request.target, request.body, request.headers});
                changed_.notify_all();
                // `stopping_` ends the wait too; without it a server destroyed while held would
                // never get its handlers back. The lock is released during the wait, so other
                // requests are recorded meanwhile.
                changed_.wait(lock, [this] { return !held_ || stopping_; });
                // Read after the wait, so a reply() made during a hold decides the answer to the
                // requests already held.
                response.status = status_;
                response.set_content(body_, "application/json");
                location = location_;
            }
            if (!location.empty())
                response.set_header("Location", location);
            changed_.notify_all();
        };
        server_->Get(".*", handle).Post(".*", handle).Put(".*", handle).Patch(".*", handle).Delete(".*", handle);
        // Binds to a free port before the thread starts, so url() is right as soon as the
        // constructor returns.
        port_ = server_->bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] {
            server_->listen_after_bind();
            // Set also when listening fails at once, so that the loop below ends instead of
            // waiting for a server that will not run.
            stopped_ = true;
        });
        // stop() does nothing to a server whose loop has not started yet.
        while (!server_->is_running() && !stopped_)
            std::this_thread::sleep_for(1ms);
    }
    ~LoopbackServer()
    {
        {
            // The order matters: the flag and the notification free held handlers, stop() ends the
            // listening loop, and join() waits for the thread, which uses members, before they are
            // destroyed.
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        server_->stop();
        thread_.join();
    }
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    QByteArray url(const char* scheme = "http") const
    {
        return QByteArray(scheme) + "://127.0.0.1:" + QByteArray::number(port_);
    }
    // Applies to requests answered from now on, until the next call. An empty `location` sends no
    // Location header.
    void reply(int status, std::string body, std::string location = {})
    {
        std::lock_guard<std::mutex> lock(mutex_);
        status_ = status;
        body_ = std::move(body);
        location_ = std::move(location);
    }
    // While held, requests are recorded but not answered until release().
    void hold()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        held_ = true;
    }
    void release()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            held_ = false;
        }
        changed_.notify_all();
    }
    // Returns a copy, so the test can look through it while more requests arrive.
    std::vector<Received> received() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return received_;
    }
    // Whether `count` requests have arrived within `timeout`.
    bool wait_for(std::size_t count, std::chrono::milliseconds timeout = 10s)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // Counts requests since the server was made, not since this call, so a second wait needs a
        // higher number.
        return changed_.wait_for(lock, timeout, [&] { return received_.size() >= count; });
    }

private:
    std::unique_ptr<httplib::Server> server_;
    int port_ = 0;
    std::thread thread_;
    // Atomic because the constructor reads it without taking `mutex_`.
    std::atomic<bool> stopped_{false};
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Received> received_;
    int status_ = 200;
    std::string body_ = "[]";
    std::string location_;
    bool held_ = false;
    bool stopping_ = false;
};

// A TCP port that accepts connections (the kernel does) and never answers.
class SilentListener {
public:
    SilentListener()
    {
        // The socket listens but accept() is never called: clients connect through the backlog and
        // then wait for an answer that does not come.
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // The zeroed address asks for port 0, which lets the kernel choose a free one;
        // getsockname() then writes the chosen port into `address`.
        if (bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(fd_, 8) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("cannot listen on loopback");
        port_ = ntohs(address.sin_port);
    }
    ~SilentListener() { close(fd_); }
    QByteArray url() const { return "http://127.0.0.1:" + QByteArray::number(port_); }

private:
    int fd_ = -1;
    int port_ = 0;
};

// A loopback port nobody listens on.
inline QByteArray refused_url()
{
    // Binding to port 0 finds a free port without listening on it, and close() gives it back, so a
    // connection to the address is refused at once instead of timing out.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(fd, reinterpret_cast<sockaddr*>(&address), length);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return "http://127.0.0.1:" + QByteArray::number(ntohs(address.sin_port));
}

} // namespace testing_support

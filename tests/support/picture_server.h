// An HTTP server on 127.0.0.1 serving pictures and the ways fetching them goes wrong, counting
// every request it gets.
#pragma once

#include <httplib.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace testing_support {

// A small PNG of one colour.
inline QByteArray png_bytes(int width = 8, int height = 6, QColor colour = QColor(200, 40, 40))
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QBuffer buffer;
    // QImage::save() needs a device already open for writing; the bytes collect in the buffer's
    // own array.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return buffer.data();
}

inline const char* badge_svg()
{
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"90\" height=\"20\">"
           "<rect width=\"90\" height=\"20\" fill=\"#4c1\"/></svg>";
}

// Paths: /pic.png, /badge (an SVG without the suffix), /page (HTML), /missing (404), /hop (one
// redirect to /pic.png), /loop/N (redirects on and on), /elsewhere (to ftp:), /big (5000 bytes),
// /slow (no body until the server stops).
class PictureServer {
public:
    // Routes are set up before the server thread starts, so no request can arrive ahead of its
    // handler.
    PictureServer()
    {
        // Runs before a route is chosen, so paths without a route count too. Unhandled passes the
        // request on to its route. A client that follows /hop adds one to /hop and one to
        // /pic.png.
        server_.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response&) {
            std::lock_guard<std::mutex> lock(mutex_);
            ++requests_[request.path];
            return httplib::Server::HandlerResponse::Unhandled;
        });
        const std::string png = png_bytes().toStdString();
        server_.Get("/pic.png", [png](const httplib::Request&, httplib::Response& r) { r.set_content(png, "image/png"); });
        server_.Get("/badge", [](const httplib::Request&, httplib::Response& r) { r.set_content(badge_svg(), "image/svg+xml"); });
        server_.Get("/page", [](const httplib::Request&, httplib::Response& r) {
            r.set_content("<html><body>not a picture</body></html>", "text/html");
        });
        server_.Get("/missing", [](const httplib::Request&, httplib::Response& r) {
            r.status = 404;
            r.set_content("gone", "text/plain");
        });
        server_.Get("/hop", [](const httplib::Request&, httplib::Response& r) { r.set_redirect("/pic.png"); });
        server_.Get(R"(/loop/(\d+))", [](const httplib::Request& q, httplib::Response& r) {
            // The number grows with each step, /loop/3 leading to /loop/4, so no address repeats
            // and a client has to limit the redirects themselves.
            r.set_redirect("/loop/" + std::to_string(std::stoi(q.matches[1]) + 1));
        });
        server_.Get("/elsewhere", [](const httplib::Request&, httplib::Response& r) {
            r.set_redirect("ftp://127.0.0.1/pic.png");
        });
        server_.Get("/big", [](const httplib::Request&, httplib::Response& r) {
            // Labelled as PNG although the body is not one, so a client gets past the type to the
            // size.
            r.set_content(std::string(5000, 'x'), "image/png");
        });
        server_.Get("/slow", [this](const httplib::Request&, httplib::Response& r) {
            std::unique_lock<std::mutex> lock(mutex_);
            // Waiting releases the mutex, so other requests are still counted meanwhile. The
            // predicate ignores stray wake-ups, and 30 seconds is the limit if the server is not
            // stopped.
            stopped_.wait_for(lock, std::chrono::seconds(30), [this] { return stopping_; });
            r.set_content("late", "image/png");
        });
        // Binding comes before the thread starts, so the port is known to url() once the
        // constructor returns.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // Listening begins on the other thread; waiting here lets a test fetch at once and keeps
        // the destructor from calling stop() before the server runs.
        while (!server_.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~PictureServer()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Set under the mutex so that a /slow handler cannot miss the change between testing
            // it and going to sleep.
            stopping_ = true;
        }
        // Wakes /slow before the join, which would otherwise wait for that handler to time out.
        stopped_.notify_all();
        server_.stop();
        thread_.join();
    }
    // The handlers and the thread hold `this`, so the object must stay where it was built.
    PictureServer(const PictureServer&) = delete;
    PictureServer& operator=(const PictureServer&) = delete;

    QString url(const char* path) const
    {
        // The path goes in last, so percent escapes in it are not taken for placeholders. It must
        // begin with a slash.
        return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(QString::fromLatin1(path));
    }
    int requests(const std::string& path) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = requests_.find(path);
        // Uses find() because a path never requested must give 0 without being added to the map.
        return it == requests_.end() ? 0 : it->second;
    }
    int all_requests() const
    {
        // One lock over the whole sum, since handlers may be counting on server threads.
        std::lock_guard<std::mutex> lock(mutex_);
        int all = 0;
        for (const auto& [path, count] : requests_)
            all += count;
        return all;
    }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    // Guards requests_ and stopping_; mutable so that the const counters can lock it.
    mutable std::mutex mutex_;
    std::condition_variable stopped_;
    bool stopping_ = false;
    std::map<std::string, int> requests_;
};

} // namespace testing_support

/*
 * Downloads a list of addresses in parallel and gives one result per address, in the order of the
 * list. fetch_pictures() runs a FetchRun on a new thread and blocks until it has ended, so the
 * results need no lock. Within the run, start() takes an address up, ask() sends a request, take()
 * gathers the body, and finish() either asks again through follow() or frees the place for the
 * next address. A non-empty problem marks a result as failed, and the later steps check it.
 */
#include "core/web/picture_fetch.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <memory>

namespace web {

namespace {

bool is_web_scheme(const QString& scheme)
{
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// One run of fetches, driven by the event loop of the thread it lives on. Redirects are followed
// here rather than by Qt, so that each hop's scheme is checked and the hops are counted.
class FetchRun {
public:
    // The slots are all made here and the vector does not grow later, so references into it stay
    // valid while requests run.
    FetchRun(const QStringList& urls, const FetchLimits& limits, std::vector<Fetched>& results)
        : urls_(urls), limits_(limits), results_(results), slots_(static_cast<std::size_t>(urls.size()))
    {
    }

    void exec()
    {
        QTimer deadline;
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, &loop_, [this] { time_up(); });
        deadline.start(limits_.document_ms);
        start_more();
        // With nothing running, for instance when no address is a web one, no finish() would come
        // to quit the loop, and it would turn until the deadline.
        if (running_ > 0)
            loop_.exec();
    }

private:
    // One address on its way: where it is asked now, after how many redirects, and its clock.
    struct Slot {
        QUrl url;
        int redirects = 0;
        QNetworkReply* reply = nullptr;
        std::unique_ptr<QTimer> timer;
    };

    void start_more()
    {
        // A limit of 0 or less still lets one request run. An address that start() turns down
        // leaves running_ as it was, so the loop goes straight on to the next.
        while (running_ < std::max(1, limits_.at_once) && next_ < urls_.size())
            start(next_++);
    }

    void start(qsizetype i)
    {
        Slot& slot = slots_[static_cast<std::size_t>(i)];
        slot.url = QUrl(urls_[i]);
        if (!slot.url.isValid() || !is_web_scheme(slot.url.scheme().toLower())) {
            results_[i].problem = QStringLiteral("not an http or https address");
            return;
        }
        ++running_;
        slot.timer = std::make_unique<QTimer>();
        slot.timer->setSingleShot(true);
        QObject::connect(slot.timer.get(), &QTimer::timeout, &loop_, [this, i] {
            stop(i, QStringLiteral("not fetched within %1").arg(seconds_text(limits_.picture_ms)));
        });
        // The clock covers the whole chain of redirects, since ask() does not restart it: with 10
        // s, two hops of 4 s leave 2 s for the third.
        slot.timer->start(limits_.picture_ms);
        ask(i);
    }

    // Sends the request for where `i` is now.
    void ask(qsizetype i)
    {
        Slot& slot = slots_[static_cast<std::size_t>(i)];
        QNetworkRequest request(slot.url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("VelmorMDConverter"));
        QNetworkReply* reply = manager_.get(request);
        slot.reply = reply;
        QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [this, i, reply] {
            // A declared length over the limit ends the fetch before the body is gathered. take()
            // still counts the bytes, because the header may be absent or wrong.
            const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
            if (length.isValid() && length.toLongLong() > limits_.picture_bytes && !is_redirect(reply))
                stop(i, too_large());
        });
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [this, i, reply] { take(i, reply); });
        QObject::connect(reply, &QNetworkReply::finished, reply, [this, i, reply] { finish(i, reply); });
    }

    static bool is_redirect(QNetworkReply* reply)
    {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        return status >= 300 && status < 400;
    }

    QString too_large() const { return QStringLiteral("larger than %1").arg(bytes_text(limits_.picture_bytes)); }

    void take(qsizetype i, QNetworkReply* reply)
    {
        Fetched& result = results_[i];
        if (!result.problem.isEmpty())
            return;
        // Counts what waits in the reply before reading it: with a limit of 1000 bytes and 900
        // held, 100 more still fit and 101 stop the fetch.
        if (result.bytes.size() + reply->bytesAvailable() > limits_.picture_bytes) {
            stop(i, too_large());
            return;
        }
        result.bytes += reply->readAll();
    }

    // Ends the fetch of `i` for `why`; its reply then finishes.
    void stop(qsizetype i, const QString& why)
    {
        // The first reason stays. It is set before abort(), which makes the reply finish: finish()
        // must find it there, or it would report the abort's own error.
        if (results_[i].problem.isEmpty())
            results_[i].problem = why;
        QNetworkReply* reply = slots_[static_cast<std::size_t>(i)].reply;
        if (reply && reply->isRunning())
            reply->abort();
    }

    void finish(qsizetype i, QNetworkReply* reply)
    {
        Slot& slot = slots_[static_cast<std::size_t>(i)];
        Fetched& result = results_[i];
        // Cleared first, so that a stop() from take() below records its reason without touching a
        // reply that has ended.
        slot.reply = nullptr;
        reply->deleteLater();
        if (result.problem.isEmpty())
            take(i, reply);
        if (result.problem.isEmpty() && reply->error() == QNetworkReply::NoError && is_redirect(reply)) {
            if (follow(i, reply))
                return;
        }
        if (result.problem.isEmpty() && reply->error() != QNetworkReply::NoError)
            result.problem = error_text(reply);
        if (result.problem.isEmpty())
            result.content_type = reply->header(QNetworkRequest::ContentTypeHeader).toString();
        else
            result.bytes.clear();
        // Stopped, not deleted: this may run inside the timer's own timeout.
        slot.timer->stop();
        // The place is freed before start_more() looks for one. The loop ends only when that
        // starts nothing and no request is left.
        --running_;
        start_more();
        if (running_ == 0)
            loop_.quit();
    }

    // Asks where the redirect in `reply` leads, when it may be followed; else says why not.
    bool follow(qsizetype i, QNetworkReply* reply)
    {
        Slot& slot = slots_[static_cast<std::size_t>(i)];
        const QUrl to = slot.url.resolved(reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl());
        // With a limit of 5, the fifth redirect is still followed and the sixth gives the problem.
        if (++slot.redirects > limits_.redirects) {
            results_[i].problem = QStringLiteral("more than %1 redirects").arg(limits_.redirects);
            return false;
        }
        if (!redirect_allowed(slot.url, to)) {
            results_[i].problem = QStringLiteral("redirected to %1, which is not followed").arg(to.toString());
            return false;
        }
        // The body that came with the redirect is not part of the picture.
        results_[i].bytes.clear();
        slot.url = to;
        ask(i);
        return true;
    }

    static QString error_text(QNetworkReply* reply)
    {
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid() && status.toInt() >= 400) {
            const QString reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
            return QStringLiteral("HTTP %1%2").arg(status.toInt()).arg(reason.isEmpty() ? QString() : QLatin1Char(' ') + reason);
        }
        return reply->errorString();
    }

    // The document's time is up: what runs is stopped, what waits is not started.
    void time_up()
    {
        const QString why = QStringLiteral("the document's pictures took longer than %1").arg(seconds_text(limits_.document_ms));
        for (qsizetype i = next_; i < urls_.size(); ++i)
            results_[i].problem = why;
        // Moved to the end before anything is stopped: an abort leads to finish() and its
        // start_more(), which would otherwise start waiting addresses after the time is up.
        next_ = urls_.size();
        for (qsizetype i = 0; i < urls_.size(); ++i) {
            if (slots_[static_cast<std::size_t>(i)].reply)
                stop(i, why);
        }
        loop_.quit();
    }

    const QStringList& urls_;
    const FetchLimits& limits_;
    std::vector<Fetched>& results_;
    QNetworkAccessManager manager_;
    QEventLoop loop_;
    std::vector<Slot> slots_;
    qsizetype next_ = 0;
    int running_ = 0;
};

} // namespace

bool redirect_allowed(const QUrl& from, const QUrl& to)
{
    const QString to_scheme = to.scheme().toLower();
    if (!is_web_scheme(to_scheme))
        return false;
    return !(from.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 &&
             to_scheme == QLatin1String("http"));
}

std::vector<Fetched> fetch_pictures(const QStringList& urls, const FetchLimits& limits)
{
    std::vector<Fetched> results(static_cast<std::size_t>(urls.size()));
    if (urls.isEmpty())
        return results;
    // The run is built inside the lambda, so its network manager, timers and loop belong to the
    // new thread, which handles their events. Capturing by reference holds because wait() returns
    // only after the lambda has ended.
    std::unique_ptr<QThread> thread(QThread::create([&] { FetchRun(urls, limits, results).exec(); }));
    thread->start();
    thread->wait();
    return results;
}

} // namespace web

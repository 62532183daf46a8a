/*
 * Turns a document's web and data: pictures into local files and notes a problem on those it
 * cannot have. resolve() picks the addresses, claim() marks those new to entries_ as this thread's
 * work, and settle() obtains them and publishes the outcome. resolve() then waits for addresses
 * that other threads claimed before it changes the images. mutex_ guards entries_, folder_ and
 * kept_, and is not held while fetching or writing. Entries are not removed, so a failed address
 * is not tried again.
 */
#include "core/web/remote_pictures.h"

#include "core/image/picture_codec.h"
#include "core/io/file_writer.h"
#include "core/markdown/local_image.h"
#include "core/web/data_uri.h"
#include "core/web/picture_fetch.h"

#include <QDir>
#include <QTemporaryDir>

#include <exception>

namespace web {

namespace {

bool wanted(const markdown::Image& image)
{
    return image.kind == markdown::ImageKind::Remote || image.kind == markdown::ImageKind::Data;
}

} // namespace

RemotePictures::RemotePictures(bool fetch, FetchLimits limits) : fetch_(fetch), limits_(limits) {}

// Defined here because the header only declares QTemporaryDir. Destroying it removes the folder,
// so the documents must be written before this object goes.
RemotePictures::~RemotePictures() = default;

void RemotePictures::resolve(markdown::Document& document)
{
    // The addresses this document may have: data: ones always, the first of the web's up to the limit.
    QStringList sources;
    QHash<QString, QString> refused;
    int from_web = 0;
    for (const markdown::Image& image : document.images) {
        if (!wanted(image) || sources.contains(image.source) || refused.contains(image.source))
            continue;
        if (image.kind == markdown::ImageKind::Remote) {
            if (!fetch_) {
                refused.insert(image.source, QStringLiteral("fetching pictures from the web is off"));
                continue;
            }
            // Only different addresses count: with a limit of 100, the hundred and first is
            // refused, while repeats of the first hundred are skipped above.
            if (from_web == limits_.document_pictures) {
                refused.insert(image.source, QStringLiteral("more than %1 pictures from the web in one document")
                                                 .arg(limits_.document_pictures));
                continue;
            }
            ++from_web;
        }
        sources << image.source;
    }

    // The thread settles its own claims before it waits for others'. Waiting first could lock two
    // threads up, each holding an address the other needs.
    settle(claim(sources));

    std::unique_lock<std::mutex> lock(mutex_);
    settled_.wait(lock, [&] {
        for (const QString& source : sources) {
            if (!entries_.value(source).settled)
                return false;
        }
        return true;
    });
    for (markdown::Image& image : document.images) {
        if (!wanted(image))
            continue;
        const auto no = refused.constFind(image.source);
        if (no != refused.cend()) {
            image.problem = *no;
            continue;
        }
        const Entry& entry = entries_[image.source];
        if (entry.path.isEmpty()) {
            image.problem = entry.problem;
        } else {
            image.kind = markdown::ImageKind::Local;
            image.path = entry.path;
        }
    }
}

QStringList RemotePictures::claim(const QStringList& sources)
{
    QStringList claimed;
    std::lock_guard<std::mutex> lock(mutex_);
    for (const QString& source : sources) {
        if (entries_.contains(source))
            continue;
        // The unsettled entry is the claim: another thread that meets it leaves the address alone
        // and waits in resolve().
        entries_.insert(source, Entry());
        claimed << source;
    }
    return claimed;
}

void RemotePictures::settle(const QStringList& claimed)
{
    QStringList urls;
    for (const QString& source : claimed) {
        if (!is_data_uri(source))
            urls << source;
    }
    // Results come back in the order of urls, which is the order of claimed without the data:
    // addresses, so next_url below moves only past web ones.
    const std::vector<Fetched> fetched = fetch_pictures(urls, limits_);

    QHash<QString, Entry> settled;
    qsizetype next_url = 0;
    for (const QString& source : claimed) {
        Entry entry;
        entry.settled = true;
        QByteArray bytes;
        QString content_type;
        if (is_data_uri(source)) {
            const DataUri data = decode_data_uri(source, limits_.picture_bytes);
            bytes = data.bytes;
            entry.problem = data.problem;
            // Takes the media type: in data:image/png;base64, the semicolon is at 14, so nine
            // characters from 5 give image/png. The cut at the comma covers an address whose first
            // semicolon lies in its data.
            content_type = source.mid(5, source.indexOf(QLatin1Char(';')) - 5).section(QLatin1Char(','), 0, 0);
        } else {
            const Fetched& one = fetched[static_cast<std::size_t>(next_url++)];
            bytes = one.bytes;
            entry.problem = one.problem;
            content_type = one.content_type;
        }
        if (entry.problem.isEmpty())
            entry.path = keep(bytes, content_type, &entry.problem);
        settled.insert(source, entry);
    }

    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto it = settled.cbegin(); it != settled.cend(); ++it)
            entries_[it.key()] = it.value();
    }
    settled_.notify_all();
}

QString RemotePictures::keep(const QByteArray& bytes, const QString& content_type, QString* problem)
{
    try {
        // The format is read from the bytes; the declared content type serves only for the
        // message.
        const QByteArray format = image::pictures().format(bytes);
        if (format.isEmpty()) {
            *problem = content_type.isEmpty() ? QStringLiteral("not a picture")
                                              : QStringLiteral("not a picture (%1)").arg(content_type);
            return {};
        }
        QString path;
        {
            // The lock covers the shared folder and the counter. The number makes the name unique,
            // so the write below can run unlocked beside other threads' writes. settle() must not
            // hold mutex_ when it calls here, as the mutex is not recursive.
            std::lock_guard<std::mutex> lock(mutex_);
            if (!folder_)
                folder_ = std::make_unique<QTemporaryDir>(QDir::temp().filePath(QStringLiteral("velmor-pictures-XXXXXX")));
            if (!folder_->isValid()) {
                *problem = QStringLiteral("no temporary folder to keep it in: %1").arg(folder_->errorString());
                return {};
            }
            path = folder_->filePath(QStringLiteral("%1.%2").arg(++kept_).arg(QString::fromLatin1(format)));
        }
        write_file_atomically(path, bytes);
        // The checks every local picture passes.
        *problem = markdown::local_image_problem(path);
        return problem->isEmpty() ? path : QString();
    } catch (const std::exception& e) {
        *problem = QString::fromUtf8(e.what());
        return {};
    }
}

} // namespace web

// The pictures of a conversion that are not files beside the Markdown: addresses on the web,
// fetched before a document is written, and data: addresses, decoded. Each address is fetched
// once for all the documents of a conversion (a DOCX and a PDF of one file, the files of a book,
// the documents of a batch on several threads); what it gave is kept as a file in a private
// folder, so the writers place it as they place any local picture.
#pragma once

#include "core/markdown/document.h"
#include "core/web/fetch_limits.h"

#include <QHash>
#include <QString>

#include <condition_variable>
#include <memory>
#include <mutex>

class QTemporaryDir;

namespace web {

class RemotePictures {
public:
    // With `fetch` false no request is ever made: the web's pictures keep their descriptions.
    explicit RemotePictures(bool fetch, FetchLimits limits = {});
    ~RemotePictures();
    RemotePictures(const RemotePictures&) = delete;
    RemotePictures& operator=(const RemotePictures&) = delete;

    // Makes every Remote and Data picture of `document` that can be had a Local one, its path in
    // this object's folder; any other keeps its kind and gets its `problem`. Safe to call from
    // several threads at once; a thread waits for an address another one is fetching.
    void resolve(markdown::Document& document);

private:
    struct Entry {
        bool settled = false;
        QString path;     // the picture's file once settled, else empty
        QString problem;  // why there is no file
    };

    // Claims the addresses nobody has claimed yet; returns them in order.
    QStringList claim(const QStringList& sources);
    // Fetches or decodes what `claimed` names and settles their entries.
    void settle(const QStringList& claimed);
    // The picture in `bytes` kept as a file: its path, or empty with `problem` saying why not.
    QString keep(const QByteArray& bytes, const QString& content_type, QString* problem);

    const bool fetch_;
    const FetchLimits limits_;
    std::mutex mutex_;
    std::condition_variable settled_;
    QHash<QString, Entry> entries_;
    std::unique_ptr<QTemporaryDir> folder_;
    int kept_ = 0;
};

} // namespace web

// Makes the preview's PDF of one Markdown file on a worker thread, into a private temporary
// folder that disappears with the builder: nothing is written beside the file or in the output
// folder.
#pragma once

#include "core/convert/conversion_options.h"

#include <QObject>
#include <QString>
#include <QTemporaryDir>

#include <optional>

class QThread;

class PreviewBuilder : public QObject {
    Q_OBJECT
public:
    explicit PreviewBuilder(QString markdown_file, QObject* parent = nullptr);
    // Waits for a running build; the temporary folder goes with it.
    ~PreviewBuilder() override;

    // Converts the file with `options`. A request while a build runs is kept (the latest one
    // wins) and made once that build has ended, so every save is shown and none is lost.
    void build(const ConversionOptions& options);
    bool busy() const { return thread_ != nullptr; }

    // Removes a PDF of this builder once nothing shows it any more.
    void discard(const QString& pdf_path);

    // The private folder; empty when none could be made.
    QString folder() const;

Q_SIGNALS:
    // A new PDF, each under a name of its own, so the one on screen is never rewritten.
    void built(const QString& pdf_path);
    void failed(const QString& reason);

private:
    void start(const ConversionOptions& options);
    void finish(bool success, const QString& result);

    const QString markdown_file_;
    QTemporaryDir dir_;
    int generation_ = 0;
    QThread* thread_ = nullptr;
    std::optional<ConversionOptions> pending_;
};

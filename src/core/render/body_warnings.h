// The warnings a body writer gives: each named after the file it comes from ("guide.md: Image not
// found: x.png"), and a picture's only once for each file.
#pragma once

#include <QSet>
#include <QString>

#include <functional>
#include <utility>

class BodyWarnings {
public:
    using Warn = std::function<void(const QString&)>;

    explicit BodyWarnings(Warn warn) : warn_(std::move(warn)) {}

    // Warnings from here on name `file` (the file's name; empty: none).
    void name_file(const QString& file) { file_ = file; }
    const QString& file() const { return file_; }

    // `text`, unless one about `source` was given for this file already.
    void once(const QString& source, const QString& text)
    {
        const QString key = file_ + QLatin1Char('\n') + source;
        if (given_.contains(key))
            return;
        given_.insert(key);
        say(text);
    }

    void say(const QString& text) const
    {
        if (warn_)
            warn_(file_.isEmpty() ? text : file_ + QStringLiteral(": ") + text);
    }

private:
    Warn warn_;
    QString file_;
    QSet<QString> given_;
};

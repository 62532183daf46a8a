// Shared by the benchmarks: the concatenation of Node's Markdown API docs as a large real input.
#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace bench_support {

inline const char* const NODE_DOCS = "/usr/share/doc/nodejs/api";

// The concatenation of every Markdown file of Node's docs, written once; empty when absent.
inline const QString& node_docs_file()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QDir docs(QString::fromLatin1(NODE_DOCS));
        const QStringList names = docs.entryList({QStringLiteral("*.md")}, QDir::Files, QDir::Name);
        if (names.isEmpty() || !dir.isValid())
            return QString();
        QByteArray all;
        for (const QString& name : names) {
            QFile f(docs.filePath(name));
            if (f.open(QIODevice::ReadOnly))
                all += f.readAll();
        }
        const QString target = dir.filePath(QStringLiteral("node-all.md"));
        QFile out(target);
        if (!out.open(QIODevice::WriteOnly) || out.write(all) != all.size())
            return QString();
        return target;
    }();
    return path;
}

inline bool have_input(benchmark::State& state)
{
    if (node_docs_file().isEmpty()) {
        state.SkipWithError("Node.js API docs not installed (/usr/share/doc/nodejs/api)");
        return false;
    }
    return true;
}

inline void set_bytes(benchmark::State& state)
{
    state.SetBytesProcessed(state.iterations() * QFileInfo(node_docs_file()).size());
}

} // namespace bench_support

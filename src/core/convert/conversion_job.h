// What one conversion request does, step by step, without any thread: the window's worker thread,
// the command-line converter and the tests all drive it.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

class MarkdownConverter;

struct ConversionRequest {
    QStringList files;
    QString output_dir;
    QString output_format;  // "docx", "pdf" or "both"
    bool merge = false;
    bool include_toc = true;
    int toc_depth = 3;
    bool include_cover = true;
    std::optional<QString> merge_filename;
    // Single-file path only: the document to write instead of "{stem}.docx" or "{stem}.pdf" in
    // output_dir. With "both" it names the DOCX, and the PDF goes beside it with ".pdf" for its extension.
    QString output_file;
    // Threads that make the documents of a batch at once: 0 for one per core, 1 for one document
    // after another.
    int jobs = 0;
};

// One document a job set out to make.
struct DocumentResult {
    QString input;  // the Markdown file; empty for a merged document
    QString output;
    bool written = false;
    QString error;  // why it was not written, as the converter reported it
};

struct ConversionOutcome {
    bool success = false;
    // The output file (single file), the output folder (batch) or the error's message; a failed
    // single file gives the converter's reason.
    QString result;
    // Every document in the order they were made. Filled for reports; not part of the signal.
    QList<DocumentResult> documents;
};

class ConversionJob {
public:
    struct Callbacks {
        std::function<void(int)> progress;
        std::function<void(const QString&)> status;
        // Each console line of the engine from the job's start on (the converter keeps it):
        // warnings ("Image not found: ..."), and the line of a document that failed. Without it
        // they go where the converter sends them. Called from the job's thread and the workers
        // of a batch, one line at a time.
        std::function<void(const QString&)> warning;
    };

    ConversionJob(MarkdownConverter& converter, ConversionRequest request, Callbacks callbacks);

    // Runs the request to its end; never throws. An error that escapes a conversion step ends the
    // job with success false and the error's message.
    ConversionOutcome run();

    // Whether `name` can name the merged document: no path separator, not "." or "..".
    static bool is_acceptable_merge_name(const QString& name);

    // The documents `request` would write.
    static QStringList planned_outputs(const ConversionRequest& request);

    // A message naming the first input that is the same file as one of the planned outputs
    // (links resolved), which the conversion would overwrite; empty when there is none. run()
    // refuses such a request before converting anything.
    static QString input_overwritten_by_output(const ConversionRequest& request);

private:
    // The single-file path's DOCX and PDF paths.
    static std::pair<QString, QString> single_file_outputs(const ConversionRequest& request);
    // The merged documents' name without extension: the merge name, or "merged" when none is
    // given. Throws when the name is not a plain file name.
    static QString merged_name(const ConversionRequest& request);

    ConversionOutcome run_single_file();
    ConversionOutcome run_batch();
    void emit_progress(int value) const;
    void emit_status(const QString& text) const;
    DocumentResult document(const QString& input, const QString& output, bool written) const;

    MarkdownConverter& converter_;
    ConversionRequest request_;
    Callbacks callbacks_;
};

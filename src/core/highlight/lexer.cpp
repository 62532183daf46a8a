#include "core/highlight/lexer.h"

#include "core/utils/helpers.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QStringList>

#ifdef _WIN32
#include <windows.h>
#endif

#include <srchilite/formatter.h>
#include <srchilite/formattermanager.h>
#include <srchilite/langdefmanager.h>
#include <srchilite/langmap.h>
#include <srchilite/regexrulefactory.h>
#include <srchilite/settings.h>
#include <srchilite/sourcehighlighter.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>

namespace highlight {

namespace {

// Lines longer than this are not lexed but kept plain: the time the rules take grows with the
// square of a line's length (a 500-character token takes 10 ms, one of 2000 a second before the
// regular expression library gives up).
constexpr qsizetype MAX_LEXED_LINE = 300;

// Processor time this thread has used, in seconds: what bounds the rules' work, whatever else
// the machine is doing.
double thread_seconds()
{
#ifdef _WIN32
    FILETIME created, exited, kernel, user;
    if (!GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user))
        return 0;
    const auto ticks = [](const FILETIME& t) { return (quint64(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
    return (ticks(kernel) + ticks(user)) / 1e7;
#else
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec + now.tv_nsec / 1e9;
#endif
}

// Shares of processor time: a line's, a block's (a base and so much a character).
constexpr double LINE_BASE_SECONDS = 0.010;
constexpr double LINE_SECONDS_PER_CHARACTER = 40e-6;
constexpr double BLOCK_BASE_SECONDS = 0.030;
constexpr double BLOCK_SECONDS_PER_CHARACTER = 8e-6;

double steady_seconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The thread's processor time as the deadlines need it. Reading it is a system call, asked after
// every token it cost more than the rules' matching; the monotonic clock is cheap, and processor
// time grows no faster than it, so a deadline further away than the time gone since the last
// reading cannot have come yet. Every so many asks read it anyway, should that clock stand still
// (a test's frozen clock).
class ThreadClock {
public:
    double read()
    {
        steady_ = steady_seconds();  // first: the bound below then holds
        cpu_ = thread_seconds();
        return cpu_;
    }

    bool past(double at)
    {
        if (++asked_ % 64 != 0 && cpu_ + (steady_seconds() - steady_) <= at)
            return false;
        return read() > at;
    }

private:
    double cpu_ = 0;
    double steady_ = 0;
    unsigned asked_ = 0;
};

// Thrown from a formatter, inside the rules' matching, when the line's share is spent.
struct OutOfTime {};

// When the line being lexed must be given up: the formatters ask after each piece they get.
struct Deadline {
    ThreadClock* clock = nullptr;
    double at = 0;
    void check() const
    {
        if (clock->past(at))
            throw OutOfTime{};
    }
};

// Source-highlight's element names by the kind we colour them as; names not listed are Plain.
const QHash<QString, TokenKind>& element_kinds()
{
    static const QHash<QString, TokenKind> kinds = {
        {"keyword", TokenKind::Keyword},      {"atom", TokenKind::Keyword},
        {"given", TokenKind::Keyword},        {"when", TokenKind::Keyword},
        {"then", TokenKind::Keyword},         {"and_but", TokenKind::Keyword},
        {"type", TokenKind::Type},            {"usertype", TokenKind::Type},
        {"classname", TokenKind::Type},       {"section", TokenKind::Type},
        {"selector", TokenKind::Type},        {"cuketag", TokenKind::Type},
        {"string", TokenKind::String},        {"valquote", TokenKind::String},
        {"value", TokenKind::String},         {"number", TokenKind::Number},
        {"comment", TokenKind::Comment},      {"todo", TokenKind::Comment},
        {"preproc", TokenKind::Preprocessor}, {"endpreproc", TokenKind::Preprocessor},
        {"function", TokenKind::Function},    {"predef_func", TokenKind::Function},
        {"special_fun", TokenKind::Function}, {"symbol", TokenKind::Symbol},
        {"cbracket", TokenKind::Symbol},      {"colon", TokenKind::Symbol},
        {"paren", TokenKind::Symbol},         {"specialchar", TokenKind::Special},
        {"regexp", TokenKind::Special},       {"regex", TokenKind::Special},
        {"variable", TokenKind::Variable},    {"predef_var", TokenKind::Variable},
        {"key", TokenKind::Variable},         {"keyquote", TokenKind::Variable},
        {"property", TokenKind::Variable},    {"label", TokenKind::Variable},
        {"attribute", TokenKind::Variable},
    };
    return kinds;
}

// Names that Markdown authors write and Source-highlight's map lacks, by the name it has.
const QHash<QString, QString>& aliases()
{
    static const QHash<QString, QString> names = {
        {"c++", "cpp"},         {"rust", "rs"},           {"golang", "go"},     {"python3", "python"},
        {"py3", "python"},      {"typescript", "javascript"}, {"ts", "javascript"}, {"jsx", "javascript"},
        {"tsx", "javascript"},  {"node", "javascript"},   {"mjs", "javascript"}, {"cjs", "javascript"},
        {"console", "sh"},      {"shell-session", "sh"},
        {"toml", "ini"},        {"yml", "yaml"},          {"text", "txt"},      {"plaintext", "txt"},
        {"plain", "txt"},
    };
    return names;
}

// Language definitions of our own (resources/highlight), for languages Source-highlight lacks.
const QHash<QString, QString>& own_languages()
{
    static const QHash<QString, QString> files = {{"yaml", "yaml.lang"}};
    return files;
}

// Text runs of one line as the formatters hand them over: UTF-8 bytes, cut wherever the rules'
// byte-wise matches ended.
struct LineSink {
    std::vector<std::pair<TokenKind, std::string>> pieces;
};

class KindFormatter : public srchilite::Formatter {
public:
    KindFormatter(TokenKind kind, LineSink& sink, const Deadline& deadline)
        : kind_(kind), sink_(sink), deadline_(deadline)
    {
    }
    void format(const std::string& s, const srchilite::FormatterParams*) override
    {
        deadline_.check();
        if (!s.empty())
            sink_.pieces.emplace_back(kind_, s);
    }

private:
    TokenKind kind_;
    LineSink& sink_;
    const Deadline& deadline_;
};

// Length of the longest prefix of `bytes` that ends on a whole UTF-8 character.
std::size_t whole_characters(const std::string& bytes)
{
    std::size_t k = bytes.size();
    while (k > 0 && (static_cast<unsigned char>(bytes[k - 1]) & 0xC0) == 0x80)
        --k;
    if (k == 0)
        return bytes.size();
    const auto lead = static_cast<unsigned char>(bytes[k - 1]);
    const std::size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return bytes.size() - (k - 1) >= need ? bytes.size() : k - 1;
}

// The pieces as tokens: a character cut in two by a byte-wise match goes whole to the later
// piece, and neighbours of one kind merge.
TokenLine to_tokens(const LineSink& sink)
{
    TokenLine line;
    std::string carry;
    auto append = [&line](TokenKind kind, const std::string& bytes) {
        if (bytes.empty())
            return;
        const QString text = QString::fromStdString(bytes);
        if (!line.empty() && line.back().kind == kind)
            line.back().text += text;
        else
            line.push_back({kind, text});
    };
    for (const auto& [kind, bytes] : sink.pieces) {
        const std::string joined = carry + bytes;
        const std::size_t whole = whole_characters(joined);
        append(kind, joined.substr(0, whole));
        carry = joined.substr(whole);
    }
    if (!carry.empty())
        append(line.empty() ? TokenKind::Plain : line.back().kind, carry);
    return line;
}

// One lexer for the process. Source-highlight reads its map and language definitions with parsers
// that keep their state in globals, so finding and reading a language's rules is done behind a
// lock, once per language. The rules, once read, are only read: matching makes its own copy of
// any state it changes, so each lexing has a highlighter of its own and lexes beside the others,
// on as many threads as there are.
class Lexer {
public:
    static Lexer& instance()
    {
        static Lexer lexer;
        return lexer;
    }

    bool knows(const QString& language)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return !definition(language).second.empty();
    }

    std::optional<std::vector<TokenLine>> lex(const QString& code, const QString& language, QString* plain_note)
    {
        if (plain_note)
            plain_note->clear();
        const srchilite::HighlightStatePtr state = rules_for(language);
        if (!state)
            return std::nullopt;
        LineSink sink;
        ThreadClock clock;
        Deadline deadline{&clock};
        srchilite::FormatterManager formatters(
            srchilite::FormatterPtr(new KindFormatter(TokenKind::Plain, sink, deadline)));
        for (auto it = element_kinds().cbegin(); it != element_kinds().cend(); ++it)
            formatters.addFormatter(it.key().toStdString(),
                                    srchilite::FormatterPtr(new KindFormatter(it.value(), sink, deadline)));
        auto start = [&] {
            auto highlighter = std::make_unique<srchilite::SourceHighlighter>(state);
            highlighter->setFormatterManager(&formatters);
            highlighter->setOptimize(true);
            return highlighter;
        };

        const QStringList lines = code.split(QLatin1Char('\n'));
        const double block_end =
            clock.read() + BLOCK_BASE_SECONDS + BLOCK_SECONDS_PER_CHARACTER * static_cast<double>(code.size());
        std::unique_ptr<srchilite::SourceHighlighter> highlighter = start();
        std::vector<TokenLine> tokens;
        tokens.reserve(static_cast<std::size_t>(lines.size()));
        int slow_lines = 0;
        qsizetype plain_from = -1;
        for (const QString& line : lines) {
            sink.pieces.clear();
            const double now = clock.read();
            if (plain_from < 0 && now > block_end)
                plain_from = static_cast<qsizetype>(tokens.size());
            bool lexed = plain_from < 0 && line.size() <= MAX_LEXED_LINE;
            if (lexed) {
                deadline.at = std::min(block_end, now + LINE_BASE_SECONDS
                                                      + LINE_SECONDS_PER_CHARACTER * static_cast<double>(line.size()));
                try {
                    highlighter->highlightParagraph(line.toStdString());
                } catch (const OutOfTime&) {
                    lexed = false;
                    ++slow_lines;
                } catch (...) {
                    lexed = false;  // the regular expression library gave up on this line
                }
            }
            if (lexed) {
                tokens.push_back(to_tokens(sink));
                continue;
            }
            // The line stays plain, and the next one starts afresh, outside any comment or string.
            tokens.push_back(line.isEmpty() ? TokenLine() : TokenLine{{TokenKind::Plain, line}});
            if (plain_from < 0)
                highlighter = start();
        }
        if (plain_note && plain_from >= 0)
            *plain_note = QStringLiteral("lines %1 to %2 of %2, as highlighting them took too long")
                              .arg(plain_from + 1)
                              .arg(tokens.size());
        else if (plain_note && slow_lines > 0)
            *plain_note = QStringLiteral("%1 of its %2 lines, as highlighting them took too long")
                              .arg(slow_lines)
                              .arg(tokens.size());
        return tokens;
    }

private:
    Lexer()
    {
        QByteArray folder = qgetenv("SOURCE_HIGHLIGHT_DATADIR");
        if (folder.isEmpty())
            folder = QByteArray::fromStdString(srchilite::Settings::getDefaultDataDir());
        data_dir_ = folder.toStdString();
        try {
            map_ = std::make_unique<srchilite::LangMap>(data_dir_, "lang.map");
            map_->open();
        } catch (...) {
            map_.reset();  // no definitions installed: every language is unknown
        }
    }

    // Where the definition of `language` lies: {folder, file}; empty when there is none.
    std::pair<std::string, std::string> definition(const QString& language)
    {
        const QString name = language.trimmed();
        if (name.isEmpty())
            return {};
        const QString lower = name.toLower();
        const auto alias = aliases().constFind(lower);
        const QString key = alias == aliases().cend() ? lower : *alias;
        std::pair<std::string, std::string> found;
        if (const auto own = own_languages().constFind(key); own != own_languages().cend()) {
            const QString folder = get_resource_path(QStringLiteral("resources/highlight"));
            if (QFileInfo::exists(QDir(folder).filePath(*own)))
                found = {folder.toStdString(), own->toStdString()};
        } else if (map_) {
            // The map's keys are mostly lower case, but "C" and "H" mean C++.
            std::string file;
            if (alias == aliases().cend())
                file = map_->getMappedFileName(name.toStdString());
            if (file.empty())
                file = map_->getMappedFileName(key.toStdString());
            if (!file.empty())
                found = {data_dir_, file};
        }
        if (broken_.count(found.second))
            return {};
        return found;
    }

    // The rules of `language`, read on first use; null when it has none or they do not parse.
    srchilite::HighlightStatePtr rules_for(const QString& language)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto [folder, file] = definition(language);
        if (file.empty())
            return {};
        try {
            return definitions_.getHighlightState(folder, file);
        } catch (...) {
            broken_.insert(file);  // a definition that does not parse is not tried again
            return {};
        }
    }

    std::mutex mutex_;
    std::string data_dir_;
    std::unique_ptr<srchilite::LangMap> map_;
    srchilite::RegexRuleFactory rules_;
    srchilite::LangDefManager definitions_{&rules_};
    std::set<std::string> broken_;  // definitions that failed once
};

} // namespace

bool is_known_language(const QString& language)
{
    return Lexer::instance().knows(language);
}

std::optional<std::vector<TokenLine>> lex_code(const QString& code, const QString& language, QString* plain_note)
{
    return Lexer::instance().lex(code, language, plain_note);
}

} // namespace highlight

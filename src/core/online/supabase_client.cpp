/*
 * Exchanges JSON with a REST backend over libcurl, with QVariant values on the caller's side. A
 * request goes through send_request, which blocks until the transfer ends, and request_json, which
 * parses the body; update checks then pass the parsed answer to update_from_answer. The sending
 * functions first set up libcurl and copy the address and key into a Backend on the calling
 * thread, so that detached jobs own all they are given. Failures come back as an absent value, or
 * are dropped where nobody waits for a result.
 */
#include "core/online/supabase_client.h"

#include "core/app/app_info.h"
#include "core/config/deployment_settings.h"
#include "core/logging/app_log.h"

#include <QStringList>
#include <QSysInfo>
#include <QVariantHash>
#include <QVariantList>

#include <curl/curl.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#if defined(Q_OS_UNIX)
#include <sys/utsname.h>
#endif

namespace {

using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;

// Bounds the connection phase and, separately, the whole transfer, so a synchronous caller is
// blocked by the transfer for about 5 seconds at most.
constexpr long REQUEST_TIMEOUT_MS = 5000;
constexpr qsizetype CRASH_MESSAGE_MAX_CHARS = 2000;
// No answer of the backend comes near this; a bigger one is a fault or an attack and is dropped
// before it fills the memory.
constexpr std::size_t MAX_ANSWER_BYTES = 1024 * 1024;
// What an update record may carry into the log and the message box.
constexpr qsizetype MAX_VERSION_CHARS = 64;
constexpr qsizetype MAX_NOTES_CHARS = 2000;
constexpr qsizetype MAX_NOTES_LINES = 30;
// Sorting by release date downwards with a limit of one makes the newest release the only row,
// which is why update_from_answer looks at the front element alone.
const char* const UPDATE_ENDPOINT = "versions?platform=eq.windows&order=released_at.desc&limit=1";

// Where requests go, copied out of the deployment settings before any thread starts, so a
// background request touches nothing that can be destroyed while the program exits.
struct Backend {
    std::string base_url;
    std::string key;
};

// Absent when either the address or the key is empty; callers then stop before any request is
// made. Call it on the calling thread, not inside a detached job, because it reads the shared
// settings.
std::optional<Backend> backend_in_force()
{
    const DeploymentSettings settings = DeploymentSettings::current();
    if (settings.supabase_url.isEmpty() || settings.supabase_key.isEmpty())
        return std::nullopt;
    return Backend{settings.supabase_url.toStdString(), settings.supabase_key.toStdString()};
}

// Must run before any other libcurl call and before a thread is started: the global set-up is not
// thread-safe in every libcurl build, and curl_easy_init would otherwise do it implicitly on
// whichever thread came first.
void init_curl_once()
{
    // Never cleaned up: an abandoned request may still be using it while the program exits.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// ---- JSON <-> QVariant ----

ordered_json to_json(const QVariant& value)
{
    // Works recursively: lists and maps call back into this function, so one unsupported value at
    // any depth throws and the whole document is given up. Signed and unsigned integers take
    // separate branches, so a value above the signed 64-bit maximum does not turn negative.
    switch (value.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        return nullptr;
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Short:
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return static_cast<std::int64_t>(value.toLongLong());
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return static_cast<std::uint64_t>(value.toULongLong());
    case QMetaType::Float:
    case QMetaType::Double: {
        const double number = value.toDouble();
        // JSON has no NaN or infinity; writing null instead would change the caller's data.
        if (!std::isfinite(number))
            throw std::runtime_error("a number that is not finite cannot be written as JSON");
        return number;
    }
    case QMetaType::QString:
        return value.toString().toStdString();
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        ordered_json array = ordered_json::array();
        for (const QVariant& item : value.toList())
            array.push_back(to_json(item));
        return array;
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        const QVariantMap map = value.toMap(); // sorted keys, also for a hash
        ordered_json object = ordered_json::object();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            object[it.key().toStdString()] = to_json(it.value());
        return object;
    }
    default:
        throw std::runtime_error(std::string("a value of type ") + value.typeName() +
                                 " cannot be written as JSON");
    }
}

// The reverse of to_json, also recursive. A JSON null becomes a QVariant holding nullptr, which
// callers can tell from the invalid QVariant of the default branch.
QVariant to_variant(const json& value)
{
    switch (value.type()) {
    case json::value_t::null:
        return QVariant::fromValue(nullptr);
    case json::value_t::boolean:
        return value.get<bool>();
    case json::value_t::number_integer:
        return QVariant::fromValue<qlonglong>(value.get<std::int64_t>());
    case json::value_t::number_unsigned: {
        const auto number = value.get<std::uint64_t>();
        // The parser stores every non-negative integer as unsigned. Converting those that fit
        // gives 5 and -5 the same type, qlonglong; only values above 9223372036854775807 stay
        // qulonglong.
        if (number <= static_cast<std::uint64_t>(std::numeric_limits<qlonglong>::max()))
            return QVariant::fromValue<qlonglong>(static_cast<qlonglong>(number));
        return QVariant::fromValue<qulonglong>(number);
    }
    case json::value_t::number_float:
        return value.get<double>();
    case json::value_t::string:
        return QString::fromStdString(value.get_ref<const std::string&>());
    case json::value_t::array: {
        QVariantList list;
        list.reserve(static_cast<qsizetype>(value.size()));
        for (const json& item : value)
            list.append(to_variant(item));
        return list;
    }
    case json::value_t::object: {
        QVariantMap map;
        for (auto it = value.cbegin(); it != value.cend(); ++it)
            map.insert(QString::fromStdString(it.key()), to_variant(it.value()));
        return map;
    }
    default:
        return {};
    }
}

// ---- HTTP ----

template <typename T, void (*Free)(T*)>
struct CurlDeleter {
    // The clean-up function is a template argument, so the unique_ptr needs no stored function
    // pointer, and every early return in send_request frees its handles.
    void operator()(T* p) const { Free(p); }
};
using CurlEasy = std::unique_ptr<CURL, CurlDeleter<CURL, curl_easy_cleanup>>;
using CurlUrl = std::unique_ptr<CURLU, CurlDeleter<CURLU, curl_url_cleanup>>;
using CurlHeaders = std::unique_ptr<curl_slist, CurlDeleter<curl_slist, curl_slist_free_all>>;

// libcurl allocates the text, so it is copied and then released with curl_free. A part that is
// missing or cannot be read gives an empty string, which is_allowed_target matches with no
// permitted scheme or host.
std::string url_part(CURLU* url, CURLUPart which)
{
    char* text = nullptr;
    if (curl_url_get(url, which, &text, 0) != CURLUE_OK || !text)
        return {};
    std::string part(text);
    curl_free(text);
    return part;
}

// Compares the text of the host only and resolves no names, so another name that points to this
// machine is refused. IPv6 is accepted with or without brackets, because the URL parser keeps them
// in the host part.
bool is_loopback_host(std::string host)
{
    for (char& c : host)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (host == "localhost" || host == "[::1]" || host == "::1")
        return true;
    // 127.0.0.0/8 in dotted-quad form.
    int parts = 0;
    std::size_t pos = 0;
    // The bound is inclusive so that an empty last part is still examined: "127.0.0.1." reaches it
    // and is refused, as is an empty host. After the last real part, pos becomes size + 1 and the
    // loop ends.
    while (pos <= host.size()) {
        const std::size_t end = std::min(host.find('.', pos), host.size());
        const std::string part = host.substr(pos, end - pos);
        // The checks for emptiness, length and digits come before std::stoi, which therefore sees
        // one to three digits and cannot throw.
        if (part.empty() || part.size() > 3 ||
            part.find_first_not_of("0123456789") != std::string::npos || std::stoi(part) > 255)
            return false;
        if (parts == 0 && std::stoi(part) != 127)
            return false;
        ++parts;
        pos = end + 1;
    }
    // Short forms such as "127.1" pass the checks on each part but have only two parts, so they
    // are refused here.
    return parts == 4;
}

// The key travels in the headers, so it goes out only over TLS, or in plain http to this machine.
bool is_allowed_target(CURLU* url)
{
    const std::string scheme = url_part(url, CURLUPART_SCHEME);
    if (scheme == "https")
        return true;
    return scheme == "http" && is_loopback_host(url_part(url, CURLUPART_HOST));
}

// Filled by collect_body during the transfer. The flag is needed because a callback that stops the
// transfer looks to libcurl like any other write error.
struct Answer {
    std::string body;
    bool too_large = false;
};

size_t collect_body(char* data, size_t size, size_t count, void* out)
{
    auto* answer = static_cast<Answer*>(out);
    // Checked before appending, so the body never grows past the limit. An answer of exactly
    // 1048576 bytes is still accepted; one byte more is not.
    if (answer->body.size() + size * count > MAX_ANSWER_BYTES) {
        answer->too_large = true;
        return 0; // ends the transfer
    }
    answer->body.append(data, size * count);
    return size * count;
}

void warn_about_large_answer(const std::string& endpoint)
{
    // Only the part before "?" is logged, so filter values stay out of the log. Without a "?",
    // find returns npos and substr takes the whole endpoint.
    const QString table = QString::fromStdString(endpoint.substr(0, endpoint.find('?')));
    log_channel(APP_DIR_NAME)
        .warning(QStringLiteral("The backend's answer to '%1' is larger than %2 bytes; it was not read")
                     .arg(table)
                     .arg(MAX_ANSWER_BYTES));
}

// The answer's body when the backend replied 200, else absent. Uses nothing but its arguments
// and libcurl, so it is safe on a thread that may outlive the rest of the program.
std::optional<std::string> send_request(const Backend& backend, const std::string& endpoint,
                                        const std::string& method,
                                        const std::optional<std::string>& body)
{
    CurlUrl url(curl_url());
    if (!url)
        return std::nullopt;
    const std::string address = backend.base_url + "/rest/v1/" + endpoint;
    // The parsed handle that is checked here is the same one the transfer uses later, so the check
    // and the connection cannot read the address differently. With no flags given, an address
    // without a scheme is an error and not guessed.
    if (curl_url_set(url.get(), CURLUPART_URL, address.c_str(), 0) != CURLUE_OK ||
        !is_allowed_target(url.get()))
        return std::nullopt;

    // Declared before the easy handle, which uses it until its own clean-up.
    CurlHeaders headers;
    for (const std::string& line :
         {"apikey: " + backend.key, "Authorization: Bearer " + backend.key,
          std::string("Content-Type: application/json"), std::string("Prefer: return=minimal"),
          // No "Expect: 100-continue" round trip before larger bodies.
          std::string("Expect:")}) {
        curl_slist* extended = curl_slist_append(headers.get(), line.c_str());
        if (!extended)
            return std::nullopt;
        // Appending to a list that is not empty returns the same head pointer, so a reset without
        // this release would free the list that was just extended. The release comes after the
        // null check because a failed append leaves the old list to be freed by `headers`.
        headers.release();
        headers.reset(extended);
    }

    CurlEasy curl(curl_easy_init());
    if (!curl)
        return std::nullopt;
    Answer answer;
    CURL* h = curl.get();
    curl_easy_setopt(h, CURLOPT_CURLU, url.get());
#if LIBCURL_VERSION_NUM >= 0x075500
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
#else
    curl_easy_setopt(h, CURLOPT_PROTOCOLS, long(CURLPROTO_HTTP | CURLPROTO_HTTPS));
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS, long(CURLPROTO_HTTP | CURLPROTO_HTTPS));
#endif
    // A redirect is not followed, since its target has not been through is_allowed_target and the
    // key headers would go with the request. Its 3xx status then fails the check for 200 below.
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L); // signals are not thread-safe
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, REQUEST_TIMEOUT_MS);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, REQUEST_TIMEOUT_MS);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collect_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &answer);
    // An announced length beyond the limit ends the request before the body comes.
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(MAX_ANSWER_BYTES));

    // `method` must be in upper case here, because the comparison is exact; _supabase_request
    // takes care of that. A GET or HEAD that has a body goes to the last branch and keeps its
    // method name through CURLOPT_CUSTOMREQUEST.
    if (!body && method == "GET") {
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    } else if (!body && method == "HEAD") {
        curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    } else {
        // Other methods without data carry an empty body, so the server never waits for one.
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(body ? body->size() : 0));
        // libcurl keeps this pointer without copying the data, so `body` has to live until
        // curl_easy_perform returns. The option also makes the request a POST, hence the custom
        // method name for anything else.
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, body ? body->data() : "");
        if (method != "POST")
            curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
    }

    const CURLcode result = curl_easy_perform(h);
    // The two conditions cover the two ways to exceed the limit: collect_body counted too many
    // bytes, or libcurl saw the announced length. This must precede the general error check, which
    // would drop the answer without a warning.
    if (answer.too_large || result == CURLE_FILESIZE_EXCEEDED) {
        warn_about_large_answer(endpoint);
        return std::nullopt;
    }
    if (result != CURLE_OK)
        return std::nullopt;
    long status = 0;
    if (curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status != 200)
        return std::nullopt;
    return std::move(answer.body);
}

// The JSON answer of a 200 reply (the parser rejects text that is not UTF-8).
std::optional<json> request_json(const Backend& backend, const std::string& endpoint,
                                 const std::string& method, const std::optional<std::string>& body)
{
    const std::optional<std::string> answer = send_request(backend, endpoint, method, body);
    if (!answer)
        return std::nullopt;
    // An empty body is not valid JSON and so gives absent, whereas the text "null" parses and
    // gives a value that is present and holds a JSON null.
    json parsed = json::parse(*answer, nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded())
        return std::nullopt;
    return parsed;
}

// ---- the operations behind the public functions ----

// The first `count` characters of `text`, never splitting a surrogate pair.
QString first_characters(const QString& text, qsizetype count)
{
    qsizetype end = 0;
    for (qsizetype seen = 0; end < text.size() && seen < count; ++seen) {
        // A surrogate pair takes two QChars but counts as one character, so the result can have
        // more than `count` QChars. A lone surrogate counts as one character by itself.
        const bool pair = text.at(end).isHighSurrogate() && end + 1 < text.size() &&
                          text.at(end + 1).isLowSurrogate();
        end += pair ? 2 : 1;
    }
    return text.left(end);
}

// A text from the backend as it may be shown and logged: at most `max_chars` characters and
// `max_lines` lines, the rest replaced by "…". Anything but text stays as it is.
QVariant elided(const QVariant& value, qsizetype max_chars, qsizetype max_lines)
{
    if (value.typeId() != QMetaType::QString)
        return value;
    const QString text = value.toString();
    QString kept = first_characters(text, max_chars);
    qsizetype breaks = 0;
    for (qsizetype i = 0; i < kept.size(); ++i) {
        // The cut falls at the line break that would begin one line too many: with a limit of 2,
        // "a\nb\nc" is cut at its second break and gives "a\nb…".
        if (kept.at(i) == QLatin1Char('\n') && ++breaks == max_lines) {
            kept.truncate(i);
            break;
        }
    }
    // The sizes differ only when one of the limits removed something. The added "…" is not
    // counted, so cut notes can reach 2001 characters.
    return kept.size() == text.size() ? value : QVariant(kept + QChar(0x2026));
}


std::optional<QVariantMap> update_from_answer(const json& answer)
{
    if (!answer.is_array() || answer.empty())
        return std::nullopt;
    const json& row = answer.front();
    // These checks must come before the lookups below: operator[] on a const JSON object requires
    // the key to exist and does not insert it.
    if (!row.is_object() || !row.contains("version") || !row.contains("download_url"))
        return std::nullopt;
    const QVariant version = to_variant(row["version"]);
    // The running version is the first argument, so -1 means that the backend's version is newer.
    // A version that is null, not text or not numeric compares as 0 and is therefore not offered
    // as an update.
    if (_compare_versions(QString::fromLatin1(APP_VERSION), version) != -1)
        return std::nullopt;
    QVariantMap info;
    info.insert(QStringLiteral("version"), elided(version, MAX_VERSION_CHARS, MAX_VERSION_CHARS));
    info.insert(QStringLiteral("download_url"), to_variant(row["download_url"]));
    info.insert(QStringLiteral("release_notes"),
                row.contains("release_notes") ? elided(to_variant(row["release_notes"]), MAX_NOTES_CHARS, MAX_NOTES_LINES)
                                                : QVariant(QStringLiteral("")));
    // The two optional keys get defaults only when the column is missing; a column that is there
    // with a null keeps the null.
    info.insert(QStringLiteral("is_critical"),
                row.contains("is_critical") ? to_variant(row["is_critical"]) : QVariant(false));
    return info;
}

std::optional<QVariantMap> check_backend_for_updates(const Backend& backend)
{
    const std::optional<json> answer = request_json(backend, UPDATE_ENDPOINT, "GET", std::nullopt);
    return answer ? update_from_answer(*answer) : std::nullopt;
}

// Runs `job` on a detached thread, which the program never waits for at exit.
void run_detached(std::function<void()> job)
{
    try {
        // `job` has to own everything it uses, since nothing joins this thread and the caller's
        // locals may be gone before it runs. The inner catch is essential: an exception leaving a
        // noexcept function ends the program.
        std::thread([job = std::move(job)]() noexcept {
            try {
                job();
            } catch (...) {
                // Nothing escapes a background thread; a failed call is dropped.
            }
        }).detach();
    } catch (...) {
        // No thread could be started: the call is dropped like any other failure.
    }
}

void post_detached(const std::string& endpoint, const ordered_json& body)
{
    init_curl_once();
    const std::optional<Backend> backend = backend_in_force();
    if (!backend)
        return;
    // The body becomes text here, on the calling thread, so the job holds plain strings and any
    // error while writing it reaches the caller's catch. The reply is ignored.
    run_detached([backend = *backend, endpoint, text = body.dump()] {
        request_json(backend, endpoint, "POST", text);
    });
}

QString system_description()
{
#if defined(Q_OS_UNIX)
    struct utsname names {};
    // If uname fails, control falls through to the QSysInfo description at the end, so the result
    // is filled in either way.
    if (uname(&names) == 0)
        return QStringLiteral("%1 %2 (%3)")
            .arg(QString::fromLocal8Bit(names.sysname), QString::fromLocal8Bit(names.release),
                 QString::fromLocal8Bit(names.machine));
#endif
#if defined(Q_OS_WIN)
    // Qt's architecture names are changed to the ones Windows itself uses, for example "x86_64" to
    // "AMD64"; other names pass unchanged.
    QString machine = QSysInfo::currentCpuArchitecture();
    if (machine == QLatin1String("x86_64"))
        machine = QStringLiteral("AMD64");
    else if (machine == QLatin1String("i386"))
        machine = QStringLiteral("x86");
    else if (machine == QLatin1String("arm64"))
        machine = QStringLiteral("ARM64");
    return QStringLiteral("Windows %1 (%2)").arg(QSysInfo::productVersion(), machine);
#else
    return QStringLiteral("%1 %2 (%3)")
        .arg(QSysInfo::kernelType(), QSysInfo::kernelVersion(),
             QSysInfo::currentCpuArchitecture());
#endif
}

// The digits of a whole decimal number without leading zeros ("" for zero), or absent.
std::optional<QString> whole_number(QStringView part)
{
    part = part.trimmed();
    if (part.isEmpty())
        return std::nullopt;
    QString digits;
    for (const QChar c : part) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        // Zeros are skipped until the first other digit: "007" gives "7" and "10" stays "10".
        // compare_numbers relies on this form. An empty part was refused above, so "" here can
        // only mean zero.
        if (!digits.isEmpty() || c != u'0')
            digits.append(c);
    }
    return digits;
}

// "v1.4.0-beta" gives "1", "4" and "" (zero). One bad part, such as the empty one in "1..2", makes
// the whole version absent. Only a lower-case "v" is stripped.
std::optional<std::vector<QString>> version_numbers(const QVariant& version)
{
    if (version.typeId() != QMetaType::QString)
        return std::nullopt;
    const QString text = version.toString();
    QStringView rest(text);
    while (rest.startsWith(u'v'))
        rest = rest.mid(1);
    const qsizetype dash = rest.indexOf(u'-');
    if (dash >= 0)
        rest = rest.left(dash);
    std::vector<QString> numbers;
    for (const QStringView part : rest.split(u'.')) {
        std::optional<QString> number = whole_number(part);
        if (!number)
            return std::nullopt;
        numbers.push_back(std::move(*number));
    }
    return numbers;
}

// Compares two numbers given as digits without leading zeros, of any length.
int compare_numbers(const QString& a, const QString& b)
{
    // Without leading zeros the longer number is the larger, so "10" beats "9"; at equal length
    // the order of the characters is the numeric order. No conversion to an integer means that
    // long parts cannot overflow.
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    const int order = a.compare(b);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

} // namespace

// Blocks the calling thread until the transfer ends or times out. The catch also covers data that
// to_json refuses, so callers cannot tell that case from a network failure.
std::optional<QVariant> _supabase_request(const QString& endpoint, const QString& method,
                                          const std::optional<QVariantMap>& data)
{
    try {
        init_curl_once();
        const std::optional<Backend> backend = backend_in_force();
        if (!backend)
            return std::nullopt;
        std::optional<std::string> body;
        if (data && !data->isEmpty())
            body = to_json(*data).dump();
        const std::optional<json> answer = request_json(*backend, endpoint.toStdString(),
                                                        method.toUpper().toStdString(), body);
        if (!answer)
            return std::nullopt;
        return to_variant(*answer);
    } catch (...) {
        return std::nullopt;
    }
}

int _compare_versions(const QVariant& a, const QVariant& b)
{
    const auto first = version_numbers(a);
    const auto second = version_numbers(b);
    if (!first || !second)
        return 0;
    // Positions beyond the shorter version are ignored, so "1.2" and "1.2.5" compare as equal,
    // while "1.10.0" against "1.9.9" is decided at the second position and gives 1.
    const std::size_t shared = std::min(first->size(), second->size());
    for (std::size_t i = 0; i < shared; ++i) {
        if (const int order = compare_numbers((*first)[i], (*second)[i]); order != 0)
            return order;
    }
    return 0;
}

// Absent stands for no newer release as well as for any failure. The request runs on the calling
// thread, so a user interface should use check_for_updates_async.
std::optional<QVariantMap> check_for_updates()
{
    try {
        init_curl_once();
        const std::optional<Backend> backend = backend_in_force();
        return backend ? check_backend_for_updates(*backend) : std::nullopt;
    } catch (...) {
        return std::nullopt;
    }
}

void check_for_updates_async(UpdateCallback callback)
{
    std::optional<Backend> backend;
    try {
        init_curl_once();
        backend = backend_in_force();
    } catch (...) {
        // An error while reading the settings is treated like a missing backend, so the job below
        // still starts and the callback still gets its answer.
        backend.reset();
    }
    run_detached([backend = std::move(backend), callback = std::move(callback)] {
        std::optional<QVariantMap> result;
        try {
            if (backend)
                result = check_backend_for_updates(*backend);
        } catch (...) {
            result.reset();
        }
        // Called with absent too, after a failure or without a backend, so a caller can end its
        // waiting state. The one exception is a thread that could not be started: then no call
        // comes. It runs on the background thread, so whatever the callback captures must stay
        // valid and usable there.
        if (callback)
            callback(std::move(result));
    });
}

void send_telemetry(const QString& event, const std::optional<QVariantMap>& metadata)
{
    try {
        ordered_json body;
        body["app_version"] = APP_VERSION;
        body["event"] = event.toStdString();
        body["os_info"] = system_description().toStdString();
        // Converted before the thread starts, so the caller may change or destroy its map once
        // this returns. An unsupported value or a number that is not finite throws, and the whole
        // event is dropped.
        body["metadata"] = to_json(metadata.value_or(QVariantMap{}));
        post_detached("telemetry", body);
    } catch (...) {
        // Metadata that cannot be written as JSON: nothing is sent.
    }
}

void send_crash_report(const QString& error_type, const QString& error_message)
{
    try {
        ordered_json body;
        body["app_version"] = APP_VERSION;
        body["error_type"] = error_type.toStdString();
        // The cut counts whole characters, so an emoji at the limit is kept or dropped as a unit
        // and the UTF-8 conversion never meets half of a pair made by the cut.
        body["error_message"] = first_characters(error_message, CRASH_MESSAGE_MAX_CHARS).toStdString();
        body["os_info"] = system_description().toStdString();
        post_detached("crash_logs", body);
    } catch (...) {
        // A report that cannot be built is dropped.
    }
}

// The backend client against real HTTP(S) servers on loopback.
#include "core/app/app_info.h"
#include "core/logging/app_log.h"
#include "core/online/supabase_client.h"
#include "support/loopback_server.h"
#include "support/test_support.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using testing_support::EnvGuard;
using testing_support::LoopbackServer;
using testing_support::Received;
using testing_support::refused_url;
using testing_support::SilentListener;

namespace {

using namespace std::chrono_literals;
using ordered_json = nlohmann::ordered_json;

const QByteArray KEY = "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.eyJyb2xlIjoiYW5vbiJ9.dGVzdC1zaWduYXR1cmU";
const std::string UPDATE_TARGET =
    "/rest/v1/versions?platform=eq.windows&order=released_at.desc&limit=1";

std::string row_answer(const std::string& version)
{
    return R"([{"version":")" + version +
           R"(","download_url":"https://example.com/get","release_notes":"Faster PDFs","is_critical":true}])";
}

std::vector<std::string> member_names(const ordered_json& object)
{
    std::vector<std::string> names;
    for (auto it = object.begin(); it != object.end(); ++it)
        names.push_back(it.key());
    return names;
}

bool is_json_null(const QVariant& value)
{
    return value.typeId() == QMetaType::Nullptr && value.isNull();
}

class SupabaseClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Requests go straight to the test servers, whatever proxy the machine has.
        for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
            qunsetenv(name);
        qputenv("no_proxy", "*");
        qputenv("NO_PROXY", "*");
    }
    void use_backend(const QByteArray& url, const QByteArray& key = KEY)
    {
        qputenv("VELMOR_SUPABASE_URL", url);
        qputenv("VELMOR_SUPABASE_KEY", key);
    }
    // Sends every request through `proxy`, so any request the client makes, wherever it is
    // addressed, shows up there.
    void route_everything_through(const LoopbackServer& proxy)
    {
        qunsetenv("no_proxy");
        qunsetenv("NO_PROXY");
        qputenv("http_proxy", proxy.url());
        qputenv("all_proxy", proxy.url());
    }

    EnvGuard env_{"VELMOR_SUPABASE_URL", "VELMOR_SUPABASE_KEY", "http_proxy", "https_proxy",
                  "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"};
};

} // namespace

TEST(CompareVersions, follows_the_version_rules)
{
    const struct {
        QVariant a;
        QVariant b;
        int expected;
    } cases[] = {
        {"1.0.0", "1.0.1", -1},
        {"1.0.1", "1.0.0", 1},
        {"1.0.0", "1.0.0", 0},
        {"1.0.0", "v1.1.0", -1},
        {"vv2.0", "1.9", 1},
        {"1.0.0", "1.1", -1},
        {"1.0.0", "1.1.0-beta", -1},
        {"1.1.0-beta", "1.1.0", 0},
        {"1.2", "1.10", -1},                      // numbers, not text
        {"1.0", "1.0.1", 0},                      // only the shared length counts
        {"1.0.0", "1.0.0.1", 0},
        {"1.0.0", "2.0.0+build", 0},              // "0+build" is not a number
        {"1.0.0", "V2.0", 0},                     // only a lowercase "v" is removed
        {"1.0.0", "1..2", 0},
        {"", "1.0", 0},
        {"01.002", "1.2", 0},
        {"99999999999999999999.1", "100000000000000000000.0", -1},
        {"1.0.0", QVariant(2.0), 0},              // not text
        {QVariant(), "1.0", 0},
        {"1.0.0", QVariant::fromValue(nullptr), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(_compare_versions(c.a, c.b), c.expected)
            << c.a.toString().toStdString() << " vs " << c.b.toString().toStdString();
}

TEST_F(SupabaseClientTest, update_check_announces_only_newer_versions)
{
    LoopbackServer server;
    use_backend(server.url());
    const struct {
        const char* version;
        bool newer;
    } cases[] = {
        {"1.0.1", true},  {"v1.1.0", true}, {"1.1", true},     {"1.1.0-beta", true},
        {"1.0.0", false}, {"0.9.9", false}, {"1.0", false},    {"1.0.0.1", false},
        {"2.0.0+build", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        server.reply(200, row_answer(c.version));
        const std::optional<QVariantMap> info = check_for_updates();
        ASSERT_EQ(info.has_value(), c.newer);
        if (c.newer) {
            EXPECT_EQ(*info, (QVariantMap{{"version", QString(c.version)},
                                          {"download_url", "https://example.com/get"},
                                          {"release_notes", "Faster PDFs"},
                                          {"is_critical", true}}));
        }
    }
}

TEST_F(SupabaseClientTest, update_check_asks_for_the_newest_windows_row_with_the_key_headers)
{
    LoopbackServer server;
    use_backend(server.url());
    check_for_updates();

    const std::vector<Received> received = server.received();
    ASSERT_EQ(received.size(), 1u);
    const Received& request = received.front();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, UPDATE_TARGET);
    EXPECT_EQ(request.header("apikey"), KEY.toStdString());
    EXPECT_EQ(request.header("Authorization"), "Bearer " + KEY.toStdString());
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(request.header("Prefer"), "return=minimal");
    EXPECT_EQ(request.header("Expect"), "<0 values>");
    EXPECT_EQ(request.body, "");
}

TEST_F(SupabaseClientTest, missing_optional_columns_default_and_null_columns_stay_null)
{
    LoopbackServer server;
    use_backend(server.url());

    server.reply(200, R"([{"version":"2.0.0","download_url":"https://example.com/d"}])");
    std::optional<QVariantMap> info = check_for_updates();
    ASSERT_TRUE(info);
    EXPECT_EQ((*info)["release_notes"].typeId(), QMetaType::QString);
    EXPECT_EQ((*info)["release_notes"].toString(), "");
    EXPECT_EQ((*info)["is_critical"].typeId(), QMetaType::Bool);
    EXPECT_FALSE((*info)["is_critical"].toBool());

    server.reply(200, R"([{"version":"2.0.0","download_url":null,"release_notes":null,"is_critical":null}])");
    info = check_for_updates();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->size(), 4);
    EXPECT_TRUE(is_json_null((*info)["download_url"]));
    EXPECT_TRUE(is_json_null((*info)["release_notes"]));
    EXPECT_TRUE(is_json_null((*info)["is_critical"]));
}

TEST_F(SupabaseClientTest, answers_that_are_not_a_newer_row_announce_nothing)
{
    LoopbackServer server;
    use_backend(server.url());
    const struct {
        int status;
        std::string body;
    } cases[] = {
        {200, "[]"},
        {200, R"({"version":"2.0.0","download_url":"x"})"},
        {200, R"(["2.0.0"])"},
        {200, R"([{"download_url":"https://example.com/d"}])"},
        {200, R"([{"version":"2.0.0"}])"},
        {200, R"([{"version":2.0,"download_url":"x"}])"},
        {200, "<html>Service unavailable</html>"},
        {201, row_answer("2.0.0")},
        {500, row_answer("2.0.0")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        server.reply(c.status, c.body);
        EXPECT_FALSE(check_for_updates());
    }
    EXPECT_EQ(server.received().size(), std::size(cases));
}

TEST_F(SupabaseClientTest, request_returns_the_json_of_a_200_answer_only)
{
    LoopbackServer server;
    use_backend(server.url());

    server.reply(200, R"([1,"é",null,{"k":true},2.5])");
    std::optional<QVariant> answer = _supabase_request("versions");
    ASSERT_TRUE(answer);
    const QVariantList list = answer->toList();
    ASSERT_EQ(list.size(), 5);
    EXPECT_EQ(list[0].toLongLong(), 1);
    EXPECT_EQ(list[1].toString(), QString::fromUtf8("é"));
    EXPECT_TRUE(is_json_null(list[2]));
    EXPECT_EQ(list[3].toMap(), (QVariantMap{{"k", true}}));
    EXPECT_DOUBLE_EQ(list[4].toDouble(), 2.5);

    server.reply(200, "null");
    answer = _supabase_request("versions");
    ASSERT_TRUE(answer);
    EXPECT_TRUE(is_json_null(*answer));

    LoopbackServer elsewhere;
    elsewhere.reply(200, "[]");
    const struct {
        int status;
        std::string body;
        std::string location;
    } absent_cases[] = {
        {201, "[]", ""},
        {204, "", ""},
        {404, R"({"message":"not found"})", ""},
        {200, "not json", ""},
        {200, "", ""},
        {200, "[\"\xff\xfe\"]", ""}, // not UTF-8
        {302, "", elsewhere.url().toStdString() + "/rest/v1/versions"}, // not followed
    };
    for (const auto& c : absent_cases) {
        SCOPED_TRACE(c.status);
        server.reply(c.status, c.body, c.location);
        EXPECT_FALSE(_supabase_request("versions"));
    }
    EXPECT_EQ(server.received().size(), 2 + std::size(absent_cases));
    EXPECT_TRUE(elsewhere.received().empty());
}

TEST_F(SupabaseClientTest, request_sends_a_body_only_for_data_that_is_not_empty)
{
    LoopbackServer server;
    use_backend(server.url());
    server.reply(200, "{}");

    EXPECT_TRUE(_supabase_request("things", "POST", QVariantMap{{"b", 1}, {"a", QVariantList{"x", false}}}));
    EXPECT_TRUE(_supabase_request("things?id=eq.1", "PATCH", QVariantMap{}));
    EXPECT_TRUE(_supabase_request("things", "POST"));
    // Data that cannot be written as JSON sends nothing.
    EXPECT_FALSE(_supabase_request("things", "POST", QVariantMap{{"when", QDateTime::currentDateTime()}}));

    const std::vector<Received> received = server.received();
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[0].method, "POST");
    EXPECT_EQ(received[0].target, "/rest/v1/things");
    EXPECT_EQ(received[0].body, R"({"a":["x",false],"b":1})");
    EXPECT_EQ(received[0].header("Content-Type"), "application/json");
    EXPECT_EQ(received[0].header("Expect"), "<0 values>");
    EXPECT_EQ(received[1].method, "PATCH");
    EXPECT_EQ(received[1].target, "/rest/v1/things?id=eq.1");
    EXPECT_EQ(received[1].body, "");
    EXPECT_EQ(received[2].method, "POST");
    EXPECT_EQ(received[2].body, "");
    for (const Received& request : received) {
        EXPECT_EQ(request.header("apikey"), KEY.toStdString());
        EXPECT_EQ(request.header("Authorization"), "Bearer " + KEY.toStdString());
        EXPECT_EQ(request.header("Prefer"), "return=minimal");
    }
}

TEST_F(SupabaseClientTest, usage_events_post_their_members_in_order)
{
    LoopbackServer server;
    server.reply(201, "");
    use_backend(server.url());

    send_telemetry("app_open");
    ASSERT_TRUE(server.wait_for(1));
    send_telemetry("export", QVariantMap{{"format", "pdf"}, {"files", 3}});
    ASSERT_TRUE(server.wait_for(2));

    const std::vector<Received> received = server.received();
    for (const Received& request : received) {
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.target, "/rest/v1/telemetry");
        EXPECT_EQ(request.header("apikey"), KEY.toStdString());
        EXPECT_EQ(request.header("Authorization"), "Bearer " + KEY.toStdString());
        EXPECT_EQ(request.header("Content-Type"), "application/json");
        EXPECT_EQ(request.header("Prefer"), "return=minimal");
    }
    const ordered_json plain = ordered_json::parse(received[0].body);
    const ordered_json with_metadata = ordered_json::parse(received[1].body);
    const std::vector<std::string> order{"app_version", "event", "os_info", "metadata"};
    EXPECT_EQ(member_names(plain), order);
    EXPECT_EQ(member_names(with_metadata), order);
    EXPECT_EQ(plain.at("app_version"), APP_VERSION);
    EXPECT_EQ(plain.at("event"), "app_open");
    EXPECT_EQ(plain.at("metadata"), ordered_json::object());
    EXPECT_EQ(with_metadata.at("event"), "export");
    EXPECT_EQ(with_metadata.at("metadata"), ordered_json::parse(R"({"files":3,"format":"pdf"})"));

    utsname names{};
    ASSERT_EQ(uname(&names), 0);
    EXPECT_EQ(plain.at("os_info"), std::string(names.sysname) + " " + names.release + " (" +
                                    names.machine + ")");
}

TEST_F(SupabaseClientTest, crash_reports_cut_the_message_to_2000_characters)
{
    LoopbackServer server;
    server.reply(201, "");
    use_backend(server.url());
    const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80"); // one character, two UTF-16 units
    const struct {
        QString message;
        QString posted;
    } cases[] = {
        {"short", "short"},
        {QString(2000, 'a'), QString(2000, 'a')},
        {QString(2001, 'a') + "tail", QString(2000, 'a')},
        {QString(2100, QChar(0xE9)), QString(2000, QChar(0xE9))},
        {QString(1999, 'a') + smile + "tail", QString(1999, 'a') + smile},
        {smile.repeated(2001), smile.repeated(2000)},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        send_crash_report("ValueError", cases[i].message);
        ASSERT_TRUE(server.wait_for(i + 1)) << i;
    }

    const std::vector<Received> received = server.received();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(received[i].target, "/rest/v1/crash_logs");
        EXPECT_EQ(received[i].method, "POST");
        const ordered_json body = ordered_json::parse(received[i].body);
        EXPECT_EQ(member_names(body),
                  (std::vector<std::string>{"app_version", "error_type", "error_message", "os_info"}));
        EXPECT_EQ(body.at("app_version"), APP_VERSION);
        EXPECT_EQ(body.at("error_type"), "ValueError");
        EXPECT_EQ(QString::fromStdString(body.at("error_message").get<std::string>()), cases[i].posted);
    }
}

TEST_F(SupabaseClientTest, async_check_calls_back_on_another_thread)
{
    LoopbackServer server;
    server.reply(200, row_answer("1.2.0"));
    const QByteArray urls[] = {server.url(), refused_url()};
    for (const QByteArray& url : urls) {
        SCOPED_TRACE(url.toStdString());
        use_backend(url);
        auto outcome = std::make_shared<std::promise<std::pair<std::thread::id, std::optional<QVariantMap>>>>();
        check_for_updates_async([outcome](std::optional<QVariantMap> info) {
            outcome->set_value({std::this_thread::get_id(), std::move(info)});
        });
        auto result = outcome->get_future();
        ASSERT_EQ(result.wait_for(10s), std::future_status::ready);
        const auto [thread, info] = result.get();
        EXPECT_NE(thread, std::this_thread::get_id());
        if (url == server.url()) {
            ASSERT_TRUE(info);
            EXPECT_EQ((*info)["version"].toString(), "1.2.0");
        } else {
            EXPECT_FALSE(info);
        }
    }
}

TEST_F(SupabaseClientTest, an_empty_address_or_key_sends_nothing)
{
    LoopbackServer server;
    LoopbackServer proxy;
    server.reply(200, row_answer("2.0.0"));
    route_everything_through(proxy);
    const struct {
        QByteArray url;
        QByteArray key;
    } cases[] = {{"", KEY}, {server.url(), ""}, {"", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url.toStdString() + " / " + c.key.toStdString());
        use_backend(c.url, c.key);
        EXPECT_FALSE(check_for_updates());
        EXPECT_FALSE(_supabase_request("versions"));
        send_telemetry("app_open");
        send_crash_report("E", "m");
        auto outcome = std::make_shared<std::promise<std::optional<QVariantMap>>>();
        check_for_updates_async([outcome](std::optional<QVariantMap> info) { outcome->set_value(info); });
        auto result = outcome->get_future();
        ASSERT_EQ(result.wait_for(10s), std::future_status::ready);
        EXPECT_FALSE(result.get());
    }
    EXPECT_FALSE(server.wait_for(1, 300ms));
    EXPECT_FALSE(proxy.wait_for(1, 0ms));
}

TEST_F(SupabaseClientTest, the_key_goes_over_plain_http_to_loopback_hosts_only)
{
    LoopbackServer proxy;
    proxy.reply(200, row_answer("2.0.0"));
    route_everything_through(proxy);
    const struct {
        const char* url;
        bool sent;
    } cases[] = {
        {"http://example.invalid", false},
        {"HTTP://EXAMPLE.INVALID", false},
        {"http://127.0.0.1.example.invalid", false},
        {"http://localhost.example.invalid", false},
        {"http://127.0.0.1@example.invalid", false},
        {"http://10.127.0.1", false},
        {"ftp://127.0.0.1", false},
        {"gopher://127.0.0.1", false},
        // The proxy sees requests the client does make, so these show that it would notice.
        {"http://127.0.0.2:9", true},
        {"http://localhost:9", true},
        {"http://[::1]:9", true},
    };
    std::size_t expected = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        use_backend(c.url);
        const std::optional<QVariantMap> info = check_for_updates();
        EXPECT_EQ(info.has_value(), c.sent);
        expected += c.sent ? 1 : 0;
        ASSERT_EQ(proxy.received().size(), expected);
        if (c.sent) {
            EXPECT_EQ(proxy.received().back().header("apikey"), KEY.toStdString());
        }
    }
}

TEST_F(SupabaseClientTest, an_untrusted_certificate_ends_the_request)
{
    auto tls = std::make_unique<httplib::SSLServer>(
        QFile::encodeName(testing_support::data_path("backend/self_signed_cert.pem")).constData(),
        QFile::encodeName(testing_support::data_path("backend/self_signed_key.pem")).constData());
    ASSERT_TRUE(tls->is_valid());
    LoopbackServer server(std::move(tls));
    server.reply(200, row_answer("2.0.0"));
    use_backend(server.url("https"));

    EXPECT_FALSE(check_for_updates());
    EXPECT_FALSE(_supabase_request("versions"));
    EXPECT_TRUE(server.received().empty());
}

TEST_F(SupabaseClientTest, a_server_that_never_answers_gives_up_after_about_five_seconds)
{
    SilentListener silent;
    use_backend(silent.url());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(check_for_updates());
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(elapsed, 4s);
    EXPECT_LT(elapsed, 8s);
}

namespace {

// The lines the client logs at WARNING and above, from the test's start on.
class WarningLog {
public:
    WarningLog()
    {
        log_channel(APP_DIR_NAME).add_output(LogOutput::to_file(dir_.filePath("log"), LogLevel::Warning, false));
    }
    QString text() const { return QString::fromUtf8(testing_support::read_file(dir_.filePath("log"))); }

private:
    QTemporaryDir dir_;
};

// An HTTP server on loopback whose answer never ends; counts what it managed to send.
class EndlessServer {
public:
    EndlessServer()
    {
        server_.Get(".*", [this](const httplib::Request&, httplib::Response& response) {
            response.set_chunked_content_provider("application/json", [this](size_t, httplib::DataSink& sink) {
                static const std::string chunk = "[" + std::string(64 * 1024 - 1, ' ');
                // Stops on its own at 1 GB, so that even a client without a limit ends.
                if (sent_ > (std::size_t(1) << 30) || !sink.write(chunk.data(), chunk.size()))
                    return false;
                sent_ += chunk.size();
                return true;
            });
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running())
            std::this_thread::sleep_for(1ms);
    }
    ~EndlessServer()
    {
        server_.stop();
        thread_.join();
    }
    QByteArray url() const { return "http://127.0.0.1:" + QByteArray::number(port_); }
    std::size_t sent() const { return sent_; }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::atomic<std::size_t> sent_{0};
};

} // namespace

TEST_F(SupabaseClientTest, an_answer_over_a_megabyte_is_dropped_with_a_warning)
{
    const WarningLog log;
    {
        SCOPED_TRACE("announced length");
        LoopbackServer server;
        use_backend(server.url());
        server.reply(200, R"([{"version":"1.0.1","download_url":"https://example.com/get","release_notes":")" +
                              std::string(2 * 1024 * 1024, 'n') + R"("}])");
        EXPECT_FALSE(check_for_updates());
    }
    {
        SCOPED_TRACE("endless answer");
        EndlessServer server;
        use_backend(server.url());
        EXPECT_FALSE(check_for_updates());
        // The client hung up after about a megabyte; what the sockets' buffers took is all the rest.
        EXPECT_LT(server.sent(), std::size_t(64) << 20);
    }
    const QStringList warnings = log.text().split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(warnings.size(), 2) << log.text().toStdString();
    for (const QString& line : warnings)
        EXPECT_TRUE(line.endsWith(" - VelmorMDConverter - WARNING - The backend's answer to 'versions' is larger "
                                  "than 1048576 bytes; it was not read"))
            << line.toStdString();
}

TEST_F(SupabaseClientTest, an_update_carries_a_short_version_and_bounded_notes)
{
    LoopbackServer server;
    use_backend(server.url());
    const QString long_version = "1.0.1-" + QString(100000, 'v');
    QString many_lines;
    for (int i = 0; i < 100; ++i)
        many_lines += QStringLiteral("line %1\n").arg(i);
    const struct {
        const char* name;
        QString notes;
        QString expected_notes;
    } cases[] = {
        {"long", QString(800000, 'n'), QString(2000, 'n') + QChar(0x2026)},
        {"many lines", many_lines, many_lines.section('\n', 0, 29) + QChar(0x2026)},
        {"short", "Faster PDFs", "Faster PDFs"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string body = R"([{"version":")" + long_version.toStdString() +
                           R"(","download_url":"https://example.com/get","release_notes":)" +
                           nlohmann::json(c.notes.toStdString()).dump() + "}]";
        server.reply(200, body);
        const std::optional<QVariantMap> info = check_for_updates();
        ASSERT_TRUE(info);
        EXPECT_EQ(info->value("version").toString(), long_version.left(64) + QChar(0x2026));
        EXPECT_EQ(info->value("release_notes").toString(), c.expected_notes);
    }
}

// Which redirects a fetch of a picture follows.
#include "core/web/picture_fetch.h"

#include <gtest/gtest.h>

// Judges pairs of addresses without any request. Host and scheme vary separately: http to another
// http host is followed, while https to http on the same host is refused. The upper-case pair
// expects the same refusal, as QUrl lowercases a scheme when it parses an address.
TEST(PictureFetch, redirects_go_to_the_same_or_a_stronger_web_scheme_only)
{
    const struct {
        const char* from;
        const char* to;
        bool followed;
    } cases[] = {
        {"http://a.example/x", "http://b.example/y", true},
        {"http://a.example/x", "https://a.example/x", true},
        {"https://a.example/x", "https://b.example/y", true},
        {"https://a.example/x", "http://a.example/x", false},
        {"HTTPS://a.example/x", "HTTP://a.example/x", false},
        {"http://a.example/x", "ftp://a.example/x", false},
        {"http://a.example/x", "file:///etc/passwd", false},
        {"https://a.example/x", "data:image/png;base64,AAAA", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        EXPECT_EQ(web::redirect_allowed(QUrl(QString::fromLatin1(c.from)), QUrl(QString::fromLatin1(c.to))), c.followed);
    }
}

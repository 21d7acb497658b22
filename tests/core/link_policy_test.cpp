// The one rule both converters follow for clickable links.
#include <gtest/gtest.h>

#include "link_policy.h"

TEST(LinkPolicy, OnlyWebMailAndFileTransferAddressesAreClickable) {
    const struct {
        const char* uri;
        bool clickable;
    } cases[] = {
        {"http://example.com/a?b=1", true},
        {"https://example.com", true},
        {"HTTPS://EXAMPLE.COM", true},
        {"mailto:someone@example.com", true},
        {"ftp://files.example.com/x", true},
        {"javascript:alert(1)", false},
        {"JavaScript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"data:text/html,<b>x</b>", false},
        {"http:", false},           // a scheme name alone is not an address
        {"www.example.com", false},  // no scheme at all
        {"", false},
        {" http://example.com", false},
    };
    for (const auto& c : cases) EXPECT_EQ(varnel::is_clickable_uri(c.uri), c.clickable) << c.uri;
}

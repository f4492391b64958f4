/*
 * Checks, with a recording opener swapped in, which addresses openURLOnDesktop passes on to the
 * desktop and what it reports through its callback. Web and mail schemes pass in any letter case,
 * but only with something after the scheme.
 */
#include "platform/widgets/DesktopServices.h"
#include "platform/widgets/DesktopServicesForTesting.h"

#include <gtest/gtest.h>
#include <optional>

// Only web and mail addresses reach the desktop; the opener sees nothing else.
TEST(DesktopServices, HandsOnlyWebAndMailAddressesToTheDesktop)
{
    QList<QUrl> opened;
    // Returns the opener it replaces, put back at the end.
    const auto previous = dw::setDesktopURLOpener([&](const QUrl& url) {
        opened << url;
        return true;
    });
    const struct
    {
        const char* address;
        bool handedOn;
    } cases[] = {
        {"https://www.ebay.com/itm/110089122715", true},
        {"http://example.com/help", true},
        {"HTTPS://EXAMPLE.COM/", true},
        {"mailto:seller@example.com", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"qminternal:addImage", false},
        {"ftp://example.com/file", false},
        {"https://", false},
        {"mailto:", false},
        {"", false},
    };
    for (const auto& row : cases) {
        opened.clear();
        const QUrl url(QString::fromLatin1(row.address));
        // Left empty unless the callback runs, so a missing report fails against both true and
        // false.
        std::optional<bool> handed;
        dw::openURLOnDesktop(url, nullptr, [&](const dw::DesktopOpenResult& result) { handed = result.opened; });
        EXPECT_EQ(handed, row.handedOn) << row.address;
        EXPECT_EQ(opened.size(), row.handedOn ? 1 : 0) << row.address;
    }
    dw::setDesktopURLOpener(previous);
}

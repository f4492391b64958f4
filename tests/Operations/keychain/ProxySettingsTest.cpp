/*
 * Tests QMProxyManager's proxy lookup from environment variables and from the desktop's proxy
 * settings, and how it pairs a proxy with an internet password stored for proxy.example, user ann,
 * port 8080. The fixture unsets the http_proxy, https_proxy and HTTPS_PROXY variables and sends
 * GSettings to the memory backend for each test's lifetime. Its destructor removes the passwords
 * under both protocol names, whichever one a test stored.
 */
#include "Operations/QMImageUploadAdapterManager.h"
#include "Operations/QMProxyManager.h"
#include "platform/keychain/Keychain.h"
#include "tests/support/TemporaryXdg.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

namespace {

using dw::test::ScopedEnv;

class ProxySettingsTest : public ::testing::Test
{
protected:
    // Both entries are removed and the results ignored, since a given test stores at most one of
    // them.
    ~ProxySettingsTest() override
    {
        for (const auto& protocol : {QStringLiteral("htpx"), QStringLiteral("htsx")})
            dw::Keychain::removeInternetPassword(
                {QStringLiteral("proxy.example"), QStringLiteral("ann"), protocol, 8080, QString()});
    }

    // The ASSERT only returns from this helper; the calling test goes on.
    void storeAccount(const char* protocol)
    {
        ASSERT_TRUE(dw::Keychain::setInternetPassword(
            {QStringLiteral("proxy.example"), QStringLiteral("ann"), QLatin1String(protocol), 8080, QString()},
            QStringLiteral("pr0xy-secret"), QStringLiteral("proxy")));
    }

    QMProxyManager& proxies() { return QMProxyManager::sharedProxyManager(); }

    // The desktop's setting lives in memory for this process, so no test touches the user's.
    ScopedEnv m_backend{"GSETTINGS_BACKEND", QByteArray("memory")};
    // std::nullopt unsets the variable for the fixture's lifetime. Only these three are cleared,
    // so a test sets one of them itself.
    ScopedEnv m_http{"http_proxy", std::nullopt};
    ScopedEnv m_https{"https_proxy", std::nullopt};
    ScopedEnv m_httpsUpper{"HTTPS_PROXY", std::nullopt};
};

} // namespace

TEST_F(ProxySettingsTest, TheEnvironmentsProxyComesWithItsKeychainAccountOnlyWhenStored)
{
    ScopedEnv http("http_proxy", QByteArray("http://proxy.example:8080/"));
    // Before anything is stored, the environment's proxy gives protocol, host and port only.
    const QVariantMap plain = proxies().getHTTPProxySettingsForHTTPS(false);
    EXPECT_EQ(plain, (QVariantMap{{QStringLiteral("protocol"), QStringLiteral("http")},
                                  {QStringLiteral("host"), QStringLiteral("proxy.example")},
                                  {QStringLiteral("port"), 8080}}));

    storeAccount("htpx");
    // After an htpx password is stored, asking with "HTTPS" adds name and password, while asking
    // with "https" is expected to give an empty map.
    const QVariantMap withAccount = proxies().getHTTPProxySettingsForProtocol(QStringLiteral("HTTPS"));
    EXPECT_EQ(withAccount.value(QStringLiteral("name")), QStringLiteral("ann"));
    EXPECT_EQ(withAccount.value(QStringLiteral("password")), QStringLiteral("pr0xy-secret"));
    EXPECT_TRUE(proxies().getHTTPProxySettingsForProtocol(QStringLiteral("https")).isEmpty());

    // The description shows the proxy URL and user name but never the password.
    const QString description = proxies().description();
    EXPECT_TRUE(description.contains(QStringLiteral("http://proxy.example:8080\nusername: ann")));
    EXPECT_FALSE(description.contains(QStringLiteral("pr0xy-secret")));

    const QVariantMap info = QMImageUploadAdapterManager::proxyInfoForHTTPS(false);
    EXPECT_EQ(info.value(QStringLiteral("serverURL")), QStringLiteral("http://proxy.example:8080"));
}

TEST_F(ProxySettingsTest, AProxyWithoutPortOrHostIsNone)
{
    // The URL has no port, so every lookup gives no proxy, and the upload info has no serverURL.
    ScopedEnv https("https_proxy", QByteArray("http://proxy.example"));
    EXPECT_TRUE(proxies().getHTTPProxySettingsForHTTPS(true).isEmpty());
    EXPECT_TRUE(proxies().getHTTPProxySettingsForHTTPS(false).isEmpty());
    EXPECT_FALSE(QMImageUploadAdapterManager::proxyInfoForHTTPS(true).contains(QStringLiteral("serverURL")));
}

TEST_F(ProxySettingsTest, TheDesktopsManualProxyIsReadWhenTheEnvironmentNamesNone)
{
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    GSettingsSchema* schema =
        source ? g_settings_schema_source_lookup(source, "org.gnome.system.proxy", TRUE) : nullptr;
    // The lookup result is only needed to learn whether the schema exists, hence the unref right
    // after.
    if (!schema)
        GTEST_SKIP() << "the desktop's proxy schema is not installed";
    g_settings_schema_unref(schema);
    GSettings* settings = g_settings_new("org.gnome.system.proxy");
    GSettings* https = g_settings_get_child(settings, "https");
    g_settings_set_string(https, "host", "proxy.example");
    g_settings_set_int(https, "port", 8080);
    // Host and port are set before mode becomes manual. With an htsx password stored, the HTTPS
    // lookup includes name and password; switching mode to none empties it again.
    g_settings_set_string(settings, "mode", "manual");
    storeAccount("htsx");

    const QVariantMap proxy = proxies().getHTTPProxySettingsForHTTPS(true);
    EXPECT_EQ(proxy, (QVariantMap{{QStringLiteral("protocol"), QStringLiteral("https")},
                                  {QStringLiteral("host"), QStringLiteral("proxy.example")},
                                  {QStringLiteral("port"), 8080},
                                  {QStringLiteral("name"), QStringLiteral("ann")},
                                  {QStringLiteral("password"), QStringLiteral("pr0xy-secret")}}));
    g_settings_set_string(settings, "mode", "none");
    EXPECT_TRUE(proxies().getHTTPProxySettingsForHTTPS(true).isEmpty());
    g_object_unref(https);
    g_object_unref(settings);
}

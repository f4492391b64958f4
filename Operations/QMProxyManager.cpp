/*
 * Finds the proxy host and port for HTTP or HTTPS, and for the full settings also the proxy's
 * account from the keychain. proxyAddressForHTTPS reads the environment first. It falls back to
 * the desktop's GSettings proxy only when the environment names none. It then drops any address
 * without a host or with a port outside 1–65535. getHTTPProxySettingsForHTTPS merges the
 * keychain's "name" and "password" into that map, and description() prints both protocols with the
 * password masked; the manager itself holds no state.
 */
#include "Operations/QMProxyManager.h"

#include "platform/core/DWFormat.h"
#include "platform/core/GioDBusTypes.h"
#include "platform/keychain/Keychain.h"

#include <QUrl>
#include <gio/gio.h>
#include <optional>

namespace {

// A host and port as read from one source, before the range check in proxyAddressForHTTPS; port 0
// stands for none read.
struct ProxyAddress
{
    QString host;
    int port = 0;
};

// The environment's proxy for the protocol. "HTTP_PROXY" is not read: a CGI program would get it
// from a request's "Proxy:" header.
std::optional<ProxyAddress> environmentProxy(bool https)
{
    QByteArray value = qgetenv(https ? "https_proxy" : "http_proxy");
    // Only the HTTPS lookup tries the upper-case name, and only when the lower-case variable is
    // unset or empty.
    if (value.isEmpty() && https)
        value = qgetenv("HTTPS_PROXY");
    if (value.isEmpty())
        return std::nullopt;
    QString text = QString::fromLocal8Bit(value).trimmed();
    if (!text.contains(QLatin1String("://")))
        text.prepend(QLatin1String("http://"));
    const QUrl url(text);
    // A URL without a port gives 0 here, which proxyAddressForHTTPS then rejects.
    return ProxyAddress{url.host(), url.port(0)};
}

// The desktop's manual proxy setting, when the desktop has one.
std::optional<ProxyAddress> desktopProxy(bool https)
{
    dw::registerGioDBusTypes();
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (!source)
        return std::nullopt;
    // The lookup comes before g_settings_new because GLib aborts the process when asked for a
    // schema that is not installed; the schema object is only a presence check and is released at
    // once.
    GSettingsSchema* schema = g_settings_schema_source_lookup(source, "org.gnome.system.proxy", TRUE);
    if (!schema)
        return std::nullopt;
    g_settings_schema_unref(schema);
    GSettings* settings = g_settings_new("org.gnome.system.proxy");
    gchar* mode = g_settings_get_string(settings, "mode");
    // Any mode other than "manual", or a null string, leaves the result empty, so an automatic
    // configuration is not followed.
    const bool manual = mode && qstrcmp(mode, "manual") == 0;
    g_free(mode);
    std::optional<ProxyAddress> result;
    if (manual) {
        GSettings* child = g_settings_get_child(settings, https ? "https" : "http");
        gchar* host = g_settings_get_string(child, "host");
        result = ProxyAddress{QString::fromUtf8(host), g_settings_get_int(child, "port")};
        g_free(host);
        g_object_unref(child);
    }
    g_object_unref(settings);
    return result;
}

} // namespace

QMProxyManager& QMProxyManager::sharedProxyManager()
{
    // A function-local static, built on the first call; C++ makes that first construction
    // thread-safe.
    static QMProxyManager manager;
    return manager;
}

QVariantMap QMProxyManager::proxyAddressForHTTPS(bool https) const
{
    std::optional<ProxyAddress> proxy = environmentProxy(https);
    if (!proxy)
        proxy = desktopProxy(https);
    if (!proxy || proxy->host.isEmpty() || proxy->port <= 0 || proxy->port > 65535)
        return {};
    return {{QStringLiteral("protocol"), https ? QStringLiteral("https") : QStringLiteral("http")},
            {QStringLiteral("host"), proxy->host},
            {QStringLiteral("port"), qlonglong(proxy->port)}};
}

QVariantMap QMProxyManager::getHTTPProxySettingsForHTTPS(bool https) const
{
    QVariantMap settings = proxyAddressForHTTPS(https);
    if (settings.isEmpty())
        return settings;
    // The port was already checked to lie in 1–65535, so the quint16 cast keeps it whole; the
    // keychain's keys are then merged into the address map.
    const QVariantMap credentials =
        passwordAndAccountNameForProxyserver(settings.value(QStringLiteral("host")).toString(),
                                             quint16(settings.value(QStringLiteral("port")).toInt()), https);
    if (!credentials.isEmpty())
        settings.insert(credentials);
    return settings;
}

QVariantMap QMProxyManager::getHTTPProxySettingsForProtocol(const QString& protocol) const
{
    return getHTTPProxySettingsForHTTPS(protocol == QLatin1String("https"));
}

QVariantMap QMProxyManager::passwordAndAccountNameForProxyserver(const QString& host, quint16 port, bool https) const
{
    const auto credentials =
        dw::Keychain::internetCredentials(host, https ? QStringLiteral("htsx") : QStringLiteral("htpx"), port);
    if (!credentials)
        return {};
    return {{QStringLiteral("password"), credentials->password}, {QStringLiteral("name"), credentials->account}};
}

QString QMProxyManager::description() const
{
    QString text = QStringLiteral("Proxy Settings:\n");
    const auto account = [&](const QVariantMap& settings) {
        if (settings.contains(QStringLiteral("name")) && settings.contains(QStringLiteral("password")))
            text += dw::format("username: %@ password: %@\n", settings.value(QStringLiteral("name")).toString(),
                               QStringLiteral("********"));
    };
    const QVariantMap https = getHTTPProxySettingsForHTTPS(true);
    text += dw::format("https://%@:%ld\n", https.value(QStringLiteral("host")).toString(),
                       https.value(QStringLiteral("port")).toLongLong());
    account(https);
    const QVariantMap http = getHTTPProxySettingsForHTTPS(false);
    text += dw::format("%@://%@:%ld\n", http.value(QStringLiteral("protocol")).toString(),
                       http.value(QStringLiteral("host")).toString(), http.value(QStringLiteral("port")).toLongLong());
    account(http);
    return text;
}

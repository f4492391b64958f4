#include "platform/keychain/Keychain.h"
#include "platform/keychain/KeychainItems.h"
#include "tests/support/BusMonitor.h"
#include "tests/support/TemporaryXdg.h"

#include <QUuid>
#include <functional>
#include <gio/gio.h>
#include <gtest/gtest.h>

namespace {

// Each run uses its own service name so that runs never see each other's items.
QString uniqueService()
{
    return QStringLiteral("qv-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Without a D-Bus session no keyring call is made, and each says why: GLib would launch a bus of
// its own, and the bus a keyring daemon, both left running after the program ends.
TEST(Keychain, WithoutADBusSessionNoCallIsMadeAndEachSaysWhy)
{
    const dw::test::ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    const dw::test::ScopedEnv runtime("XDG_RUNTIME_DIR", std::nullopt);
    QString error;
    EXPECT_FALSE(dw::Keychain::genericPassword(uniqueService(), QStringLiteral("ann"), &error));
    EXPECT_TRUE(error.contains(QLatin1String("There is no D-Bus session"))) << error.toStdString();
    dw::Keychain::KeychainFailure failure;
    EXPECT_FALSE(dw::Keychain::findGenericItems({{QStringLiteral("service"), uniqueService()}}, &failure));
    EXPECT_EQ(failure.kind, dw::Keychain::KeychainFailure::NoSession);
    EXPECT_TRUE(failure.message.contains(QLatin1String("There is no D-Bus session"))) << failure.message.toStdString();
}

TEST(Keychain, GenericPasswordStoreReplaceRemove)
{
    const QString service = uniqueService();
    QString error;
    EXPECT_FALSE(dw::Keychain::genericPassword(service, QStringLiteral("seller"), &error));

    ASSERT_TRUE(dw::Keychain::setGenericPassword(service, QStringLiteral("seller"), QStringLiteral("token-1"),
                                                 QStringLiteral("Quillmart Vodar eBay Token"), &error))
        << error.toStdString();
    ASSERT_TRUE(dw::Keychain::setGenericPassword(service, QStringLiteral("seller"), QStringLiteral("tökén-2"),
                                                 QStringLiteral("Quillmart Vodar eBay Token"), &error));
    ASSERT_TRUE(dw::Keychain::setGenericPassword(service, QStringLiteral("other"), QStringLiteral("x"),
                                                 QStringLiteral("Quillmart Vodar eBay Token"), &error));
    EXPECT_EQ(dw::Keychain::genericPassword(service, QStringLiteral("seller")), QStringLiteral("tökén-2"));

    EXPECT_TRUE(dw::Keychain::removeGenericPassword(service, QStringLiteral("seller"), &error));
    EXPECT_FALSE(dw::Keychain::genericPassword(service, QStringLiteral("seller")));
    EXPECT_EQ(dw::Keychain::genericPassword(service, QStringLiteral("other")), QStringLiteral("x"));
    EXPECT_TRUE(dw::Keychain::removeGenericPassword(service, QStringLiteral("other")));
}

TEST(Keychain, InternetPasswordsAreKeyedByServerAccountProtocolAndPort)
{
    const dw::Keychain::InternetKey ftp{uniqueService(), QStringLiteral("user"), QStringLiteral("ftp"), 21, {}};
    dw::Keychain::InternetKey webdav = ftp;
    webdav.protocol = QStringLiteral("https");
    webdav.port = 443;
    QString error;
    ASSERT_TRUE(dw::Keychain::setInternetPassword(ftp, QStringLiteral("ftp-secret"), QStringLiteral("FTP"), &error))
        << error.toStdString();
    ASSERT_TRUE(dw::Keychain::setInternetPassword(webdav, QStringLiteral("dav-secret"), QStringLiteral("DAV"), &error));
    EXPECT_EQ(dw::Keychain::internetPassword(ftp), QStringLiteral("ftp-secret"));
    EXPECT_EQ(dw::Keychain::internetPassword(webdav), QStringLiteral("dav-secret"));
    EXPECT_TRUE(dw::Keychain::removeInternetPassword(ftp));
    EXPECT_TRUE(dw::Keychain::removeInternetPassword(webdav));
    EXPECT_FALSE(dw::Keychain::internetPassword(webdav));
}

// The secret of the first item with the service and account, read as a client that opens a plain
// session reads it (the session the keychain opened before): in clear on the bus. Empty when it
// cannot be read.
QByteArray readInAPlainSession(const QString& service, const QString& account)
{
    GDBusConnection* bus =
        g_dbus_connection_new_for_address_sync(qgetenv("DBUS_SESSION_BUS_ADDRESS").constData(),
                                               GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                    G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                               nullptr, nullptr, nullptr);
    if (!bus)
        return {};
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    const auto call = [bus](const char* method, GVariant* parameters, const char* replyType) {
        return g_dbus_connection_call_sync(bus, "org.freedesktop.secrets", "/org/freedesktop/secrets",
                                           "org.freedesktop.Secret.Service", method, parameters,
                                           G_VARIANT_TYPE(replyType), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    };
    QByteArray secret;
    const gchar* session = nullptr;
    GVariant* opened = call("OpenSession", g_variant_new("(sv)", "plain", g_variant_new_string("")), "(vo)");
    GVariant* found = nullptr;
    if (opened) {
        g_variant_get(opened, "(v&o)", nullptr, &session);
        GVariantBuilder attributes;
        g_variant_builder_init(&attributes, G_VARIANT_TYPE("a{ss}"));
        g_variant_builder_add(&attributes, "{ss}", "service", service.toUtf8().constData());
        g_variant_builder_add(&attributes, "{ss}", "account", account.toUtf8().constData());
        found = call("SearchItems", g_variant_new("(a{ss})", &attributes), "(aoao)");
    }
    GVariant* unlocked = found ? g_variant_get_child_value(found, 0) : nullptr;
    GVariant* secrets =
        unlocked ? call("GetSecrets", g_variant_new("(@aoo)", unlocked, session), "(a{o(oayays)})") : nullptr;
    if (secrets) {
        GVariantIter* iter = nullptr;
        const gchar* path = nullptr;
        GVariant* value = nullptr;
        g_variant_get(secrets, "(a{o(oayays)})", &iter);
        if (g_variant_iter_next(iter, "{&o@(oayays)}", &path, &value)) {
            GVariant* bytes = g_variant_get_child_value(value, 2);
            gsize length = 0;
            const auto* data = static_cast<const char*>(g_variant_get_fixed_array(bytes, &length, 1));
            secret = QByteArray(data, qsizetype(length));
            g_variant_unref(bytes);
            g_variant_unref(value);
        }
        g_variant_iter_free(iter);
        g_variant_unref(secrets);
    }
    for (GVariant* reply : {opened, found, unlocked}) {
        if (reply)
            g_variant_unref(reply);
    }
    g_object_unref(bus);
    return secret;
}

} // namespace

// Every call that hands the keyring a secret or takes one from it speaks in the encrypted session the
// keyring offers: what a monitor of the session bus sees holds no secret. A client that reads in a
// plain session shows what the monitor would see otherwise.
TEST(Keychain, NoSecretCrossesTheBusInClear)
{
    dw::test::BusMonitor monitor;
    ASSERT_TRUE(monitor.start()) << monitor.problem().toStdString();
    const QString service = uniqueService();
    const auto secretOf = [](const char* row) {
        return QStringLiteral("secret-%1-%2").arg(QLatin1String(row), QUuid::createUuid().toString(QUuid::Id128));
    };
    const QString label = QStringLiteral("Quillmart Vodar eBay Token");
    const struct Row
    {
        const char* name;
        std::function<bool(const QString& secret)> run; // true when the keychain did it
        bool inClear;                                   // the monitor sees the secret
    } rows[] = {
        {"a generic password stored and read",
         [&](const QString& secret) {
             return dw::Keychain::setGenericPassword(service, QStringLiteral("ann"), secret, label) &&
                    dw::Keychain::genericPassword(service, QStringLiteral("ann")) == secret;
         },
         false},
        {"an internet password stored and read",
         [&](const QString& secret) {
             const dw::Keychain::InternetKey key{service, QStringLiteral("ann"), QStringLiteral("ftp"), 21, {}};
             const auto credentials = [&] {
                 return dw::Keychain::internetCredentials(service, key.protocol, key.port);
             };
             return dw::Keychain::setInternetPassword(key, secret, label) &&
                    dw::Keychain::internetPassword(key) == secret && credentials() &&
                    credentials()->password == secret && dw::Keychain::removeInternetPassword(key);
         },
         false},
        {"an account item made, given a new token and read",
         [&](const QString& secret) {
             dw::Keychain::KeychainFailure failure;
             const dw::Keychain::ItemAttributes attributes{{QStringLiteral("description"), service},
                                                           {QStringLiteral("generic"), QStringLiteral("account-ann")}};
             if (!dw::Keychain::storeGenericItem(attributes, QStringLiteral("ann"), QStringLiteral("old"), &failure))
                 return false;
             auto items = dw::Keychain::findGenericItems(attributes, &failure);
             if (!items || items->size() != 1 ||
                 !dw::Keychain::setGenericItemPassword(items->front(), secret, &failure))
                 return false;
             items = dw::Keychain::findGenericItems(attributes, &failure);
             return items && items->size() == 1 && items->front().password() == secret &&
                    dw::Keychain::deleteGenericItem(items->front(), &failure);
         },
         false},
        {"a client reading in a plain session",
         [&](const QString& secret) {
             return dw::Keychain::setGenericPassword(service, QStringLiteral("bob"), secret, label) &&
                    readInAPlainSession(service, QStringLiteral("bob")) == secret.toUtf8();
         },
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString secret = secretOf(row.name);
        const qsizetype before = monitor.seen().size();
        EXPECT_TRUE(row.run(secret));
        const QByteArray seen = monitor.seen().mid(before);
        EXPECT_EQ(seen.contains(secret.toUtf8()), row.inClear);
        if (!row.inClear) {
            EXPECT_TRUE(seen.contains("dh-ietf1024-sha256-aes128-cbc-pkcs7")) << "the keyring was offered no session";
        }
    }
    EXPECT_TRUE(dw::Keychain::removeGenericPassword(service, QStringLiteral("ann")));
    EXPECT_TRUE(dw::Keychain::removeGenericPassword(service, QStringLiteral("bob")));
}

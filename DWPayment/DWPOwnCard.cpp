/*
 * Finds the user's own contact data (name, e-mail addresses, postal addresses) as a DWPOwnCard.
 * me() first asks the desktop's address book service over the session D-Bus for the self contact's
 * vCard: the contact's uid comes from GSettings, the newest factory name from the bus, then the
 * system address book is opened, the contact fetched and the book closed. When that yields nothing
 * usable it reads me.vcf from the data directory. fromVCard unfolds the text, parses each content
 * line with parseLine, reads N, EMAIL and ADR from the first card, and lets choosePrimary pick the
 * preferred e-mail and address from the PREF ranks collected alongside.
 */
#include "DWPayment/DWPOwnCard.h"

#include "DWPayment/DWPLog.h"

#include "platform/core/GioDBusTypes.h"
#include "platform/core/Paths.h"

#include <QFile>
#include <QFileInfo>
#include <climits>
#include <gio/gio.h>
#include <memory>

namespace {

// --- vCard text ---

// Splits at every `separator` that no backslash escapes; the pieces keep their escapes.
QStringList splitUnescaped(const QString& text, QChar separator)
{
    QStringList pieces;
    QString current;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // The backslash and the character it escapes are copied as a pair, so an escaped separator
        // such as "\;" stays inside the piece; a lone backslash at the very end is kept as an
        // ordinary character.
        if (c == u'\\' && i + 1 < text.size()) {
            current += c;
            current += text.at(++i);
        } else if (c == separator) {
            pieces.append(current);
            current.clear();
        } else {
            current += c;
        }
    }
    // The last piece is always appended: an empty text yields one empty piece, and "a;;b" yields
    // "a", "" and "b".
    pieces.append(current);
    return pieces;
}

QString unescaped(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != u'\\' || i + 1 == text.size()) {
            out += c;
            continue;
        }
        const QChar next = text.at(++i);
        // "\n" and "\N" become a line break; any other escaped character stands for itself, so
        // "\," gives "," and "\\" gives "\".
        out += (next == u'n' || next == u'N') ? QChar(u'\n') : next;
    }
    return out;
}

// One component of a structured value; a component's list items are joined with ", ".
QString component(const QStringList& components, qsizetype index)
{
    // A value with fewer components than asked for, such as an N line holding only a family name,
    // gives an empty string.
    if (index >= components.size())
        return QString();
    QStringList items;
    for (const QString& item : splitUnescaped(components.at(index), u',')) {
        const QString text = unescaped(item).trimmed();
        // Empty items are dropped, so "Anna,,Eva" gives "Anna, Eva".
        if (!text.isEmpty())
            items.append(text);
    }
    return items.join(QStringLiteral(", "));
}

struct ContentLine
{
    QString name;      // upper case, without its group
    QStringList types; // lower case
    // INT_MAX stands for no preference, so an entry with any PREF or the "pref" type ranks before
    // one without.
    int preference = INT_MAX;
    QString value;
};

// "[group.]NAME[;param...]:value"; parameter values may be quoted and hold ":" or ";".
std::optional<ContentLine> parseLine(const QString& line)
{
    qsizetype colon = -1;
    bool quoted = false;
    // The first colon outside quotes ends the name and parameters, so a quoted parameter value
    // such as LABEL="a:b" does not cut the line short.
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line.at(i) == u'"')
            quoted = !quoted;
        else if (line.at(i) == u':' && !quoted) {
            colon = i;
            break;
        }
    }
    // No colon, or a colon at the very start (no name), is not a content line; fromVCard skips
    // such lines.
    if (colon <= 0)
        return std::nullopt;
    ContentLine result;
    result.value = line.mid(colon + 1);
    QStringList parts;
    QString current;
    quoted = false;
    for (const QChar c : QStringView(line).left(colon)) {
        if (c == u'"')
            quoted = !quoted;
        else if (c == u';' && !quoted) {
            parts.append(current);
            current.clear();
        } else
            current += c;
    }
    parts.append(current);
    // The group prefix is dropped at the last dot: "item1.EMAIL" gives "EMAIL".
    result.name = parts.takeFirst().section(u'.', -1).trimmed().toUpper();
    for (const QString& parameter : parts) {
        const qsizetype equals = parameter.indexOf(u'=');
        // A parameter without "=" counts as a type, the older form: "EMAIL;HOME:..." gives the
        // type "home".
        const QString key = equals < 0 ? QStringLiteral("TYPE") : parameter.left(equals).trimmed().toUpper();
        const QString value = equals < 0 ? parameter : parameter.mid(equals + 1);
        if (key == u"TYPE") {
            for (const QString& type : value.split(u','))
                result.types.append(type.trimmed().toLower());
        } else if (key == u"PREF") {
            bool ok = false;
            const int rank = value.trimmed().toInt(&ok);
            // With several PREF parameters the smallest number wins; one that does not parse is
            // ignored.
            if (ok)
                result.preference = std::min(result.preference, rank);
        }
    }
    // The older form marks the preferred entry with a type; it ranks after any numbered preference.
    if (result.types.contains(QStringLiteral("pref")))
        result.preference = std::min(result.preference, 100);
    return result;
}

QString labelFor(const QStringList& types)
{
    // The first of home, work and other in this order wins, whatever order the line gives them in:
    // "work,home" gives "home". Any other type gives an empty label.
    for (const char* label : {"home", "work", "other"})
        if (types.contains(QLatin1String(label)))
            return QString::fromLatin1(label);
    return QString();
}

void append(DWPMultiValue& multiValue, QList<int>& preferences, const ContentLine& line, const QVariant& value)
{
    // Entries and preferences grow together, so index i of one belongs to index i of the other,
    // which choosePrimary relies on.
    multiValue.entries.append({labelFor(line.types), value});
    preferences.append(line.preference);
}

void choosePrimary(DWPMultiValue& multiValue, const QList<int>& preferences)
{
    if (multiValue.entries.isEmpty())
        return;
    // The first entry is the default, and only a strictly smaller rank replaces it, so the
    // earliest of equal ranks wins: ranks [INT_MAX, 100, 1] give index 2, ranks [5, 5] give index
    // 0.
    multiValue.primaryIndex = 0;
    for (qsizetype i = 1; i < preferences.size(); ++i)
        if (preferences.at(i) < preferences.at(multiValue.primaryIndex))
            multiValue.primaryIndex = i;
}

// --- the desktop's address book service ---

template<typename T>
struct GObjectDeleter
{
    // With these deleters each GObject and GVariant reference is released on every return path,
    // including the early ones.
    void operator()(T* object) const { g_object_unref(object); }
};
template<typename T>
using GObjectPtr = std::unique_ptr<T, GObjectDeleter<T>>;

struct VariantDeleter
{
    void operator()(GVariant* variant) const { g_variant_unref(variant); }
};
using VariantPtr = std::unique_ptr<GVariant, VariantDeleter>;

// Each call to the service waits at most 4 seconds for its answer.
constexpr int kServiceTimeoutMilliseconds = 4000;
constexpr const char* kFactoryPath = "/org/gnome/evolution/dataserver/AddressBookFactory";
constexpr const char* kFactoryInterface = "org.gnome.evolution.dataserver.AddressBookFactory";
constexpr const char* kBookInterface = "org.gnome.evolution.dataserver.AddressBook";
constexpr const char* kFactoryNamePrefix = "org.gnome.evolution.dataserver.AddressBook";

// The uid of the self contact, from the service's settings; empty when the service is not
// installed or no self contact was chosen.
QByteArray selfContactUid()
{
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (!source)
        return {};
    GSettingsSchema* schema =
        g_settings_schema_source_lookup(source, "org.gnome.evolution-data-server.addressbook", TRUE);
    // The schema is looked up first, so that settings are only created for a schema that is
    // installed.
    if (!schema)
        return {};
    QByteArray uid;
    // The key is checked before it is read: a schema without it gives an empty uid.
    if (g_settings_schema_has_key(schema, "self-contact-uid")) {
        GObjectPtr<GSettings> settings(g_settings_new_full(schema, nullptr, nullptr));
        gchar* text = g_settings_get_string(settings.get(), "self-contact-uid");
        uid = QByteArray(text);
        g_free(text);
    }
    // The settings object is already released at the end of the block above, before its schema is
    // unreferenced.
    g_settings_schema_unref(schema);
    return uid;
}

// The session bus, only where one is running: no bus is ever launched for this.
GObjectPtr<GDBusConnection> sessionBus()
{
    QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    if (address.isEmpty()) {
        const QString socket = qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/bus");
        // Without a bus address in the environment, the socket under XDG_RUNTIME_DIR is used only
        // when it exists.
        if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") || !QFileInfo(socket).exists())
            return nullptr;
        address = "unix:path=" + QFile::encodeName(socket);
    }
    GError* error = nullptr;
    // Connecting as a message bus client registers this connection with the bus, which it needs
    // before it can call other names. A failed connection gives null; its error is freed unread.
    GDBusConnection* bus =
        g_dbus_connection_new_for_address_sync(address.constData(),
                                               GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                    G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                               nullptr, nullptr, &error);
    if (error)
        g_error_free(error);
    return GObjectPtr<GDBusConnection>(bus);
}

VariantPtr call(GDBusConnection* bus, const char* name, const char* path, const char* interface, const char* method,
                GVariant* parameters, const char* replyType)
{
    GError* error = nullptr;
    // The reply must match `replyType`, or the call fails and returns null, so callers may read
    // the reply in that form without further checks.
    GVariant* reply = g_dbus_connection_call_sync(bus, name, path, interface, method, parameters,
                                                  reinterpret_cast<const GVariantType*>(replyType),
                                                  G_DBUS_CALL_FLAGS_NONE, kServiceTimeoutMilliseconds, nullptr, &error);
    if (error) {
        // The error text may quote the contact's data, so only its size is logged.
        qCDebug(lcPayment).noquote() << "address book service:"
                                     << dw::payment::withheldForLog(QString::fromUtf8(error->message));
        g_error_free(error);
    }
    return VariantPtr(reply);
}

// The factory's bus name carries the service's interface version ("...AddressBook10"); the
// newest one running or installed is used.
QByteArray factoryBusName(GDBusConnection* bus)
{
    QByteArray best;
    int bestVersion = -1;
    // Running names come first, then activatable ones, so a service that is installed but not yet
    // started is found too.
    for (const char* method : {"ListNames", "ListActivatableNames"}) {
        const VariantPtr reply =
            call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method, nullptr, "(as)");
        if (!reply)
            continue;
        GVariantIter* names = nullptr;
        g_variant_get(reply.get(), "(as)", &names);
        const gchar* name = nullptr;
        while (g_variant_iter_next(names, "&s", &name)) {
            const QByteArray text(name);
            if (!text.startsWith(kFactoryNamePrefix))
                continue;
            bool ok = false;
            // The suffix after the prefix is the version: "...AddressBook10" gives 10; a name with
            // no number or anything else after the prefix fails to parse and is skipped.
            const int version = text.mid(qsizetype(strlen(kFactoryNamePrefix))).toInt(&ok);
            if (ok && version > bestVersion) {
                bestVersion = version;
                best = text;
            }
        }
        g_variant_iter_free(names);
    }
    return best;
}

std::optional<QByteArray> selfContactFromService()
{
    // The GIO D-Bus types are registered before the first call on the bus.
    dw::registerGioDBusTypes();
    const QByteArray uid = selfContactUid();
    if (uid.isEmpty())
        return std::nullopt;
    const GObjectPtr<GDBusConnection> bus = sessionBus();
    if (!bus)
        return std::nullopt;
    const QByteArray factory = factoryBusName(bus.get());
    if (factory.isEmpty())
        return std::nullopt;
    // The factory answers with the object path and bus name of the opened book, which every later
    // call uses.
    const VariantPtr opened = call(bus.get(), factory.constData(), kFactoryPath, kFactoryInterface, "OpenAddressBook",
                                   g_variant_new("(s)", "system-address-book"), "(ss)");
    if (!opened)
        return std::nullopt;
    const gchar* objectPath = nullptr;
    const gchar* busName = nullptr;
    g_variant_get(opened.get(), "(&s&s)", &objectPath, &busName);
    // Both strings come from the service and are checked for form before they are used as a path
    // and a name.
    if (!g_variant_is_object_path(objectPath) || !g_dbus_is_name(busName))
        return std::nullopt;
    if (!call(bus.get(), busName, objectPath, kBookInterface, "Open", nullptr, "(as)"))
        return std::nullopt;
    const VariantPtr contact = call(bus.get(), busName, objectPath, kBookInterface, "GetContact",
                                    g_variant_new("(s)", uid.constData()), "(s)");
    (void)call(bus.get(), busName, objectPath, kBookInterface, "Close", nullptr, "()");
    if (!contact)
        return std::nullopt;
    const gchar* vcard = nullptr;
    g_variant_get(contact.get(), "(&s)", &vcard);
    // The vCard text is borrowed from the reply and copied here, before the reply is released on
    // return.
    return QByteArray(vcard);
}

} // namespace

// Writes the index of the first entry with exactly this label, and only when one is found and
// `index` is not null.
bool findFirstMatch(const DWPMultiValue& multiValue, const QString& label, qsizetype* index)
{
    for (qsizetype i = 0; i < multiValue.entries.size(); ++i) {
        if (multiValue.entries.at(i).label == label) {
            if (index)
                *index = i;
            return true;
        }
    }
    return false;
}

std::optional<DWPOwnCard> DWPOwnCard::fromVCard(const QByteArray& text)
{
    // Unfold: a line that begins with a blank continues the one before.
    QStringList lines;
    for (QString line : QString::fromUtf8(text).split(u'\n')) {
        // Lines are split at line feeds and a trailing carriage return is cut, so files with
        // either line ending read alike.
        if (line.endsWith(u'\r'))
            line.chop(1);
        // A continuation loses its first blank and joins the line before; one before any line
        // starts a line of its own.
        if ((line.startsWith(u' ') || line.startsWith(u'\t')) && !lines.isEmpty())
            lines.last() += QStringView(line).mid(1);
        else
            lines.append(line);
    }
    DWPOwnCard card;
    QList<int> emailPreferences;
    QList<int> addressPreferences;
    bool inCard = false;
    bool found = false;
    for (const QString& raw : lines) {
        const auto line = parseLine(raw);
        if (!line)
            continue;
        // The name is already in upper case, and the value is compared without regard to case, so
        // "begin:vcard" opens a card too.
        if (line->name == u"BEGIN" && line->value.trimmed().compare(u"VCARD", Qt::CaseInsensitive) == 0) {
            inCard = true;
            found = true;
            continue;
        }
        if (!inCard)
            continue;
        // The first END of any kind ends the reading, so only the first card in the text is read.
        if (line->name == u"END")
            break;
        // N holds the family name first and the given name second; with several N lines the last
        // one wins.
        if (line->name == u"N") {
            const QStringList parts = splitUnescaped(line->value, u';');
            card.lastName = component(parts, 0);
            card.firstName = component(parts, 1);
        } else if (line->name == u"EMAIL") {
            const QString address = unescaped(line->value).trimmed();
            if (!address.isEmpty())
                append(card.emails, emailPreferences, *line, address);
        } else if (line->name == u"ADR") {
            const QStringList parts = splitUnescaped(line->value, u';');
            QVariantMap address;
            // Of an ADR value's components, 2 is the street, 3 the locality and 5 the postal code;
            // the others are not read.
            const std::pair<const char*, qsizetype> fields[] = {
                {kDWPAddressStreetKey, 2}, {kDWPAddressCityKey, 3}, {kDWPAddressZIPKey, 5}};
            for (const auto& [key, index] : fields) {
                const QString value = component(parts, index);
                if (!value.isEmpty())
                    address.insert(QString::fromLatin1(key), value);
            }
            // An ADR line adds an entry even when none of its three fields holds text, whereas an
            // empty EMAIL adds none.
            append(card.addresses, addressPreferences, *line, address);
        }
    }
    // A text with no BEGIN:VCARD gives no card; a card without any of the fields read gives a card
    // with empty fields.
    if (!found)
        return std::nullopt;
    // With no entries the primary index is left as the type sets it.
    choosePrimary(card.emails, emailPreferences);
    choosePrimary(card.addresses, addressPreferences);
    return card;
}

QString DWPOwnCard::vCardPath()
{
    return dw::paths::dataHome() + QStringLiteral("/DWPayment/me.vcf");
}

std::optional<DWPOwnCard> DWPOwnCard::me()
{
    // A service vCard that fails to parse falls through to the file as well.
    if (const auto vcard = selfContactFromService())
        if (auto card = fromVCard(*vcard))
            return card;
    QFile file(vCardPath());
    // A missing or unreadable file gives no card.
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // An own card is a few hundred bytes; a photo may make it larger, never this large.
    return fromVCard(file.read(qint64(4) * 1024 * 1024));
}

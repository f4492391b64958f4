#include "DWPayment/DWPMailTester.h"

#include <QRegularExpression>
#include <QUrl>
#include <algorithm>
#include <arpa/inet.h>
#include <arpa/nameser.h>
#include <cstring>
#include <mutex>
#include <netinet/in.h>
#include <resolv.h>
#include <unicode/uchar.h>

namespace {

constexpr int kAnswerSize = 8192;

std::mutex s_nameserverMutex;
QString s_nameserver;

bool parseNameserver(const QString& hostAndPort, sockaddr_in* address)
{
    const qsizetype colon = hostAndPort.lastIndexOf(u':');
    if (colon <= 0)
        return false;
    bool ok = false;
    const uint port = hostAndPort.mid(colon + 1).toUInt(&ok);
    if (!ok || port == 0 || port > 65535)
        return false;
    sockaddr_in result{};
    result.sin_family = AF_INET;
    result.sin_port = htons(quint16(port));
    if (inet_pton(AF_INET, hostAndPort.left(colon).toLatin1().constData(), &result.sin_addr) != 1)
        return false;
    if (address)
        *address = result;
    return true;
}

// A character that shows nothing: Unicode's default-ignorable ones (fillers, joiners, variation
// selectors, inherent vowels and the like, which fonts draw as nothing), white space but the plain
// blank (a quoted local part may hold one; it shows as a gap), and the blank Braille pattern, a
// symbol drawn empty. An address with one is never the one the buyer sees.
bool isInvisible(char32_t c)
{
    return u_hasBinaryProperty(UChar32(c), UCHAR_DEFAULT_IGNORABLE_CODE_POINT) ||
           (c != U' ' && u_hasBinaryProperty(UChar32(c), UCHAR_WHITE_SPACE)) || c == 0x2800;
}

} // namespace

bool DWPMailTester::setNameserver(const QString& hostAndPort)
{
    if (!hostAndPort.isEmpty() && !parseNameserver(hostAndPort, nullptr))
        return false;
    std::lock_guard lock(s_nameserverMutex);
    s_nameserver = hostAndPort;
    return true;
}

QString DWPMailTester::nameserver()
{
    std::lock_guard lock(s_nameserverMutex);
    return s_nameserver;
}

bool DWPMailTester::isPlausibleMailAddress(const QString& address)
{
    // A local part and one "@"; then labels of letters, digits and inner hyphens in any script;
    // the last, the top-level name, of 2 to 63 letters of any script or in its punycode form
    // ("xn--..."). Top-level names have long since outgrown six Latin letters, and a domain is taken
    // as the buyer types it.
    static const QRegularExpression form(
        QRegularExpression::anchoredPattern(
            QStringLiteral("(.+)@((?:[\\p{L}\\p{N}](?:[\\p{L}\\p{M}\\p{N}-]{0,61}[\\p{L}\\p{M}\\p{N}])?\\.)+"
                           "(?:\\p{L}[\\p{L}\\p{M}]{1,62}|[Xx][Nn]--[A-Za-z0-9-]{1,59}))")),
        QRegularExpression::UseUnicodePropertiesOption | QRegularExpression::DotMatchesEverythingOption);
    // An unquoted local part: atoms of any script without blanks, controls, invisible characters
    // (a zero-width space, a direction mark) or the mail standards' specials, between single dots.
    static const QRegularExpression dotAtom(
        QRegularExpression::anchoredPattern(QStringLiteral("[^\\s\\p{C}\\p{Z}()<>\\[\\]:;@\\\\,.\"]+"
                                                           "(?:\\.[^\\s\\p{C}\\p{Z}()<>\\[\\]:;@\\\\,.\"]+)*")),
        QRegularExpression::UseUnicodePropertiesOption);
    // A quoted one: visible characters and blanks, a quote or backslash only escaped.
    static const QRegularExpression quoted(
        QRegularExpression::anchoredPattern(QStringLiteral("\"(?:[^\\p{C}\\p{Zl}\\p{Zp}\"\\\\]|\\\\[^\\p{C}])*\"")),
        QRegularExpression::UseUnicodePropertiesOption);
    // The limits of the mail standards, in octets: what is longer bounces. An internationalised
    // domain travels in its ASCII form, whose labels count.
    constexpr qsizetype kLocalPartOctets = 64;
    constexpr qsizetype kAddressOctets = 254;
    constexpr qsizetype kLabelOctets = 63;

    const QList<uint> codePoints = address.toUcs4();
    if (std::any_of(codePoints.cbegin(), codePoints.cend(), [](uint c) { return isInvisible(char32_t(c)); }))
        return false;
    const QRegularExpressionMatch match = form.match(address);
    if (!match.hasMatch())
        return false;
    const QString local = match.captured(1);
    const QString domain = match.captured(2);
    if (!dotAtom.match(local).hasMatch() && !quoted.match(local).hasMatch())
        return false;
    const qsizetype localOctets = local.toUtf8().size();
    if (localOctets > kLocalPartOctets)
        return false;
    const QByteArray asciiDomain = QUrl::toAce(domain);
    if (asciiDomain.isEmpty())
        return false;
    for (const QByteArrayView label : asciiDomain.split('.')) {
        if (label.isEmpty() || label.size() > kLabelOctets)
            return false;
    }
    return localOctets + 1 + std::max(domain.toUtf8().size(), asciiDomain.size()) <= kAddressOctets;
}

bool DWPMailTester::isValidMailDomain(const QString& domain)
{
    return !mailServersForDomain(domain).isEmpty();
}

bool DWPMailTester::isNotInvalidMailAddress(const QString& address)
{
    if (!isPlausibleMailAddress(address))
        return false;
    return isValidMailDomain(address.mid(address.lastIndexOf(u'@') + 1));
}

QStringList DWPMailTester::mailServersForDomain(const QString& domain)
{
    // The DNS knows an internationalised domain by its ASCII form only.
    bool ascii = true;
    for (const QChar c : domain)
        ascii = ascii && c.unicode() < 0x80;
    const QByteArray name = ascii ? domain.toUtf8() : QUrl::toAce(domain);
    if (name.isEmpty() || name.contains('\0'))
        return {};
    // A resolver state of this call's own: queries on several threads never share one.
    struct __res_state state;
    std::memset(&state, 0, sizeof state);
    if (res_ninit(&state) != 0)
        return {};
    const QString server = nameserver();
    sockaddr_in custom{};
    if (!server.isEmpty() && parseNameserver(server, &custom)) {
        state.nsaddr_list[0] = custom;
        state.nscount = 1;
    }
    unsigned char answer[kAnswerSize];
    const int length = res_nquery(&state, name.constData(), ns_c_in, ns_t_mx, answer, sizeof answer);
    res_nclose(&state);
    if (length < 1)
        return {};
    return mailServersFromAnswer(answer, qMin(length, kAnswerSize));
}

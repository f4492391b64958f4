#pragma once
// The e-mail check: the form of an address, then at least one mail exchanger (DNS MX record) for
// its domain, asked of the system resolver.
//
// The resolver's name server may be overridden process-wide (setNameserver), for tests and the
// command-line tool. mailServersForDomain() blocks for the query: call it on a worker thread.
//
//     if (DWPMailTester::isNotInvalidMailAddress(QStringLiteral("buyer@example.com"))) ...
//     QStringList hosts = DWPMailTester::mailServersForDomain(QStringLiteral("example.com"));

#include "DWPayment/DWPaymentExport.h"

#include <QString>
#include <QStringList>

class DWPAYMENT_EXPORT DWPMailTester
{
public:
    DWPMailTester() = delete;

    // "HOST:PORT" with an IPv4 address, or empty for the system's name servers. False (and nothing
    // changed) for anything else. Any thread.
    [[nodiscard]] static bool setNameserver(const QString& hostAndPort);
    static QString nameserver();

    // A local part, one "@" and a domain of dot-separated labels whose last is 2 to 63 letters of
    // any script or a punycode label ("xn--..."): "anna@studio.photography", "ivan@пример.рф".
    // Within the mail standards' limits, in octets: a local part of at most 64, labels of at most
    // 63 (an internationalised one in its ASCII form), the whole of at most 254. An unquoted local
    // part is atoms between single dots (not "john..doe", ".john" or "john."), without blanks,
    // commas, the other specials, control or invisible characters; a quoted one ("\"john doe\"")
    // holds visible characters and blanks.
    static bool isPlausibleMailAddress(const QString& address);
    static bool isValidMailDomain(const QString& domain);
    // Plausible, and the domain after the last "@" has a mail exchanger.
    static bool isNotInvalidMailAddress(const QString& address);

    // The domain's mail exchangers (an internationalised domain is asked in its ASCII form), lowest
    // preference first (equal preferences in random order), each once, each ending in "."; empty
    // when there is none or the query failed.
    static QStringList mailServersForDomain(const QString& domain);

    // The mail exchangers of a DNS answer message, as above. Every length in the message is
    // checked: a damaged or hostile message yields the hosts read before the damage, never a read
    // beyond `length` bytes.
    static QStringList mailServersFromAnswer(const unsigned char* answer, qsizetype length);
};

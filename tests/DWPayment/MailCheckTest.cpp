/*
 * Tests the mail-address checks of DWPMailTester and DWPTransaction against DNS answers that the
 * StoreChecksTest fixture produces. Each lookup test sets m_dnsResponder to build a reply with
 * mxReply from the query's bytes. The lookup tests cover the order and merging of exchangers,
 * answers that give no exchanger, malformed messages and internationalised domains.
 * isPlausibleMailAddress is tested on the address's form alone, with no responder set. The last
 * test drives a transaction: setUserMail starts a check, settle() lets it finish, and only then
 * are validity and the status string read.
 */
#include "StoreChecksFixture.h"

namespace {

using dw::test::mxReply;

class MailCheck : public dw::test::StoreChecksTest
{};

TEST_F(MailCheck, ExchangersComeByPreferenceEachOnce)
{
    // Four records: two at preference 10 that name one host in different case, one at 20, and the
    // same host again at 30. The expected result is mx1 then mx2, ordered by preference, with the
    // repeated host kept once whatever its case or preference.
    m_dnsResponder = [](const QByteArray& query) {
        return mxReply(
            query,
            {{20, "mx2.example.com"}, {10, "mx1.example.com"}, {10, "MX1.EXAMPLE.com"}, {30, "mx1.example.com"}});
    };
    // Returned names are fully qualified, with a trailing dot.
    const QStringList hosts = DWPMailTester::mailServersForDomain(QStringLiteral("example.com"));
    ASSERT_EQ(hosts.size(), 2);
    // Compared without case, because either spelling of the preference-10 host may be the one
    // kept.
    EXPECT_EQ(hosts[0].compare(QLatin1String("mx1.example.com."), Qt::CaseInsensitive), 0);
    EXPECT_EQ(hosts[1], QStringLiteral("mx2.example.com."));
    // Once an exchanger is found, a well-formed address at that domain counts as not invalid.
    EXPECT_TRUE(DWPMailTester::isNotInvalidMailAddress(QStringLiteral("a.b@example.com")));
}

TEST_F(MailCheck, NoUsableAnswerGivesNoExchanger)
{
    // Each responder returns a reply that holds no exchanger the lookup can use.
    const struct
    {
        const char* name;
        std::function<QByteArray(const QByteArray&)> responder;
    } rows[] = {
        {"no such domain", [](const QByteArray& query) { return mxReply(query, {}, true); }},
        {"truncated record",
         [](const QByteArray& query) {
             // Cutting the last six bytes ends the message in the middle of the one record.
             return mxReply(query, {{10, "mx.example.com"}}).chopped(6);
         }},
        {"only a null MX",
         [](const QByteArray& query) {
             // A single record with preference 0 and an empty exchange name must give no host.
             return mxReply(query, {{0, ""}});
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        m_dnsResponder = row.responder;
        EXPECT_TRUE(DWPMailTester::mailServersForDomain(QStringLiteral("example.com")).isEmpty());
        // Without an exchanger the address fails, although its form alone would pass.
        EXPECT_FALSE(DWPMailTester::isNotInvalidMailAddress(QStringLiteral("buyer@example.com")));
    }
}

TEST_F(MailCheck, HostileAnswersAreReadWithinTheirBounds)
{
    // Builds raw message bytes from a list of ints, so that each row can be written out byte by
    // byte.
    auto message = [](std::initializer_list<int> bytes) {
        std::vector<unsigned char> result;
        for (int b : bytes)
            result.push_back(static_cast<unsigned char>(b));
        return result;
    };
    // Each row is a message that is broken in the way its name says; parsing any of them must give
    // an empty list.
    const struct
    {
        const char* name;
        std::vector<unsigned char> bytes;
    } rows[] = {
        {"header only", message({0, 0, 0x81, 0x80, 0, 1, 0, 1, 0, 0, 0, 0})},
        {"question runs off the end", message({0, 0, 0x81, 0x80, 0, 1, 0, 1, 0, 0, 0, 0, 3, 'a', 'b'})},
        {"pointer loop",
         message({0, 0, 0x81, 0x80, 0, 0, 0, 1, 0, 0, 0, 0, 0xc0, 12, 0, 15, 0, 1, 0, 0, 0, 1, 0, 3, 0, 10, 0})},
        {"data longer than the message",
         message({0, 0, 0x81, 0x80, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 15, 0, 1, 0, 0, 0, 1, 0xff, 0xff, 0, 10, 0})},
        {"exchange name beyond its data",
         message({0, 0, 0x81, 0x80, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 15, 0, 1, 0, 0, 0, 1, 0, 3, 0, 10, 2, 'm', 'x', 0})},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A copy of exactly the message's size, so a read past it is a read past the allocation.
        const std::unique_ptr<unsigned char[]> exact(new unsigned char[row.bytes.size()]);
        std::copy(row.bytes.begin(), row.bytes.end(), exact.get());
        // The parser gets only the pointer and the length, so the length is the only limit on what
        // it may read.
        EXPECT_TRUE(DWPMailTester::mailServersFromAnswer(exact.get(), qsizetype(row.bytes.size())).isEmpty());
    }
}

TEST_F(MailCheck, AddressForm)
{
    // 63 letters is the longest top-level label that passes; the row that adds one more letter
    // must fail.
    const QString longest(63, QLatin1Char('a'));
    // The top-level label must be letters, punycode or letters from any script, at least two long;
    // digits, hyphens, a bare "xn--" prefix and a trailing dot all fail.
    const struct
    {
        QString address;
        bool plausible;
    } rows[] = {
        {QStringLiteral("a@b.co"), true},
        {QStringLiteral("first.last+shop@sub.example.de"), true},
        {QStringLiteral("anna@studio.photography"), true}, // top-level names longer than six letters
        {QStringLiteral("shop@example.international"), true},
        {QStringLiteral("a@b.") + longest, true},
        {QStringLiteral("ivan@пример.рф"), true},             // internationalised, as typed
        {QStringLiteral("anna@xn--e1afmkfd.xn--p1ai"), true}, // and in punycode
        {QStringLiteral("li@例子.中国"), true},
        {QStringLiteral("raj@उदाहरण.भारत"), true}, // vowel signs are marks, not letters
        {QStringLiteral("Anna@Example.COM"), true},
        {QStringLiteral("a@b.c"), false},
        {QStringLiteral("a@b.") + longest + QLatin1Char('a'), false},
        {QStringLiteral("a@bcom"), false},
        {QStringLiteral("@b.com"), false},
        {QString(), false},
        {QStringLiteral("a@b@c.com"), false},
        {QStringLiteral("a@@b.com"), false},
        {QStringLiteral("a b@c.com"), false},
        {QStringLiteral("a@b.com "), false},
        {QStringLiteral("a\tb@c.com"), false},
        {QStringLiteral("a@b..com"), false},
        {QStringLiteral("a@.com"), false},
        {QStringLiteral("a@b.com."), false},
        {QStringLiteral("a@-b.com"), false},
        {QStringLiteral("a@b_c.com"), false},
        {QStringLiteral("a@b.c0m"), false},
        {QStringLiteral("a@b.123"), false},
        {QStringLiteral("a@b.xn--"), false},
        {QStringLiteral("a@b.c-m"), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.address.toStdString());
        EXPECT_EQ(DWPMailTester::isPlausibleMailAddress(row.address), row.plausible);
    }
}

// What a mail server refuses bounces the receipt: the standards' limits hold to the octet, a local
// part's dots stand between atoms, and nothing unseen or a separator hides in it; any script stays.
TEST_F(MailCheck, AddressesWithinTheMailStandardsLimits)
{
    // Gives count copies of one character.
    const auto repeated = [](int count, QChar c) { return QString(count, c); };
    // Labels of distinct ideographs whose ASCII form is 63 octets long, and 66.
    const auto ideographs = [](int count) {
        // Characters from U+4E00 in steps of 37, so that no two in a label are the same.
        QString label;
        for (int i = 0; i < count; ++i)
            label += QChar(char16_t(0x4e00 + i * 37));
        return label;
    };
    // Domains that make an address of a 64-octet local part exactly 254 octets long, and 255.
    const QString longDomain =
        repeated(63, u'b') + u'.' + repeated(63, u'c') + u'.' + repeated(57, u'd') + QStringLiteral(".com");
    // One more 'd' than longDomain: 64 + 1 + 63 + 1 + 63 + 1 + 57 + 4 = 254 octets, and 58 gives
    // 255.
    const QString longerDomain =
        repeated(63, u'b') + u'.' + repeated(63, u'c') + u'.' + repeated(58, u'd') + QStringLiteral(".com");
    // Limits are counted in UTF-8 octets: 'ü' takes two, so 32 of them fill a 64-octet local part
    // and 33 exceed it.
    const struct
    {
        const char* name;
        QString address;
        bool plausible;
    } rows[] = {
        {"local part of 64 octets", repeated(64, u'a') + QStringLiteral("@example.com"), true},
        {"local part of 65 octets", repeated(65, u'a') + QStringLiteral("@example.com"), false},
        {"local part of 32 two-octet letters", repeated(32, u'ü') + QStringLiteral("@example.com"), true},
        {"local part of 33 two-octet letters", repeated(33, u'ü') + QStringLiteral("@example.com"), false},
        {"address of 254 octets", repeated(64, u'a') + u'@' + longDomain, true},
        {"address of 255 octets", repeated(64, u'a') + u'@' + longerDomain, false},
        {"label of 63 octets", QStringLiteral("a@") + repeated(63, u'b') + QStringLiteral(".com"), true},
        {"label of 64 octets", QStringLiteral("a@") + repeated(64, u'b') + QStringLiteral(".com"), false},
        {"ideographs of 63 octets in ASCII", QStringLiteral("a@") + ideographs(27) + QStringLiteral(".com"), true},
        {"ideographs of 66 octets in ASCII", QStringLiteral("a@") + ideographs(28) + QStringLiteral(".com"), false},
        {"empty label", QStringLiteral("john@example..com"), false},
        {"consecutive dots", QStringLiteral("john..doe@example.com"), false},
        {"leading dot", QStringLiteral(".john@example.com"), false},
        {"trailing dot", QStringLiteral("john.@example.com"), false},
        {"dots between atoms", QStringLiteral("john.q.doe@example.com"), true},
        {"consecutive dots quoted", QStringLiteral("\"john..doe\"@example.com"), true},
        {"a blank quoted", QStringLiteral("\"john doe\"@example.com"), true},
        {"comma", QStringLiteral("john,doe@example.com"), false},
        {"two addresses", QStringLiteral("a@example.com,b@example.com"), false},
        {"zero-width space", QStringLiteral("john\u200Bdoe@example.com"), false},
        {"zero-width space quoted", QStringLiteral("\"john\u200Bdoe\"@example.com"), false},
        {"right-to-left mark", QStringLiteral("john\u200Fdoe@example.com"), false},
        {"no-break space", QStringLiteral("john\u00A0doe@example.com"), false},
        {"bell", QStringLiteral("john\u0007doe@example.com"), false},
        {"angle brackets", QStringLiteral("<john@example.com>"), false},
        {"Chinese", QStringLiteral("用户@例子.中国"), true},
        {"Greek", QStringLiteral("δοκιμή@παράδειγμα.δοκιμή"), true},
        {"Devanagari", QStringLiteral("उपयोगकर्ता@उदाहरण.भारत"), true},
        {"Cyrillic in ASCII form", QStringLiteral("иван@xn--e1afmkfd.xn--p1ai"), true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(DWPMailTester::isPlausibleMailAddress(row.address), row.plausible) << row.address.toStdString();
    }
    // Characters that show nothing: fillers that pose as letters, a grapheme joiner, an inherent
    // vowel, a variation selector, the blank Braille pattern; inside a name, as the whole local
    // part, quoted and in the domain.
    for (const char16_t invisible : {u'\u3164', u'\u115F', u'\uFFA0', u'\u034F', u'\u17B4', u'\uFE0F', u'\u2800',
                                     u'\u1160', u'\u2060', u'\u3000'}) {
        // Each character is tried in five places: inside the local part, alone, doubled, quoted
        // and inside the domain. Every one of these addresses must fail.
        const QString c(QChar{invisible});
        for (const QString& address : QStringList{
                 QStringLiteral("john") + c + QStringLiteral("doe@example.com"), c + QStringLiteral("@example.com"),
                 c + c + QStringLiteral("@example.com"), u'"' + c + QStringLiteral("\"@example.com"),
                 QStringLiteral("john@exa") + c + QStringLiteral("mple.com")})
            EXPECT_FALSE(DWPMailTester::isPlausibleMailAddress(address))
                << std::hex << int(invisible) << " in " << address.toStdString();
    }
}

TEST_F(MailCheck, AnInternationalisedDomainIsAskedInItsAsciiForm)
{
    // Only a query that carries the punycode labels in wire form, each label led by its length,
    // gets an exchanger. Any other query is told the domain does not exist, so the Cyrillic domain
    // must be converted before it is sent.
    m_dnsResponder = [](const QByteArray& query) {
        return query.contains("\x0cxn--e1afmkfd\x08xn--p1ai") ? mxReply(query, {{10, "mx.xn--e1afmkfd.xn--p1ai"}})
                                                              : mxReply(query, {}, true);
    };
    EXPECT_EQ(DWPMailTester::mailServersForDomain(QStringLiteral("пример.рф")),
              QStringList{QStringLiteral("mx.xn--e1afmkfd.xn--p1ai.")});
    // Both spellings of the domain must pass, which shows they reach the same query.
    EXPECT_TRUE(DWPMailTester::isNotInvalidMailAddress(QStringLiteral("ivan@пример.рф")));
    EXPECT_TRUE(DWPMailTester::isNotInvalidMailAddress(QStringLiteral("ivan@xn--e1afmkfd.xn--p1ai")));
}

TEST_F(MailCheck, TransactionShowsWhetherTheAddressCouldBeVerified)
{
    // Any query that contains "example" gets one exchanger; every other domain does not exist.
    m_dnsResponder = [](const QByteArray& query) {
        return query.contains("example") ? mxReply(query, {{10, "mx.example.com"}}) : mxReply(query, {}, true);
    };
    // The transaction is built on the shared shopping cart, and the one object is reused for every
    // row.
    DWPTransaction transaction(DWPShoppingCart::shoppingCart());
    const struct
    {
        const char* address;
        bool valid;
        const char* status;
    } rows[] = {{"buyer@example.com", true, ""},
                {"buyer@nowhere.test", false, "We could not verify this address."},
                {"not an address", false, ""}};
    // Rows: an address that resolves is valid with no status; an unresolvable domain is invalid
    // and gets the could-not-verify message; text that is not an address is invalid but gets an
    // empty status.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.address);
        transaction.setUserMail(QString::fromLatin1(row.address));
        // The check is already running as soon as the address is set, so it is pending until
        // settle() runs.
        EXPECT_TRUE(transaction.isCheckingMail());
        settle();
        // Validity and status are read only after the check has finished.
        EXPECT_FALSE(transaction.isCheckingMail());
        EXPECT_EQ(transaction.isMailValid(), row.valid);
        EXPECT_EQ(transaction.mailStatusString(), QString::fromUtf8(row.status));
    }
}

} // namespace

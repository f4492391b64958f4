// The application killed with kill -9 anywhere on a listing's road and started again: eBay, which
// keeps one item per UUID and answers a UUID it knows with 488 and that item, never holds two items
// of one listing. The sessions (tests/shell/kill/session) run on the desktop with its window
// manager, against the fake Trading API on loopback, in one home that outlives every kill.
#include "DWEBay2/types/EBayAddItemRequestType.h"
#include "DWEBay2/types/EBayItemType.h"
#include "DWEBay2/types/EBayVerifyAddItemRequestType.h"
#include "tests/support/EventGuard.h"
#include "tests/support/RewrittenDocument.h"
#include "tests/support/ebay/FakeTradingApi.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <csignal>
#include <gtest/gtest.h>
#include <initializer_list>
#include <mutex>
#include <unistd.h>

namespace {

QByteArray reply(const char* call, const char* ack, const QByteArray& inner)
{
    return QByteArray(R"(<?xml version="1.0" encoding="UTF-8"?><)") + call +
           R"(Response xmlns="urn:ebay:apis:eBLBaseComponents"><Ack>)" + ack + "</Ack>" + inner + "</" + call +
           "Response>";
}

const QByteArray kFees = "<Fees><Fee><Name>InsertionFee</Name><Fee currencyID=\"EUR\">0.35</Fee></Fee></Fees>";

// Where a session can be killed, each chosen by an event rather than a time.
enum class Moment {
    SheetVerifying, // the start sheet's own verification is at eBay
    Confirmed,      // the session said it pressed Return on the start sheet
    StartVerifying, // the start's verification is at eBay
    Listing,        // AddItem is at eBay, which listed the item and has not answered
    AnswerLeft,     // eBay's answer to AddItem has left it
    AnswerRead,     // the window has the answer
    Saving,         // the session said it saves the document
};

// One session of the application: its lines, and its end.
class Session
{
public:
    Session(const QString& home, const QStringList& arguments)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home);
        for (const char* folder : {"data", "config", "cache", "state", "run", "tmp"})
            QDir().mkpath(home + u'/' + QLatin1String(folder));
        QFile::setPermissions(home + QStringLiteral("/run"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
        environment.insert(QStringLiteral("XDG_STATE_HOME"), home + QStringLiteral("/state"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/run"));
        environment.insert(QStringLiteral("TMPDIR"), home + QStringLiteral("/tmp"));
        m_process.setProcessEnvironment(environment);
        // A process group of its own, so that the kill reaches the web engine's processes too.
        m_process.setChildProcessModifier([] { ::setpgid(0, 0); });
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] {
            while (m_process.canReadLine())
                m_lines << QString::fromUtf8(m_process.readLine()).trimmed();
        });
        m_process.start(QStringLiteral(DW_LISTING_SESSION), arguments);
    }
    ~Session()
    {
        if (m_process.state() != QProcess::NotRunning)
            kill();
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    bool said(const QString& line) const { return m_lines.contains(line); }
    const QStringList& lines() const { return m_lines; }
    bool hasFailed() const
    {
        return std::any_of(m_lines.cbegin(), m_lines.cend(),
                           [](const QString& line) { return line.startsWith(QLatin1String("failed")); });
    }
    bool hasEnded() const { return m_process.state() == QProcess::NotRunning; }
    void kill()
    {
        ::kill(-pid_t(m_process.processId()), SIGKILL);
        m_process.waitForFinished(30000);
    }
    int exitCode() const { return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1; }
    QString told()
    {
        return m_lines.join(u'\n') + u'\n' + QString::fromUtf8(m_process.readAllStandardError().right(4000));
    }

private:
    QProcess m_process;
    QStringList m_lines;
};

struct KillMoment
{
    const char* name;
    Moment moment;
};

// The documents of a trial.
enum class Documents {
    ThisRelease,    // as the window saves them
    Older,          // holding no identity, as an older release or a script wrote them
    OlderRewritten, // the same, and written again in other bytes after each kill: by another
                    // program's property-list writer and by an older release, by turns
};

// Three kills at each of the moments, each of a listing of its own; the next session lists that
// one again (the seller's retry) before it starts the next. A record of the UUID is on disk before
// an AddItem reaches eBay.
void killEachListingAndStartAgain(std::initializer_list<KillMoment> moments, Documents kind = Documents::ThisRelease)
{
    const bool olderDocuments = kind != Documents::ThisRelease;
    // The document killed last, as the seller's property-list tool, or an older release opening
    // and saving it, writes it again before the retry.
    int rewrites = 0;
    const auto rewriteIfAsked = [kind, &rewrites](const QString& path) {
        if (kind != Documents::OlderRewritten)
            return;
        if (rewrites++ % 2 == 0) {
            ASSERT_TRUE(dw::test::rewriteInOtherBytes(path, dw::test::RewrittenAs::Xml));
        } else {
            ASSERT_TRUE(dw::test::saveAsAnOlderRelease(path, QStringLiteral("Solid brass.")));
        }
    };
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString documents = home.filePath(QStringLiteral("documents"));
    ASSERT_TRUE(QDir().mkpath(documents));

    dw::test::FakeTradingApi ebay;
    std::mutex mutex;
    QMap<QString, QString> items;      // eBay's items by UUID
    QMap<QString, QStringList> listed; // their UUIDs by title
    QMap<QString, int> verified;       // verifications by title
    QString target;                    // the listing the session is to be killed on, and where
    Moment moment = Moment::SheetVerifying;
    int answersLeft = 0;
    int duplicates = 0; // AddItems answered with 488
    QStringList unkept; // UUIDs that reached eBay with no record of them on disk

    const auto titleOf = [](const std::shared_ptr<EBayItemType>& item) { return item ? item->title() : QString(); };
    const auto keptOnDisk = [&](const QString& uuid) {
        QDirIterator records(home.filePath(QStringLiteral("data")), QDir::Files, QDirIterator::Subdirectories);
        while (records.hasNext()) {
            const QString path = records.next();
            QFile record(path);
            if (path.contains(QLatin1String("/ListingRecords/")) && record.open(QIODevice::ReadOnly) &&
                record.read(32) == uuid.toLatin1())
                return true;
        }
        return false;
    };
    ebay.setResponder(QStringLiteral("VerifyAddItem"), [&](const dw::test::TradingApiRequest& request) {
        const auto verify = request.documentAs<EBayVerifyAddItemRequestType>();
        const QString title = titleOf(verify ? verify->item() : nullptr);
        std::lock_guard lock(mutex);
        const int count = ++verified[title];
        if (title == target &&
            ((moment == Moment::SheetVerifying && count == 1) || (moment == Moment::StartVerifying && count == 2)))
            return dw::test::FakeHttpReply{.stall = true};
        return dw::test::FakeHttpReply{.body = reply("VerifyAddItem", "Success", kFees)};
    });
    ebay.setResponder(QStringLiteral("AddItem"), [&](const dw::test::TradingApiRequest& request) {
        const auto add = request.documentAs<EBayAddItemRequestType>();
        const QString uuid = add && add->item() ? add->item()->uUID() : QString();
        const QString title = titleOf(add ? add->item() : nullptr);
        const bool kept = keptOnDisk(uuid);
        std::lock_guard lock(mutex);
        if (!kept)
            unkept << uuid;
        const bool known = items.contains(uuid);
        if (!known) {
            items.insert(uuid, QString::number(200000000001LL + items.size()));
            listed[title] << uuid;
        }
        const QByteArray itemID = items.value(uuid).toLatin1();
        if (title == target && moment == Moment::Listing)
            return dw::test::FakeHttpReply{.stall = true};
        if (title == target)
            ++answersLeft;
        duplicates += known ? 1 : 0;
        if (known)
            return dw::test::FakeHttpReply{.body = reply("AddItem", "Failure", dw::test::duplicateUUIDErrors(itemID))};
        return dw::test::FakeHttpReply{.body = reply("AddItem", "Success", "<ItemID>" + itemID + "</ItemID>" + kFees)};
    });

    QStringList titles;
    QStringList inFlight;         // the listings killed while eBay listed them
    QMap<QString, Moment> killed; // where each listing was killed
    QStringList told;             // what every session said
    for (int round = 0; round < 3; ++round) {
        for (const auto& row : moments) {
            const QString title = QStringLiteral("lamp%1").arg(titles.size() + 1);
            SCOPED_TRACE(std::string(row.name) + ", " + title.toStdString());
            QStringList arguments{ebay.url()};
            if (olderDocuments)
                arguments.prepend(QStringLiteral("--older"));
            if (!titles.isEmpty()) {
                arguments << documents + u'/' + titles.last() + QStringLiteral(".qvlisting");
                ASSERT_NO_FATAL_FAILURE(rewriteIfAsked(arguments.last()));
            }
            arguments << documents + u'/' + title + QStringLiteral(".qvlisting");
            titles << title;
            {
                std::lock_guard lock(mutex);
                target = title;
                moment = row.moment;
                answersLeft = 0;
            }
            Session session(home.path(), arguments);
            const auto reached = [&] {
                std::lock_guard lock(mutex);
                switch (row.moment) {
                case Moment::SheetVerifying:
                    return verified.value(title) >= 1;
                case Moment::StartVerifying:
                    return verified.value(title) >= 2;
                case Moment::Confirmed:
                    return session.said(QStringLiteral("confirmed ") + title);
                case Moment::Listing:
                    return !listed.value(title).isEmpty();
                case Moment::AnswerLeft:
                    return answersLeft > 0;
                case Moment::AnswerRead:
                    return session.said(QStringLiteral("answered ") + title);
                case Moment::Saving:
                    return session.said(QStringLiteral("saving ") + title);
                }
                return false;
            };
            ASSERT_TRUE(
                QTest::qWaitFor([&] { return reached() || session.hasEnded(); }, dw::test::kEventGuardMilliseconds))
                << session.told().toStdString();
            ASSERT_FALSE(session.hasEnded()) << session.told().toStdString();
            session.kill();
            ASSERT_FALSE(session.hasFailed()) << session.told().toStdString();
            told << session.lines();
            if (row.moment == Moment::Listing)
                inFlight << title;
            killed.insert(title, row.moment);
        }
    }
    // The last listing killed is listed again, and the session ends.
    QStringList lastArguments{ebay.url(), documents + u'/' + titles.last() + QStringLiteral(".qvlisting")};
    ASSERT_NO_FATAL_FAILURE(rewriteIfAsked(lastArguments.last()));
    if (olderDocuments)
        lastArguments.prepend(QStringLiteral("--older"));
    Session last(home.path(), lastArguments);
    ASSERT_TRUE(QTest::qWaitFor([&] { return last.hasEnded(); }, dw::test::kEventGuardMilliseconds))
        << last.told().toStdString();
    ASSERT_EQ(last.exitCode(), 0) << last.told().toStdString();
    told << last.lines();

    // Started again, a listing whose AddItem eBay kept unanswered is said to be maybe listed, and
    // eBay settles the retry with 488.
    for (const QString& title : std::as_const(inFlight)) {
        SCOPED_TRACE(title.toStdString());
        EXPECT_TRUE(std::any_of(told.cbegin(), told.cend(), [&](const QString& line) {
            return line.startsWith(QStringLiteral("sheet ") + title + u':') &&
                   line.contains(QLatin1String("may already be listed"));
        })) << told.join(u'\n').toStdString();
    }

    // Its document, opened again, said so at once, before its start sheet; one killed while it was
    // still verified (no AddItem had left) said nothing of the kind.
    for (auto it = killed.cbegin(); it != killed.cend(); ++it) {
        const QString& title = it.key();
        SCOPED_TRACE(title.toStdString());
        const qsizetype alert = told.indexOf(QStringLiteral("alert “%1” may already be listed").arg(title));
        if (it.value() == Moment::Listing) {
            const qsizetype opened = told.lastIndexOf(QStringLiteral("listing ") + title);
            qsizetype sheet = told.size();
            for (qsizetype index = opened; index < told.size(); ++index) {
                if (told.at(index).startsWith(QStringLiteral("sheet ") + title + u':')) {
                    sheet = index;
                    break;
                }
            }
            EXPECT_TRUE(alert > opened && alert < sheet) << told.join(u'\n').toStdString();
        } else if (it.value() == Moment::SheetVerifying || it.value() == Moment::StartVerifying) {
            EXPECT_LT(alert, 0) << told.join(u'\n').toStdString();
        }
    }

    std::lock_guard lock(mutex);
    EXPECT_GE(duplicates, inFlight.size());
    EXPECT_TRUE(unkept.isEmpty()) << "no AddItem before its UUID was on disk: " << unkept.join(u' ').toStdString();
    for (const QString& title : titles) {
        SCOPED_TRACE(title.toStdString());
        EXPECT_EQ(listed.value(title).size(), 1) << "one item per listing";
        EXPECT_TRUE(told.contains(QStringLiteral("saved ") + title)) << "its document holds it";
    }
}

} // namespace

// Before any AddItem left, while the listing is verified: by the start sheet, and at the start.
TEST(KillTrial, KilledWhileVerifiedAndStartedAgainEachListingIsOneItem)
{
    killEachListingAndStartAgain({
        {"while the start sheet verifies", Moment::SheetVerifying},
        {"while the start is verified", Moment::StartVerifying},
    });
}

// Before any AddItem left: just after Start Auction is confirmed.
TEST(KillTrial, KilledJustAfterTheStartIsConfirmedAndStartedAgainEachListingIsOneItem)
{
    killEachListingAndStartAgain({
        {"just after Start Auction is confirmed", Moment::Confirmed},
    });
}

// While AddItem is out: while eBay lists it, as eBay's answer leaves.
TEST(KillTrial, KilledWhileEbayListsAndStartedAgainEachListingIsOneItem)
{
    killEachListingAndStartAgain({
        {"while eBay lists it", Moment::Listing},
        {"as eBay's answer leaves", Moment::AnswerLeft},
    });
}

// Once the window has eBay's answer: before and while the document is saved.
TEST(KillTrial, KilledOnceTheAnswerCameAndStartedAgainEachListingIsOneItem)
{
    killEachListingAndStartAgain({
        {"once the window has the answer", Moment::AnswerRead},
        {"while the document is saved", Moment::Saving},
    });
}

// Documents an older release or a script wrote, which hold no identity (the listing known only by
// its file): killed while AddItem is out, opened again, each is told and is still one item.
TEST(KillTrial, AnOlderDocumentWithoutAnIdentityKilledWhileEbayListsIsOneItem)
{
    killEachListingAndStartAgain(
        {
            {"while eBay lists it", Moment::Listing},
            {"as eBay's answer leaves", Moment::AnswerLeft},
        },
        Documents::Older);
}

// The same documents, each written again after the kill, by turns by another program's
// property-list writer (as XML, its keys and objects in other orders) and by an older release
// (which gives it a unique ID and writes the description's RTF its own way): what it holds is the
// same listing, so it is told at its open and is still one item.
TEST(KillTrial, AnOlderDocumentRewrittenInOtherBytesAfterTheKillIsOneItem)
{
    killEachListingAndStartAgain(
        {
            {"while eBay lists it", Moment::Listing},
            {"as eBay's answer leaves", Moment::AnswerLeft},
        },
        Documents::OlderRewritten);
}

// The buyer-data form: its validation, warnings, mail addresses, terms line and status line.
#include "PaySheetFixture.h"

#include "DWPayment/DWPPaySheetControllerForTesting.h"
#include "DWPayment/DWPStoreWidgets.h"
#include "DWPayment/DWPUnsettledPurchases.h"
#include "DWPayment/DWPUserDefaultsKeys.h"
#include "DWPayment/NSString+DWPExtensions.h"
#include "DWPayment/WebView+DWResizing.h"
#include "platform/widgets/DesktopServicesForTesting.h"

#include "platform/core/BackgroundWork.h"
#include "platform/core/ConsoleLog.h"
#include "platform/core/ConsoleOutput.h"
#include "platform/core/DWAssert.h"
#include "platform/network/HttpClient.h"
#include "platform/widgets/DesktopServices.h"
#include "tests/support/HeldCall.h"
#include "tests/support/HostileRemotes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <functional>
#include <mutex>
#include <unistd.h>

namespace {

using dw::test::FakeHttpReply;
using dw::test::Gate;
using dw::test::waitUntil;

using PaySheet = dw::test::PaySheetTest;

QString indicatorOf(DWPPaySheetController* sheet, int tag)
{
    return sheet->udiElement(DWPUDIIndicator, tag)->property("udiIndicator").toString();
}

TEST_F(PaySheet, FormValidation)
{
    DWPPaySheetController* sheet = openSheet();
    next();
    ASSERT_EQ(sheet->step(), 1);

    // An empty form: every empty field and the terms are errors.
    for (int tag : {DWPUDINameTag, DWPUDIStreetTag, DWPUDICityTag, DWPUDIZipCodeTag})
        qobject_cast<QLineEdit*>(sheet->udiElement(DWPUDIInput, tag))->clear();
    EXPECT_EQ(sheet->showUDIStatusIndicators(true), DWPUDIError);
    EXPECT_EQ(sheet->udiStatusText(), QStringLiteral("Please fill out all of the fields with valid inputs."));
    for (int tag : {DWPUDINameTag, DWPUDIStreetTag, DWPUDICityTag, DWPUDIZipCodeTag, DWPUDITacTag})
        EXPECT_EQ(indicatorOf(sheet, tag), QStringLiteral("error")) << tag;

    m_dnsResponder = [](const QByteArray& query) { return dw::test::mxReply(query, {{10, "mx.example.com"}}); };
    fillForm();
    auto* name = qobject_cast<QLineEdit*>(sheet->udiElement(DWPUDIInput, DWPUDINameTag));
    sheet->setNameBlacklist({QStringLiteral("test")});
    const struct
    {
        const char* name;
        int state;
    } names[] = {{"12345", DWPUDIError},
                 {"A1", DWPUDIValid},
                 {"", DWPUDIError},
                 {"Test", DWPUDIError},
                 {"Γιώργος Παπαδόπουλος", DWPUDIValid},
                 {"Иван Петров", DWPUDIValid},
                 {"王小明", DWPUDIValid},
                 {"٣٤٥ ١٢", DWPUDIError}, // digits of another script are no name either
                 {"Dunmerrow's <b>", DWPUDIValid}};
    for (const auto& row : names) {
        name->setText(QString::fromUtf8(row.name));
        EXPECT_EQ(sheet->validateUDIForTag(DWPUDINameTag), row.state) << row.name;
    }
    EXPECT_EQ(name->text(), QStringLiteral("Dunmerrow's <b>")); // shown as typed

    // A pasted control character never reaches the order: the field and the transaction drop it.
    const QString pasted = QStringLiteral("Ada\u0001 Buyer\u001B");
    name->setText(pasted);
    Q_EMIT name->textEdited(pasted);
    EXPECT_EQ(name->text(), QStringLiteral("Ada Buyer"));
    EXPECT_EQ(sheet->transaction()->userName(), QStringLiteral("Ada Buyer"));

    qobject_cast<QCheckBox*>(sheet->udiElement(DWPUDICheckbox, DWPUDITacTag))->setChecked(false);
    next();
    EXPECT_EQ(sheet->step(), 1);
    EXPECT_EQ(sheet->udiStatusText(), QStringLiteral("You have to accept the Terms & Conditions to continue."));

    // A German buyer has no VAT fields and the VAT field is always valid; a French one has them.
    sheet->transaction()->setUserCountry(QStringLiteral("DE"));
    settle();
    EXPECT_TRUE(waitUntil([&] { return !DWPPaySheetControllerForTesting::areVATFieldsShown(*sheet); }));
    EXPECT_EQ(sheet->validateUDIForTag(DWPUDIVatTag), DWPUDIValid);
    sheet->transaction()->setUserCountry(QStringLiteral("FR"));
    EXPECT_TRUE(waitUntil([&] { return DWPPaySheetControllerForTesting::areVATFieldsShown(*sheet); }));
    EXPECT_EQ(qobject_cast<QComboBox*>(sheet->udiElement(DWPUDIInput, DWPUDICountryTag))->currentData(),
              QStringLiteral("FR"));
}

TEST_F(PaySheet, WarningsOnlyNeedASecondNext)
{
    DWPPaySheetController* sheet = openSheet();
    next();
    fillForm(); // the fake DNS knows no mail server: a plausible address is only a warning
    EXPECT_EQ(sheet->validateUDI(), DWPUDIWarning);
    next();
    EXPECT_EQ(sheet->step(), 1);
    EXPECT_EQ(sheet->udiStatusText(),
              QStringLiteral("We could not verify the mail address. If you are sure that your input is correct, click "
                             "on the “Next Step” button again."));
    EXPECT_EQ(indicatorOf(sheet, DWPUDIMailTag), QStringLiteral("warning"));
    next();
    EXPECT_EQ(sheet->step(), 2);
}

// The buyer types a real address of today's internet: a long top-level name, an internationalised
// domain as typed and in its punycode form. Each has a mail server, so Next goes on at once; an
// address that is no address still stops the buyer.
TEST_F(PaySheet, AnyRealMailAddressTakesTheBuyerOn)
{
    m_dnsResponder = [](const QByteArray& query) { return dw::test::mxReply(query, {{10, "mx.example.net"}}); };
    const struct
    {
        const char* address;
        bool goesOn;
    } rows[] = {
        {"anna@studio.photography", true},
        {"ivan@пример.рф", true},
        {"anna@xn--e1afmkfd.xn--p1ai", true},
        {"anna@studio.p", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.address);
        delete m_sheet;
        DWPPaySheetController* sheet = openSheet();
        next();
        fillForm();
        auto* mail = qobject_cast<QLineEdit*>(sheet->udiElement(DWPUDIInput, DWPUDIMailTag));
        ASSERT_NE(mail, nullptr);
        mail->clear();
        // Key by key, as a keyboard of the domain's script types them.
        for (const QChar c : QString::fromUtf8(row.address)) {
            if (c.unicode() < 0x80)
                QTest::keyClick(mail, char(c.unicode()));
            else
                QTest::sendKeyEvent(QTest::Click, mail, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
        ASSERT_EQ(sheet->transaction()->userMail(), QString::fromUtf8(row.address));
        settle();
        next();
        EXPECT_EQ(sheet->step(), row.goesOn ? 2 : 1);
        EXPECT_EQ(indicatorOf(sheet, DWPUDIMailTag), row.goesOn ? QString() : QStringLiteral("error"));
        if (!row.goesOn) {
            EXPECT_EQ(sheet->udiStatusText(), QStringLiteral("Please fill out all of the fields with valid inputs."));
        }
    }
}

TEST_F(PaySheet, TermsLine)
{
    DWPPaySheetController* sheet = openSheet();
    DWPLinkTextField* terms = sheet->tacTextField();
    EXPECT_EQ(terms->plainText(), QStringLiteral("I accept the Terms & Conditions."));
    EXPECT_EQ(terms->url().path(), QStringLiteral("/About/AGB.html"));
    EXPECT_EQ(terms->url().fragment(), QStringLiteral("Terms"));
    EXPECT_EQ(terms->urlToolTip(), QStringLiteral("Click to see."));

    QList<QUrl> opened;
    const auto previous = dw::setDesktopURLOpener([&opened](const QUrl& url) {
        opened.append(url);
        return true;
    });
    auto* box = qobject_cast<QCheckBox*>(sheet->udiElement(DWPUDICheckbox, DWPUDITacTag));
    const bool before = box->isChecked();
    terms->mouseDownOnLink(false); // beside the link: the box toggles
    EXPECT_NE(box->isChecked(), before);
    terms->mouseDownOnLink(true); // on the link: the page opens, the box stays
    EXPECT_NE(box->isChecked(), before);
    EXPECT_EQ(opened, QList<QUrl>{terms->url()});
    dw::setDesktopURLOpener(previous);
}

TEST_F(PaySheet, ATypedAddressGoesOnWithoutWaitingForItsCheck)
{
    DWPPaySheetController* sheet = openSheet();
    next();
    fillForm(); // the fake DNS knows no mail server: the address is only plausible
    auto* mail = qobject_cast<QLineEdit*>(sheet->udiElement(DWPUDIInput, DWPUDIMailTag));
    auto* mailStatus = qobject_cast<QLabel*>(sheet->udiElement(DWPUDIStatusText, DWPUDIMailTag));
    EXPECT_EQ(mailStatus->text(), QStringLiteral("We could not verify this address."));

    // The buyer types another address; the mail server's answer comes only after Next.
    Gate dns;
    m_dnsResponder = [&dns](const QByteArray& query) {
        dns.wait();
        return dw::test::mxReply(query, {{10, "mx.example.org"}});
    };
    mail->clear();
    QTest::keyClicks(mail, QStringLiteral("buyer@example.org"));
    EXPECT_TRUE(mailStatus->text().isEmpty()); // editing clears what the last check said
    EXPECT_EQ(sheet->transaction()->userMail(), QStringLiteral("buyer@example.org"));
    ASSERT_TRUE(sheet->transaction()->isCheckingMail());
    sheet->nextButton()->click();
    EXPECT_EQ(sheet->step(), 1);
    // The buyer sees what Next waits for, and cannot ask twice.
    EXPECT_EQ(sheet->udiStatusText(), QStringLiteral("Please wait while we check your entries…"));
    EXPECT_FALSE(sheet->nextButton()->isEnabled());

    dns.open();
    ASSERT_TRUE(waitUntil([&] { return sheet->step() == 2; }));
    EXPECT_TRUE(sheet->transaction()->isMailValid());
}

TEST_F(PaySheet, TheStatusLineGrowsWithItsText)
{
    // Both checks fail on the other side, so the longest status text names "some of the fields".
    m_vies.addRoute({.path = dw::test::kVatServicePath},
                    FakeHttpReply{.status = 500, .body = dw::test::soapFault("MS_UNAVAILABLE")});
    auto& defaults = dw::UserDefaults::standard();
    defaults.setObject(QStringLiteral("FR12345678901"), QString::fromLatin1(dw::payment::DWPUserVatId));
    defaults.setObject(true, QString::fromLatin1(dw::payment::DWPUserUsesVat));
    DWPPaySheetController* sheet = openSheet();
    next();
    fillForm(); // the fake DNS knows no mail server
    sheet->transaction()->setUserCountry(QStringLiteral("FR"));
    settle();
    ASSERT_TRUE(waitUntil(
        [&] { return DWPPaySheetControllerForTesting::areVATFieldsShown(*sheet) && !sheet->isWindowResizing(); }));
    const auto* line = sheet->findChild<QLabel*>(QStringLiteral("udiStatusLine"));
    ASSERT_NE(line, nullptr);
    const int before = sheet->placeholderView()->height();

    next();
    ASSERT_TRUE(waitUntil(
        [&] { return DWPPaySheetControllerForTesting::isUDIStatusLineShown(*sheet) && !sheet->isWindowResizing(); }));
    ASSERT_TRUE(sheet->udiStatusText().startsWith(
        QStringLiteral("We could not verify the mail address. We could not check your VAT ID")))
        << sheet->udiStatusText().toStdString();
    // The text runs to more than one line's room, and all of it shows.
    EXPECT_GT(line->heightForWidth(line->width()), 30 - 6);
    EXPECT_GE(line->height(), line->heightForWidth(line->width()));
    // The window manager may confirm the animation's last frame after the animation has ended.
    const auto formFollowsLine = [&] { return sheet->placeholderView()->height() == before + line->height() + 6; };
    EXPECT_TRUE(waitUntil(formFollowsLine))
        << sheet->placeholderView()->height() << " != " << before << " + " << line->height() << " + 6";

    // Another text: the form follows the line's new height; hiding the line gives all back.
    qobject_cast<QCheckBox*>(sheet->udiElement(DWPUDICheckbox, DWPUDITacTag))->setChecked(false);
    next();
    ASSERT_TRUE(waitUntil([&] { return !sheet->isWindowResizing(); }));
    ASSERT_EQ(sheet->udiStatusText(), QStringLiteral("Please fill out all of the fields with valid inputs."));
    EXPECT_GE(line->height(), std::max(30 - 6, line->heightForWidth(line->width())));
    EXPECT_TRUE(waitUntil(formFollowsLine))
        << sheet->placeholderView()->height() << " != " << before << " + " << line->height() << " + 6";
    sheet->showUDIStatusIndicators(false);
    ASSERT_TRUE(waitUntil(
        [&] { return !DWPPaySheetControllerForTesting::isUDIStatusLineShown(*sheet) && !sheet->isWindowResizing(); }));
    EXPECT_TRUE(waitUntil([&] { return sheet->placeholderView()->height() == before; }))
        << sheet->placeholderView()->height() << " != " << before;
}

} // namespace

// The country menu in the buyer's language, and the prices and VAT that follow the country and the
// VAT-ID check.
#include "PaySheetFixture.h"

#include "DWPayment/DWPPaySheetControllerForTesting.h"
#include "DWPayment/DWPStoreWidgets.h"
#include "DWPayment/DWPUnsettledPurchases.h"
#include "DWPayment/DWPUserDefaultsKeys.h"
#include "DWPayment/NSString+DWPExtensions.h"
#include "DWPayment/WebView+DWResizing.h"

#include "platform/core/BackgroundWork.h"
#include "platform/core/ConsoleLog.h"
#include "platform/core/ConsoleOutput.h"
#include "platform/core/DWAssert.h"
#include "platform/network/HttpClient.h"
#include "platform/widgets/DesktopServices.h"
#include "tests/support/HeldCall.h"
#include "tests/support/HostileRemotes.h"

#include <QApplication>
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
#include <QScopeGuard>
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

using dw::test::evaluate;
using dw::test::FakeHttpReply;
using dw::test::waitUntil;

using PaySheet = dw::test::PaySheetTest;

using dw::test::Gate;

QString itemPrices(DWPPaySheetController* sheet)
{
    return evaluate(sheet->bomWebView(),
                    QStringLiteral("Array.from(document.querySelectorAll('.price')).map(e => e.textContent).join('|')"))
        .toString();
}

TEST_F(PaySheet, CountryMenuNamesCountriesInTheBuyersLanguage)
{
    dw::UserDefaults::standard().setObject(QStringLiteral("fr"), QString::fromLatin1(dw::payment::DWPUserLanguage));
    DWPPaySheetController* sheet = openSheet();
    auto* menu = qobject_cast<QComboBox*>(sheet->udiElement(DWPUDIInput, DWPUDICountryTag));
    ASSERT_NE(menu, nullptr);
    // The configured countries first, in their order, then a separator and the rest by name.
    const QStringList top{QStringLiteral("Allemagne"), QStringLiteral("États-Unis"), QStringLiteral("Royaume-Uni"),
                          QStringLiteral("Canada"), QStringLiteral("France")};
    for (int i = 0; i < top.size(); ++i)
        EXPECT_EQ(menu->itemText(i), top.at(i));
    EXPECT_EQ(menu->itemData(1), QStringLiteral("US"));
    EXPECT_TRUE(menu->itemText(top.size()).isEmpty()); // the separator
    const int austria = menu->findData(QStringLiteral("AT"));
    EXPECT_EQ(menu->itemText(austria), QStringLiteral("Autriche"));
    int germanies = 0;
    for (int i = 0; i < menu->count(); ++i)
        germanies += menu->itemData(i) == QStringLiteral("DE") ? 1 : 0;
    EXPECT_EQ(germanies, 1); // listed once, at the top
    // Parts of other countries are no choice of their own, except those outside the EU's VAT area.
    EXPECT_EQ(menu->findData(QStringLiteral("DG")), -1);
    EXPECT_EQ(menu->findData(QStringLiteral("TA")), -1);
    for (const char* territory : {"IC", "EA", "AX", "GF", "GP", "MQ", "RE", "YT"})
        EXPECT_NE(menu->findData(QString::fromLatin1(territory)), -1) << territory;
    EXPECT_EQ(menu->itemText(menu->findData(QStringLiteral("IC"))), QStringLiteral("Îles Canaries"));
    EXPECT_NE(menu->findData(QStringLiteral("ES")), -1);
}

TEST_F(PaySheet, CountryMenuNamesTheCountriesNotTheLanguage)
{
    // Germany's name in each language; the language's own name, which no entry may begin with as a
    // word of its own (a name cut out of a locale's name would: "中文（德国）"); two countries the
    // language's collation orders otherwise than their code points; and the two Spanish
    // territories outside the EU's VAT area, whose buyers must find them by their own names.
    const struct
    {
        const char* language;
        const char* germany;
        const char* languageName;
        const char* earlier;
        const char* later;
        const char* canaryIslands;
        const char* ceutaAndMelilla;
    } rows[] = {
        {"zh", "德国", "中文", "阿根廷", "巴西", "加纳利群岛", "休达及梅利利亚"},
        {"ko", "독일", "한국어", nullptr, nullptr, "카나리아 제도", "세우타 및 멜리야"},
        {"ja", "ドイツ", "日本語", nullptr, nullptr, "カナリア諸島", "セウタ・メリリャ"},
        {"el", "Γερμανία", "Ελληνικά", "Αγκόλα", "Αίγυπτος", "Κανάριοι Νήσοι", "Θέουτα και Μελίγια"},
        {"ar", "ألمانيا", "العربية", "إثيوبيا", "أذربيجان", "جزر الكناري", "سيوتا وميليلا"},
        {"de", "Deutschland", "Deutsch", "Österreich", "Pakistan", "Kanarische Inseln", "Ceuta und Melilla"},
        {"fr", "Allemagne", "français", "Égypte", "Espagne", "Îles Canaries", "Ceuta et Melilla"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.language);
        dw::UserDefaults::standard().setObject(QString::fromLatin1(row.language),
                                               QString::fromLatin1(dw::payment::DWPUserLanguage));
        delete m_sheet;
        DWPPaySheetController* sheet = openSheet();
        auto* menu = qobject_cast<QComboBox*>(sheet->udiElement(DWPUDIInput, DWPUDICountryTag));
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->itemText(menu->findData(QStringLiteral("DE"))), QString::fromUtf8(row.germany));
        EXPECT_EQ(menu->itemText(menu->findData(QStringLiteral("IC"))), QString::fromUtf8(row.canaryIslands));
        EXPECT_EQ(menu->itemText(menu->findData(QStringLiteral("EA"))), QString::fromUtf8(row.ceutaAndMelilla));
        EXPECT_GT(menu->count(), 200);
        const QString language = QString::fromUtf8(row.languageName);
        for (int i = 0; i < menu->count(); ++i) {
            const QString name = menu->itemText(i);
            EXPECT_FALSE(name.startsWith(language, Qt::CaseInsensitive) &&
                         (name.size() == language.size() || !name.at(language.size()).isLetter()))
                << name.toStdString();
        }
        if (row.earlier) {
            const int earlier = menu->findText(QString::fromUtf8(row.earlier));
            const int later = menu->findText(QString::fromUtf8(row.later));
            EXPECT_NE(earlier, -1);
            EXPECT_LT(earlier, later);
        }
    }
}

TEST_F(PaySheet, EveryItemPriceFollowsTheVatCheckAndTheCountry)
{
    // A returning French company whose stored VAT ID the service confirms only after the store
    // page is up.
    auto& defaults = dw::UserDefaults::standard();
    defaults.setObject(QStringLiteral("FR"), QString::fromLatin1(dw::payment::DWPUserCountry));
    defaults.setObject(true, QString::fromLatin1(dw::payment::DWPUserUsesVat));
    defaults.setObject(QStringLiteral("FR12345678901"), QString::fromLatin1(dw::payment::DWPUserVatId));
    Gate vies;
    m_vies.addRoute({.path = dw::test::kVatServicePath}, [&vies](const dw::test::FakeHttpRequest&) {
        vies.wait();
        return FakeHttpReply{.body = dw::test::checkVatReply("true")};
    });
    // Only the gate ends the check: on a busy machine the page may take longer than the service's
    // usual limit.
    DWPVatIdTester::setServiceConfiguration({m_vies.url(QString::fromLatin1(dw::test::kVatServicePath)),
                                             QString::fromLatin1(dw::test::kVatNamespace),
                                             int(dw::test::kEventGuardMilliseconds / 1000)});
    DWPPaySheetController* sheet = openSheet();
    qsizetype items = 0;
    for (const auto& group : sheet->transaction()->shoppingCart()->saleItemGroups())
        items += group->fullItems().size();
    auto every = [items](const QString& price) { return QStringList(items, price).join(QLatin1Char('|')); };
    ASSERT_TRUE(sheet->transaction()->isCheckingVat());
    EXPECT_EQ(itemPrices(sheet), every(QStringLiteral("€\u00a011.90")));

    vies.open();
    ASSERT_TRUE(waitUntil([&] { return !sheet->transaction()->isCheckingVat(); }));
    EXPECT_FALSE(sheet->transaction()->userHasToPayVAT());
    ASSERT_TRUE(waitUntil([&] { return itemPrices(sheet) == every(QStringLiteral("€\u00a010.00")); }))
        << itemPrices(sheet).toStdString();
    ASSERT_TRUE(waitUntil([&] {
        return evaluate(sheet->bomWebView(), QStringLiteral("document.getElementById('totalPrice').textContent")) ==
               sheet->transaction()->finalPriceStringValue();
    }));

    // Same amounts, no VAT either way, another currency: the items follow all the same.
    sheet->transaction()->setUserCountry(QStringLiteral("US"));
    ASSERT_TRUE(waitUntil([&] { return itemPrices(sheet) == every(QStringLiteral("$\u00a010.00")); }))
        << itemPrices(sheet).toStdString();
}

TEST_F(PaySheet, ASilentVatServiceHoldsOnlyACompanyAndOnlyForItsTimeLimit)
{
    // The service takes every call and never answers; its limit here is four seconds, room enough
    // for a click while a check runs.
    m_vies.addRoute({.path = dw::test::kVatServicePath}, FakeHttpReply{.stall = true});
    DWPVatIdTester::setServiceConfiguration(
        {m_vies.url(QString::fromLatin1(dw::test::kVatServicePath)), QString::fromLatin1(dw::test::kVatNamespace), 4});
    m_dnsResponder = [](const QByteArray& query) { return dw::test::mxReply(query, {{10, "mx.example.com"}}); };
    auto& defaults = dw::UserDefaults::standard();
    defaults.setObject(QStringLiteral("FR12345678901"), QString::fromLatin1(dw::payment::DWPUserVatId));
    DWPPaySheetController* sheet = openSheet();
    next();
    fillForm();
    auto* usesVat = sheet->viewAtStep(1)->findChild<QCheckBox*>(QStringLiteral("usesVatId"));
    ASSERT_NE(usesVat, nullptr);

    // A consumer in France: a check for the country's stored ID runs, and concerns nobody.
    sheet->transaction()->setUserCountry(QStringLiteral("FR"));
    ASSERT_TRUE(waitUntil(
        [&] { return DWPPaySheetControllerForTesting::areVATFieldsShown(*sheet) && !sheet->isWindowResizing(); }));
    ASSERT_FALSE(usesVat->isChecked());
    ASSERT_TRUE(sheet->transaction()->isCheckingVat());
    sheet->nextButton()->click();
    ASSERT_TRUE(waitUntil([&] { return sheet->step() == 2; }));
    previous();
    ASSERT_EQ(sheet->step(), 1);

    // A company waits, is told so, and gets the warning once the limit is up.
    waitForStep();
    usesVat->setChecked(true);
    sheet->transaction()->setUserVatId(QStringLiteral("FR 12 345 678 902"));
    ASSERT_TRUE(sheet->transaction()->isCheckingVat());
    sheet->nextButton()->click();
    EXPECT_EQ(sheet->step(), 1);
    EXPECT_EQ(sheet->udiStatusText(), QStringLiteral("Please wait while we check your entries…"));
    EXPECT_FALSE(sheet->nextButton()->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return !sheet->transaction()->isCheckingVat(); }));
    EXPECT_TRUE(sheet->transaction()->vatErrorOnServer());
    ASSERT_TRUE(waitUntil([&] { return sheet->nextButton()->isEnabled() && !sheet->isWindowResizing(); }));
    EXPECT_TRUE(sheet->udiStatusText().startsWith(QStringLiteral("We could not check your VAT ID")))
        << sheet->udiStatusText().toStdString();
    EXPECT_EQ(sheet->step(), 1);
    next();
    EXPECT_EQ(sheet->step(), 2);
}

// A company whose ID the service could not check pays VAT: it learns so, with the amount, before it
// goes on, and may have the ID checked once more.
TEST_F(PaySheet, ACompanyWhoseIdCannotBeCheckedIsToldItPaysVatAndMayCheckAgain)
{
    // The service fails until it is back.
    auto down = std::make_shared<std::atomic<bool>>(true);
    m_vies.addRoute({.path = dw::test::kVatServicePath}, [down](const dw::test::FakeHttpRequest&) {
        return *down ? FakeHttpReply{.status = 500, .body = dw::test::soapFault("MS_UNAVAILABLE")}
                     : FakeHttpReply{.body = dw::test::checkVatReply("true")};
    });
    m_dnsResponder = [](const QByteArray& query) { return dw::test::mxReply(query, {{10, "mx.example.com"}}); };
    DWPPaySheetController* sheet = openSheet();
    next();
    fillForm();
    sheet->transaction()->setUserCountry(QStringLiteral("FR"));
    ASSERT_TRUE(waitUntil(
        [&] { return DWPPaySheetControllerForTesting::areVATFieldsShown(*sheet) && !sheet->isWindowResizing(); }));
    settle();
    sheet->viewAtStep(1)->findChild<QCheckBox*>(QStringLiteral("usesVatId"))->setChecked(true);
    auto* vatEdit = qobject_cast<QLineEdit*>(sheet->udiElement(DWPUDIInput, DWPUDIVatTag));
    vatEdit->selectAll();
    QTest::keyClicks(vatEdit, QStringLiteral("FR 40 303 265 045"));
    settle();
    ASSERT_TRUE(sheet->transaction()->vatErrorOnServer());
    const QString withVat = sheet->transaction()->finalPriceStringValue();
    const QString net =
        u"€ " +
        dw::currencyValue(QString::number(
            sheet->transaction()->shoppingCart()->totalForCurrency(QStringLiteral("EUR"), std::nullopt).value_or(0)));
    ASSERT_NE(withVat, net);

    next();
    EXPECT_EQ(sheet->step(), 1);
    const QString told = sheet->udiStatusText();
    EXPECT_TRUE(told.contains(QStringLiteral("you pay VAT: %1 in all instead of %2").arg(withVat, net)))
        << told.toStdString();
    auto* checkAgain = sheet->findChild<QPushButton*>(QStringLiteral("checkVatAgainButton"));
    ASSERT_NE(checkAgain, nullptr);
    ASSERT_TRUE(checkAgain->isVisible());

    // Checked once more, the ID is confirmed: no VAT, and Next goes on at once.
    *down = false;
    QTest::mouseClick(checkAgain, Qt::LeftButton);
    settle();
    ASSERT_TRUE(waitUntil([&] { return !sheet->transaction()->isCheckingVat(); }));
    EXPECT_TRUE(sheet->transaction()->isVatValid());
    EXPECT_FALSE(checkAgain->isVisible());
    EXPECT_EQ(sheet->transaction()->finalPriceStringValue(), net);
    EXPECT_FALSE(sheet->udiStatusText().contains(QStringLiteral("you pay VAT")))
        << "the text of the failed check stands beside the corrected total";
    next();
    EXPECT_EQ(sheet->step(), 2);
}

// A VAT ID found not valid is said so at its field, not only by the red mark and the form's line
// that asks for valid inputs everywhere; and the field shows the longest form of an ID whole, also
// at a large desktop font.
TEST_F(PaySheet, AVatIdThatIsNotValidIsSaidSoAtItsFieldAndShownWhole)
{
    // The service knows none of the IDs, until the right one comes.
    auto known = std::make_shared<std::atomic<bool>>(false);
    m_vies.addRoute({.path = dw::test::kVatServicePath}, [known](const dw::test::FakeHttpRequest&) {
        return FakeHttpReply{.body = dw::test::checkVatReply(*known ? "true" : "false")};
    });
    m_dnsResponder = [](const QByteArray& query) { return dw::test::mxReply(query, {{10, "mx.example.com"}}); };
    const QFont before = QApplication::font();
    QFont large = before;
    large.setPointSize(14);
    QApplication::setFont(large);
    const auto restoreFont = qScopeGuard([&] { QApplication::setFont(before); });

    DWPPaySheetController* sheet = openSheet();
    next();
    fillForm();
    sheet->transaction()->setUserCountry(QStringLiteral("FR"));
    ASSERT_TRUE(waitUntil(
        [&] { return DWPPaySheetControllerForTesting::areVATFieldsShown(*sheet) && !sheet->isWindowResizing(); }));
    settle();
    sheet->viewAtStep(1)->findChild<QCheckBox*>(QStringLiteral("usesVatId"))->setChecked(true);
    auto* vatEdit = qobject_cast<QLineEdit*>(sheet->udiElement(DWPUDIInput, DWPUDIVatTag));
    auto* status = qobject_cast<QLabel*>(sheet->udiElement(DWPUDIStatusText, DWPUDIVatTag));
    auto* indicator = sheet->udiElement(DWPUDIIndicator, DWPUDIVatTag);
    ASSERT_NE(vatEdit, nullptr);
    ASSERT_NE(status, nullptr);

    const struct
    {
        const char* name;
        const char* id;
        const char* said;
    } rows[] = {
        {"refused by the service", "FR99912345678", "This VAT ID is not valid."},
        {"the longest form, refused", "NL123456789B01", "VAT ID not valid for selected country"},
        {"too short to be one", "FR1234", "This VAT ID is not valid."},
        {"of another country", "DE123456789", "VAT ID not valid for selected country"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString id = QString::fromLatin1(row.id);
        vatEdit->setFocus();
        vatEdit->selectAll();
        QTest::keyClicks(vatEdit, id);
        settle();
        ASSERT_TRUE(waitUntil([&] { return !sheet->transaction()->isCheckingVat(); }));
        ASSERT_FALSE(sheet->transaction()->isVatValid());

        // The whole ID shows: with the cursor at its end, its first character is still in the field.
        QTest::keyClick(vatEdit, Qt::Key_Home);
        vatEdit->repaint();
        const int start = vatEdit->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
        QTest::keyClick(vatEdit, Qt::Key_End);
        vatEdit->repaint();
        const int end = vatEdit->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
        EXPECT_GE(end - start, vatEdit->fontMetrics().horizontalAdvance(id) - 1) << "the field scrolled";
        EXPECT_LE(end, vatEdit->contentsRect().right());

        // Leaving the field and pressing Next: the field says what is wrong with the ID.
        next();
        EXPECT_EQ(sheet->step(), 1);
        EXPECT_EQ(indicator->property("udiIndicator").toString(), QStringLiteral("error"));
        EXPECT_TRUE(status->isVisible());
        EXPECT_EQ(status->text(), QString::fromUtf8(row.said));
        EXPECT_GE(status->width(), status->minimumSizeHint().width()) << "the words are cut";
    }

    // A right ID takes the words away.
    *known = true;
    vatEdit->selectAll();
    QTest::keyClicks(vatEdit, QStringLiteral("FR40303265045"));
    settle();
    ASSERT_TRUE(waitUntil([&] { return sheet->transaction()->isVatValid(); }));
    next();
    EXPECT_EQ(sheet->step(), 2);
}

} // namespace

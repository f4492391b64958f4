// The envelope view of one upload and the texts of eBay's errors: what the view shows for each
// state of the run, the order of the records, the levels, ignoring, help and "More Info".
#include "ScriptedEnvelope.h"

#include "DWKit/widgets/QMContainerView.h"
#include "model/QMPreferencesManager.h"
#include "panels/QMAddItemOperationEnvelopeView.h"
#include "panels/QMAddItemOperationEnvelopeViewController.h"
#include "panels/QMError+Bindings.h"
#include "panels/QMError+Help.h"
#include "panels/QMErrorTableModel.h"
#include "platform/core/Paths.h"
#include "platform/core/UserDefaults.h"
#include "platform/widgets/DesktopServices.h"
#include "platform/widgets/DesktopServicesForTesting.h"
#include "tests/support/EventGuard.h"
#include "tests/support/ScriptedAlertPresenter.h"
#include "tests/support/TemporaryXdg.h"

#include <QDir>
#include <QFile>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>
#include <optional>

namespace {

using dw::test::errorEnvelope;
using dw::test::scriptedEnvelope;

// Level strings given to errorEnvelope for each record; the table model shows them as "Error" or
// "Warning", and a warning with code "1" shows as "Message".
const char* const kError = "error";
const char* const kWarning = "warning";

// Each test gets a 600 by 400 container stack for the controllers' views and a temporary XDG
// setup. It also gets a desktop opener that records every URL and reports success, so Help and
// More Info open nothing real.
class EnvelopeViewTest : public ::testing::Test
{
protected:
    // Runs before stack() adds any controller's view, so each view joins an already sized and
    // woken stack.
    EnvelopeViewTest()
    {
        m_stack.resize(600, 400);
        m_stack.awakeFromNib();
        // setDesktopURLOpener returns the opener it replaces, which is kept for the destructor;
        // returning true tells the caller the page opened, so Help and More Info take their
        // success path.
        m_previousOpener = dw::setDesktopURLOpener([this](const QUrl& url) {
            m_opened << url;
            return true;
        });
    }
    // Also undoes openers a test installs without restoring them, as
    // HelpThatCannotOpenSaysSoAndNamesThePage does.
    ~EnvelopeViewTest() override { dw::setDesktopURLOpener(m_previousOpener); }

    // Every test sets the envelope's errors, its finished flag and its suspension before calling
    // this, so the controller is built for that state; adding its container to the managed stack
    // lets the stack's bounds be compared with the view's height.
    QMAddItemOperationEnvelopeViewController* stack(const std::shared_ptr<dw::test::ScriptedEnvelope>& envelope)
    {
        auto* controller = QMAddItemOperationEnvelopeViewController::controllerForEnvelope(envelope);
        m_stack.addManagedViews({controller->containerView()});
        return controller;
    }
    // findChild gives null when no label has that name, so the name must match the view's object
    // name exactly.
    static QString text(QMAddItemOperationEnvelopeViewController* controller, const char* name)
    {
        return controller->container()->findChild<QLabel*>(QLatin1String(name))->text();
    }
    // Same lookup for buttons; callers use the pointer without checking it.
    static QPushButton* button(QMAddItemOperationEnvelopeViewController* controller, const char* name)
    {
        return controller->container()->findChild<QPushButton*>(QLatin1String(name));
    }

    // Members are built in declaration order, so this XDG setup exists before the stack and is
    // destroyed after it.
    dw::test::TemporaryXdg m_xdg;
    QMContainerView m_stack;
    dw::DesktopURLOpener m_previousOpener;
    // Every URL given to the fixture's opener, in order; tests count it to see whether anything
    // was opened.
    QList<QUrl> m_opened;
};

// An envelope that is neither suspended nor carrying errors: the view has height 0 and the stack
// gains nothing.
TEST_F(EnvelopeViewTest, ARunningUploadTakesNoRoom)
{
    auto* controller = stack(scriptedEnvelope());
    EXPECT_EQ(controller->container()->height(), 0);
    EXPECT_EQ(m_stack.boundsForAllManagedSubviews().height(), 0);
}

// A suspended run with a warning that is not finished asks before listing; a non-empty item title
// is put in front of the sentence with a colon.
TEST_F(EnvelopeViewTest, WarningsBeforeTheListingAskWhetherToContinue)
{
    auto envelope = scriptedEnvelope(QStringLiteral("Leica M3"));
    envelope->setErrorEnvelope(errorEnvelope("eBay", {{"21916", kWarning, "Check the title."}}));
    envelope->suspendExecution();
    auto* controller = stack(envelope);
    EXPECT_GT(controller->container()->height(), 0);
    EXPECT_EQ(m_stack.boundsForAllManagedSubviews().height(), controller->container()->height());
    EXPECT_EQ(text(controller, "titleTextField"),
              QStringLiteral("Leica M3: A warning has been received from the eBay server:"));
    EXPECT_EQ(text(controller, "informationTextField"), QStringLiteral("Do you want to continue listing the item?"));
    EXPECT_EQ(button(controller, "cancelOrOKButton")->text(), QStringLiteral("Cancel"));
    EXPECT_TRUE(button(controller, "continueButton")->isEnabled());
    EXPECT_FALSE(button(controller, "continueButton")->isDefault()) << "going on lists the item: never on Return";
    // Cancel is the default button, so Return stops the run.
    EXPECT_TRUE(button(controller, "cancelOrOKButton")->isDefault());

    // Continue lifts the envelope's suspension.
    button(controller, "continueButton")->click();
    EXPECT_FALSE(envelope->suspended());
}

// An empty item title drops the "title: " prefix, and an error leaves the information line empty
// with only OK.
TEST_F(EnvelopeViewTest, AnErrorShowsOKWhichCancelsTheRun)
{
    auto envelope = scriptedEnvelope(QString());
    envelope->setErrorEnvelope(errorEnvelope("FTP", {{"", kError, "The server refused the picture."}}));
    envelope->suspendExecution();
    auto* controller = stack(envelope);
    EXPECT_EQ(text(controller, "titleTextField"), QStringLiteral("An error has been received from the FTP server:"));
    EXPECT_EQ(text(controller, "informationTextField"), QStringLiteral(""));
    EXPECT_EQ(button(controller, "cancelOrOKButton")->text(), QStringLiteral("OK"));
    EXPECT_FALSE(button(controller, "continueButton")->isEnabled());

    // OK on an error cancels all operations and also lifts the suspension, so the run is not left
    // paused.
    button(controller, "cancelOrOKButton")->click();
    EXPECT_TRUE(envelope->allOperationsCanceled());
    EXPECT_FALSE(envelope->suspended());
}

// eBay's longer notices run to several lines: every row of the error table shows whole, the table
// growing with its rows, and the view and the stack growing with the table.
TEST_F(EnvelopeViewTest, ALongMessageRowShowsWhole)
{
    // Three warnings, one far longer than the others, so only one row needs several lines.
    auto envelope = scriptedEnvelope(QStringLiteral("Folding camera"));
    envelope->setErrorEnvelope(errorEnvelope(
        "eBay", {{"1", kWarning, "Listings in this category sell better with at least three pictures."},
                 {"21920200", kWarning,
                  "Return policy attribute not valid: the return policy details you entered are not valid on this "
                  "site. Buyers must be given at least 30 days to return an item when returns are accepted, and the "
                  "party who pays for the return shipping must be named. Please review the return policy of this "
                  "listing before you continue, or it may be removed from search results."},
                 {"21919028", kWarning, "The return policy details are incomplete."}}));
    envelope->suspendExecution();
    auto* controller = stack(envelope);
    // Row heights are only laid out for a shown, exposed window, so the test waits for exposure
    // first.
    m_stack.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_stack));
    auto* table = controller->container()->findChild<QTableView*>(QStringLiteral("errorsTable"));
    ASSERT_TRUE(table);
    // True when every message row is at least as tall as its word-wrapped text and lies wholly
    // inside the viewport, so no row is cut or scrolled away.
    const auto rowsWhole = [table] {
        for (int row = 0; row < table->model()->rowCount(); ++row) {
            const QModelIndex message = table->model()->index(row, QMErrorTableModel::MessageColumn);
            // The message's lines at its column's width, less the cell's margins.
            const QRect lines = table->fontMetrics().boundingRect(
                QRect(0, 0, table->columnWidth(QMErrorTableModel::MessageColumn) - 8, 10000), Qt::TextWordWrap,
                message.data().toString());
            if (table->rowHeight(row) < lines.height() ||
                !table->viewport()->rect().contains(table->visualRect(message)))
                return false;
        }
        return true;
    };
    // Rows may be resized after later events, so the check is polled until the event guard's time
    // runs out.
    EXPECT_TRUE(QTest::qWaitFor(rowsWhole, dw::test::kEventGuardMilliseconds));
    const auto heights = [table] {
        QList<int> list;
        for (int row = 0; row < table->model()->rowCount(); ++row)
            list << table->rowHeight(row);
        return list;
    }();
    // The tallest row must exceed three times the shortest: with a one-line row of 20 pixels, the
    // long row must be over 60, which only a wrapped message reaches.
    EXPECT_GT(*std::max_element(heights.cbegin(), heights.cend()),
              3 * *std::min_element(heights.cbegin(), heights.cend()))
        << "the long message wraps to its lines";
    // geometry().bottom() is the last pixel row of the view, so the container needs at least
    // bottom + 1 pixels to show it whole.
    const QWidget* view = controller->container()->findChild<QWidget*>(QStringLiteral("errorOrWarningsView"));
    EXPECT_GE(controller->container()->height(), view->geometry().bottom() + 1) << "the view shows whole";
    // The continue button still lies within the errors view, so the grown table does not push it
    // out.
    EXPECT_TRUE(button(controller, "continueButton")->geometry().bottom() < view->height());
}

// A finished run with only warnings: the title quotes the item's name and OK closes the view
// without cancelling.
TEST_F(EnvelopeViewTest, WarningsAfterTheListingAreAcknowledgedAndTheViewCloses)
{
    auto envelope = scriptedEnvelope(QStringLiteral("Leica M3"));
    envelope->setErrorEnvelope(errorEnvelope("eBay", {{"21917", kWarning, "Shipping to Alaska costs more."}}));
    envelope->finished = true;
    envelope->suspendExecution();
    auto* controller = stack(envelope);
    EXPECT_EQ(text(controller, "titleTextField"),
              QStringLiteral("The item \u201CLeica M3\u201D was started with a warning:"));
    EXPECT_EQ(button(controller, "cancelOrOKButton")->text(), QStringLiteral("OK"));

    // OK here leaves the run Finished rather than canceled, and both the view and the stack
    // collapse to zero height.
    button(controller, "cancelOrOKButton")->click();
    EXPECT_FALSE(envelope->allOperationsCanceled());
    EXPECT_EQ(envelope->status(), QMAddItemOperationEnvelope::Finished);
    EXPECT_EQ(controller->container()->height(), 0);
    EXPECT_EQ(m_stack.boundsForAllManagedSubviews().height(), 0);
}

// eBay refused the listing itself: the run is over, and the view says that nothing was listed,
// never that the item was started with a warning.
TEST_F(EnvelopeViewTest, AListingEBayRefusedSaysItWasNotListed)
{
    // Same finished, suspended state as the warning test above, but with an error record.
    auto envelope = scriptedEnvelope(QStringLiteral("Leica M3"));
    envelope->setErrorEnvelope(errorEnvelope("eBay", {{"931", kError, "Auth token is invalid."}}));
    envelope->finished = true;
    envelope->suspendExecution();
    auto* controller = stack(envelope);
    EXPECT_EQ(text(controller, "titleTextField"),
              QStringLiteral("Leica M3: An error has been received from the eBay server:"));
    EXPECT_EQ(text(controller, "informationTextField"),
              QStringLiteral("The item \u201CLeica M3\u201D was not listed."));
    EXPECT_EQ(button(controller, "cancelOrOKButton")->text(), QStringLiteral("OK"));
    EXPECT_FALSE(button(controller, "continueButton")->isEnabled());
}

// Switching to the view already shown must keep the container's height even after that view was
// made 50 pixels taller.
TEST_F(EnvelopeViewTest, SwitchingToTheShownViewAgainChangesNothing)
{
    auto envelope = scriptedEnvelope();
    envelope->setErrorEnvelope(errorEnvelope("eBay", {{"21916", kWarning, "Check the title."}}));
    envelope->suspendExecution();
    auto* controller = stack(envelope);
    const int height = controller->container()->height();
    controller->errorOrWarningsView()->resize(controller->errorOrWarningsView()->width(), height + 50);
    controller->switchToView(controller->errorOrWarningsView());
    EXPECT_EQ(controller->container()->height(), height);
}

// Errors come first, then warnings, each in ascending order of the code as text. So "10007" sorts
// before "87" because "1" is less than "8", and "1", "1017" and "240" follow in that order. Code
// "1" shows as "Message".
TEST_F(EnvelopeViewTest, ErrorsComeBeforeWarningsEachByCodeAsText)
{
    auto errors = errorEnvelope("eBay", {{"240", kWarning, "w240"},
                                         {"1017", kWarning, "w1017"},
                                         {"87", kError, "e87"},
                                         {"1", kWarning, "eBay's own message"},
                                         {"10007", kError, "e10007"}});
    // The model is used alone, with no controller or view.
    QMErrorTableModel table;
    table.setErrorEnvelope(errors);
    QStringList shown;
    for (int row = 0; row < table.rowCount(); ++row)
        shown << table.index(row, QMErrorTableModel::MessageColumn).data().toString() + QLatin1Char('/') +
                     table.index(row, QMErrorTableModel::LevelColumn).data().toString();
    EXPECT_EQ(shown, QStringList({QStringLiteral("e10007/Error"), QStringLiteral("e87/Error"),
                                  QStringLiteral("eBay's own message/Message"), QStringLiteral("w1017/Warning"),
                                  QStringLiteral("w240/Warning")}));
    // The level column carries an icon in the decoration role, checked on the first error row.
    EXPECT_FALSE(table.index(0, QMErrorTableModel::LevelColumn).data(Qt::DecorationRole).value<QIcon>().isNull());
}

// "EPS" is named the eBay image server and "WebDav" is written WebDAV; an unknown source such as
// "PayPal" leaves the server name empty, so the sentence ends on "the ".
TEST_F(EnvelopeViewTest, ServerNamesOfTheErrorSentence)
{
    const struct
    {
        const char* source;
        const char* level;
        const char* text;
    } rows[] = {
        {"eBay", kError, "An error has been received from the eBay server"},
        {"EPS", kWarning, "A warning has been received from the eBay image server"},
        {"FTP", kError, "An error has been received from the FTP server"},
        {"WebDav", kWarning, "A warning has been received from the WebDAV server"},
        {"PayPal", kError, "An error has been received from the "},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.source);
        EXPECT_EQ(QMErrorBindings::receivedFromServerText(*errorEnvelope(row.source, {{"5", row.level, "m"}})),
                  QString::fromLatin1(row.text));
    }
}

// Code "1" comes with eBay's own HTML message, given as the third argument, so ignoring it stores
// that message and not the code. Code 21916 is stored by its code. Each ignore is done twice, to
// show that a repeat adds no second entry.
TEST_F(EnvelopeViewTest, IgnoringAWarningStoresItsCodeOrEBaysMessageOnce)
{
    auto& preferences = QMPreferencesManager::sharedInstance();
    auto envelope = scriptedEnvelope();
    envelope->setErrorEnvelope(errorEnvelope("eBay",
                                             {{"1", kWarning, "Sell more with pictures."}, {"21916", kWarning, "w"}},
                                             QStringLiteral("<p>Sell more with pictures.</p>")));
    envelope->suspendExecution();
    auto* controller = stack(envelope);
    auto* table = controller->container()->findChild<QTableView*>(QStringLiteral("errorsTable"));
    table->selectRow(0);
    controller->doIgnore();
    controller->doIgnore();
    EXPECT_TRUE(preferences.eBayMessageIsOnIgnoreList(QStringLiteral("<p>Sell more with pictures.</p>")));
    EXPECT_FALSE(preferences.warningCodeIsOnIgnoreList(QStringLiteral("1")));
    table->selectRow(1);
    controller->doIgnore();
    controller->doIgnore();
    EXPECT_TRUE(preferences.warningCodeIsOnIgnoreList(QStringLiteral("21916")));
    // Reads the stored list directly: "21916" appears once although it was ignored twice.
    EXPECT_EQ(dw::UserDefaults::standard()
                  .arrayForKey(QStringLiteral("ebayWarningCodeIgnoreList"))
                  .count(QStringLiteral("21916")),
              1);
    // The model marks the ignored row as checked in its ignored column.
    EXPECT_EQ(controller->errorsController()->index(1, QMErrorTableModel::IgnoredColumn).data(Qt::CheckStateRole),
              Qt::Checked);
    // The preferences are one shared instance, so the lists are cleared for the tests that follow.
    preferences.forgetWarningIgnoreList();
    preferences.forgetEbayMessageIgnoreList();
}

// Code 87 has a local help page and 99999 has none. With only 99999 selected, Help is disabled and
// opens nothing. With both selected, it opens the page of the first selected code that has one.
TEST_F(EnvelopeViewTest, HelpOpensTheLocalPageOfTheFirstSelectedCodeWithOne)
{
    auto envelope = scriptedEnvelope();
    envelope->setErrorEnvelope(errorEnvelope("eBay", {{"87", kError, "No leaf."}, {"99999", kError, "Unknown."}}));
    envelope->suspendExecution();
    auto* controller = stack(envelope);
    auto* table = controller->container()->findChild<QTableView*>(QStringLiteral("errorsTable"));
    table->selectRow(1);
    EXPECT_FALSE(button(controller, "helpButton")->isEnabled());
    // Calling the action directly, past the disabled button, shows the action checks the selection
    // itself.
    controller->showErrorHelpAction();
    EXPECT_TRUE(m_opened.isEmpty());
    table->selectAll();
    controller->showErrorHelpAction();
    ASSERT_EQ(m_opened.size(), 1);
    EXPECT_TRUE(m_opened.first().isLocalFile());
    EXPECT_TRUE(m_opened.first().toLocalFile().endsWith(QLatin1String("/help/ebay-error-category.html")));
}

// With no program on the desktop to show the page, Help says so and names the page's file, instead
// of doing nothing.
TEST_F(EnvelopeViewTest, HelpThatCannotOpenSaysSoAndNamesThePage)
{
    // This opener records the URL but reports failure; the fixture's destructor puts the earlier
    // one back.
    dw::setDesktopURLOpener([this](const QUrl& url) {
        m_opened << url;
        return false;
    });
    // Collects alerts instead of showing them, so their titles, texts and buttons can be checked.
    dw::test::ScriptedAlertPresenter alerts;
    auto envelope = scriptedEnvelope();
    envelope->setErrorEnvelope(errorEnvelope("eBay", {{"87", kError, "No leaf."}}));
    envelope->suspendExecution();
    auto* controller = stack(envelope);
    m_stack.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_stack));
    QPushButton* help = button(controller, "helpButton");
    ASSERT_TRUE(help->isEnabled()) << "the record is selected and has a page";
    // A real mouse click on the shown window, the way a user reaches Help.
    QTest::mouseClick(help, Qt::LeftButton);
    ASSERT_EQ(m_opened.size(), 1);
    ASSERT_EQ(alerts.titles(), QStringList{QStringLiteral("Help Not Available")});
    const QString text = alerts.alerts().first().informativeText;
    // The alert gives the path with the platform's separators, so the opened URL's path is
    // converted the same way before searching for it.
    EXPECT_TRUE(text.contains(QDir::toNativeSeparators(m_opened.first().toLocalFile()))) << text.toStdString();
    EXPECT_TRUE(text.contains(QLatin1String("could not be opened"))) << text.toStdString();
    EXPECT_EQ(alerts.alerts().first().buttons, QStringList{QStringLiteral("OK")});
}

TEST_F(EnvelopeViewTest, MoreInfoWritesTheMessageForTheUserAloneAndOpensIt)
{
    // An earlier message is written first; More Info must replace it with this envelope's message.
    // A null path means the write failed.
    const QString path = QMErrorHelp::writeEBayMessageFile(QStringLiteral("<b>Old</b>"));
    ASSERT_FALSE(path.isNull());
    auto envelope = scriptedEnvelope();
    envelope->setErrorEnvelope(errorEnvelope("eBay", {{"1", kWarning, "m"}}, QStringLiteral("<p>Read this.</p>")));
    envelope->suspendExecution();
    auto* controller = stack(envelope);
    controller->doMoreInfo();

    // The per-user temporary folder, never the shared one.
    EXPECT_EQ(path, QDir::cleanPath(dw::paths::temporaryFolder() + QLatin1String("/lasteBayErrorMessage.html")));
    // The file's folder is not /tmp itself.
    EXPECT_NE(QFileInfo(path).absolutePath(), QFileInfo(QStringLiteral("/tmp")).absoluteFilePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The message is wrapped in an XML declaration and html and body elements, with nothing else
    // added.
    EXPECT_EQ(file.readAll(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<html><body><p>Read this.</p></body></html>");
    // No read or write bits for group or others, so only the owner can open the file.
    EXPECT_EQ(file.permissions() &
                  (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther),
              QFileDevice::Permissions());
    ASSERT_EQ(m_opened.size(), 1);
    // The opened URL is the file's canonical path, with any links in the temporary folder
    // resolved.
    EXPECT_EQ(m_opened.first().toLocalFile(), QFileInfo(path).canonicalFilePath());
}

// The message is opened in the seller's browser from a local file: whatever the server's text
// holds, the page runs nothing and loads nothing; its words and links stay.
TEST_F(EnvelopeViewTest, MoreInfoShowsTheMessageAsDataOnly)
{
    // Kept content (text, bold, an ordinary link) mixed with scripts, event handlers, a meta
    // refresh, an image, a frame, a javascript link and a style URL.
    const QString message =
        QStringLiteral("<p onclick=\"steal()\">Your listing <b>needs</b> a "
                       "<a href=\"https://pages.ebay.com/help/policies.html\">policy</a>.</p>"
                       "<script>fetch('file:///etc/passwd')</script>"
                       "<meta http-equiv=\"refresh\" content=\"0;url=https://elsewhere.example/\">"
                       "<img src=\"https://elsewhere.example/pixel.gif\" onerror=\"steal()\">"
                       "<iframe src=\"file:///etc/passwd\"></iframe>"
                       "<a href=\"javascript:steal()\">more</a>"
                       "<div style=\"background: url(https://elsewhere.example/b.png)\">Thanks</div>");
    const QString path = QMErrorHelp::writeEBayMessageFile(message);
    ASSERT_FALSE(path.isNull());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString page = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(page.startsWith(QLatin1String("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<html><body>")))
        << page.toStdString();
    // Words, inline markup and the ordinary link stay in the written page.
    for (const char* kept : {"Your listing <b>needs</b>", "https://pages.ebay.com/help/policies.html", "Thanks"})
        EXPECT_TRUE(page.contains(QLatin1String(kept))) << kept << " in " << page.toStdString();
    // Checked case-insensitively, so capitalised tags or words would also count as kept.
    for (const char* dropped :
         {"<script", "steal", "<meta", "refresh", "<img", "<iframe", "passwd", "elsewhere.example", "javascript:"})
        EXPECT_FALSE(page.contains(QLatin1String(dropped), Qt::CaseInsensitive))
            << dropped << " in " << page.toStdString();
}

// "More Info" that cannot show this message says so: neither a button that does nothing nor an
// earlier message shown in its place.
TEST_F(EnvelopeViewTest, MoreInfoThatCannotShowTheMessageSaysSo)
{
    // Each row sets how the write or the opening fails and the phrase the alert must contain.
    struct Row
    {
        const char* name;
        bool fileBlocked;
        bool browserAnswers;
        const char* expected;
    };
    const Row rows[] = {
        {"no program answered", false, false, "no program on this computer answered"},
        {"the file cannot be written", true, true, "could not be written to the folder"},
    };
    // The same path the writer uses: the cleaned temporary folder plus the message file's name.
    const QString path =
        QDir(QDir::cleanPath(dw::paths::temporaryFolder())).filePath(QLatin1String(QMErrorHelp::kEBayMessageFileName));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The previous row may have left a file or a folder at the path, so both are removed.
        m_opened.clear();
        QFile::remove(path);
        QDir(path).removeRecursively();
        // An earlier message is written first, so the test can tell whether More Info falls back
        // to it.
        ASSERT_FALSE(QMErrorHelp::writeEBayMessageFile(QStringLiteral("<p>An earlier message.</p>")).isNull());
        if (row.fileBlocked) {
            // A folder in the file's place: the write fails whoever runs the test.
            ASSERT_TRUE(QFile::remove(path));
            ASSERT_TRUE(QDir().mkpath(path));
        }
        // The opener answers as the row says; row is captured by reference and stays alive for the
        // whole loop body.
        const auto previous = dw::setDesktopURLOpener([this, &row](const QUrl& url) {
            m_opened << url;
            return row.browserAnswers;
        });
        dw::test::ScriptedAlertPresenter alerts;
        auto envelope = scriptedEnvelope();
        envelope->setErrorEnvelope(errorEnvelope("eBay", {{"1", kWarning, "m"}}, QStringLiteral("<p>Read this.</p>")));
        envelope->suspendExecution();
        auto* controller = stack(envelope);
        QPushButton* moreInfo = button(controller, "moreInfoButton");
        ASSERT_TRUE(moreInfo->isEnabled());
        moreInfo->click();
        // Restored before the checks, because a failing ASSERT below returns from the test.
        dw::setDesktopURLOpener(previous);

        ASSERT_EQ(alerts.titles(), QStringList{QStringLiteral("eBay’s Message Not Available")});
        const QString text = alerts.alerts().first().informativeText;
        EXPECT_TRUE(text.contains(QLatin1String(row.expected))) << text.toStdString();
        EXPECT_EQ(alerts.alerts().first().buttons, QStringList{QStringLiteral("OK")});
        if (row.fileBlocked) {
            // When the file cannot be written, nothing at all is opened, not even the earlier
            // message's file.
            EXPECT_TRUE(m_opened.isEmpty()) << "an earlier message was shown as this one";
        } else {
            // When no program answered, the file was written, its path is named in the alert, and
            // the opener was asked once.
            EXPECT_TRUE(text.contains(QDir::toNativeSeparators(path))) << text.toStdString();
            ASSERT_EQ(m_opened.size(), 1);
        }
        // Removes the folder the blocked row made, so later tests can write the file again.
        QDir(path).removeRecursively();
    }
}

// Only the help page reaches the opener. A file elsewhere, a link in the temporary folder that
// points elsewhere, and a missing file are each refused without reaching it.
TEST(LocalFilesOnTheDesktop, OnlyTheProgramsOwnFilesAreOpened)
{
    dw::test::TemporaryXdg xdg;
    QList<QUrl> opened;
    const auto previous = dw::setDesktopURLOpener([&](const QUrl& url) {
        opened << url;
        return true;
    });
    QFile outside(xdg.path(QStringLiteral("elsewhere.html")));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.close();
    const QString link = dw::paths::temporaryFolder() + QLatin1String("/link.html");
    ASSERT_TRUE(QFile::link(outside.fileName(), link));
    // A refusal, like the test's opener, answers at once.
    const auto open = [](const QString& path) {
        std::optional<bool> answer;
        dw::openLocalFileOnDesktop(path, nullptr, [&](const dw::DesktopOpenResult& result) { answer = result.opened; });
        return answer;
    };
    EXPECT_EQ(open(outside.fileName()), false);
    EXPECT_EQ(open(link), false);
    EXPECT_EQ(open(dw::paths::temporaryFolder() + QLatin1String("/missing.html")), false);
    EXPECT_EQ(open(QMErrorHelp::helpPagePathForAnchor(QStringLiteral("ebay-error-server"))), true);
    // Of the four paths, only the help page reached the opener.
    EXPECT_EQ(opened.size(), 1);
    // An anchor that climbs out of the help folder gives a null path.
    EXPECT_TRUE(QMErrorHelp::helpPagePathForAnchor(QStringLiteral("../../etc/passwd")).isNull());
    dw::setDesktopURLOpener(previous);
}

} // namespace

/*
 * Tests the document window and the shared document controller: the save question on close and on
 * quit, new windows' numbering, placement and saved frame, and how the settings pane fills its
 * product field and its condition and duration pop-ups. The fixture replaces the save chooser with
 * one that hands out saved1.qvlisting, saved2.qvlisting and so on in the temporary folder,
 * counting the calls in m_saves, so a test sees whether a save happened by comparing the count.
 * Alerts go to a scripted presenter whose queued answers are button indices, 0 for Save, 1 for
 * Cancel and 2 for Don't Save. The destructor removes the chooser and deletes every open document.
 */
#include "../model/FakeCategoryData.h"

#include "model/QMApplicationDefaults.h"
#include "model/QMEbayItem.h"
#include "platform/core/UserDefaults.h"
#include "platform/widgets/MessageBoxAlertPresenter.h"
#include "shell/QMBDocument.h"
#include "shell/QMBDocumentController.h"
#include "shell/QMBDocumentForTesting.h"
#include "shell/QMBFileChooser.h"
#include "shell/QMBFileChooserForTesting.h"
#include "shell/QMBSettingsPane.h"
#include "shell/QMBSettingsPaneController.h"
#include "tests/support/EventGuard.h"
#include "tests/support/ScriptedAlertPresenter.h"
#include "tests/support/TemporaryXdg.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTest>
#include <QTextLayout>
#include <QTimer>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

class DocumentWindow : public ::testing::Test
{
protected:
    DocumentWindow()
    {
        EXPECT_TRUE(registerApplicationDefaults(dw::UserDefaults::standard()));
        // The count is raised before use, so the first save goes to saved1.qvlisting and m_saves
        // always equals the number of the last file.
        QMBFileChooser::setSaveChooser([this](QWidget*, const QString&, const QString&, const QString&) {
            return m_xdg.path(QStringLiteral("saved%1.qvlisting").arg(++m_saves));
        });
    }
    ~DocumentWindow() override
    {
        // The chooser captures this fixture, so it is cleared before the fixture is gone and no
        // later test can call into it.
        QMBFileChooser::setSaveChooser({});
        for (auto* document : documents().documents())
            delete document;
    }

    static QMBDocumentController& documents() { return QMBDocumentController::sharedDocumentController(); }
    // The seller changes the listing: from then on the document has something to save.
    static void edit(QMBDocument* document)
    {
        document->item()->setTitle(QStringLiteral("Folding camera"));
        // An ASSERT in a void helper only returns from the helper; the calling test goes on after
        // a failure here.
        ASSERT_TRUE(document->isDocumentEdited());
    }

    // The pop-up's entries in order, empty texts included, for comparing with a whole expected
    // list.
    static QStringList entries(const QComboBox* popup)
    {
        QStringList titles;
        for (int i = 0; i < popup->count(); ++i)
            titles << popup->itemText(i);
        return titles;
    }

    dw::test::TemporaryXdg m_xdg;
    dw::test::ScriptedAlertPresenter m_alerts;
    int m_saves = 0;
};

} // namespace

TEST_F(DocumentWindow, ClosingAnEditedDocumentAsksFirst)
{
    const struct
    {
        const char* name;
        // Together with closes and saved, each row gives the button chosen, whether closeDocument
        // reports success and whether a save happened.
        int answer; // Save, Cancel, Don't Save
        bool closes;
        bool saved;
    } rows[] = {{"Save", 0, true, true}, {"Cancel", 1, false, false}, {"Don't Save", 2, true, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Compared with the count after closing, so each row sees only its own save.
        const int savesBefore = m_saves;
        auto* document = documents().openUntitledDocumentAndDisplay(false);
        edit(document);
        m_alerts.clear();
        // Queued before the question is asked; the scripted presenter answers the next alert with
        // it.
        m_alerts.answer(row.answer);
        EXPECT_EQ(documents().closeDocument(document), row.closes);
        ASSERT_EQ(m_alerts.alerts().size(), 1);
        EXPECT_TRUE(m_alerts.titles().first().startsWith(QStringLiteral("Do you want to save the changes")));
        EXPECT_EQ(documents().documents().contains(document), !row.closes);
        // The chooser only runs for a save, so a raised count means Save went through the chooser.
        EXPECT_EQ(m_saves > savesBefore, row.saved);
        if (row.saved) {
            // The file the chooser named was written, not merely asked for.
            EXPECT_TRUE(QFileInfo::exists(m_xdg.path(QStringLiteral("saved%1.qvlisting").arg(m_saves))));
        }
        // A cancelled close leaves the document open; it is deleted here so the next row starts
        // with one window.
        if (!row.closes)
            delete document;
    }

    // Nothing to ask about an unchanged document, saved or new and untouched, also on quit.
    auto* saved = documents().openUntitledDocumentAndDisplay(false);
    edit(saved);
    ASSERT_TRUE(documents().saveDocument(saved));
    m_alerts.clear();
    EXPECT_TRUE(documents().closeDocument(saved));
    auto* untouched = documents().openUntitledDocumentAndDisplay(true);
    // A new document no one touched is not marked modified, so it closes without a question as
    // well.
    EXPECT_FALSE(untouched->isWindowModified());
    EXPECT_TRUE(documents().closeDocument(untouched));
    // Left open so the quit below has a document to review; the alerts must still stay empty.
    documents().openUntitledDocumentAndDisplay(true);
    EXPECT_TRUE(documents().reviewUnsavedDocumentsAndQuit());
    EXPECT_TRUE(m_alerts.alerts().isEmpty());
}

// The save question names the document whole: its name never breaks across two lines, as the
// message box lays the question out at its width.
TEST_F(DocumentWindow, TheSaveQuestionKeepsTheDocumentsNameOnOneLine)
{
    // Real message boxes instead of the scripted presenter, so the question is laid out as a
    // seller would see it; the previous presenter is put back after the close.
    dw::MessageBoxAlertPresenter boxes;
    dw::AlertPresenter* previous = dw::setAlertPresenter(&boxes);
    auto* document = documents().openUntitledDocumentAndDisplay(false);
    const QString name = QStringLiteral("A camera with its leather case");
    document->setFileName(m_xdg.path(name + QStringLiteral(".qvlisting")));
    edit(document);
    // The name in curly quotes (U+201C and U+201D), as it must appear whole on one line.
    const QString quoted = QStringLiteral("\u201C%1\u201D").arg(document->displayName());
    ASSERT_TRUE(quoted.contains(name));

    QStringList lines;
    QStringList linesOfTheSpaced;
    // A zero-delay timer fires inside the modal box's event loop, after closeDocument has put the
    // box up, so the label can be measured while it shows.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
        const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        ASSERT_NE(label, nullptr);
        // Lays the text out at the label's content width with word wrap and returns the text of
        // each line. Non-breaking spaces are turned back into spaces so each line can be searched
        // for the quoted name.
        const auto linesAt = [label](const QString& text) {
            QTextLayout layout(text, label->font());
            QTextOption option;
            option.setWrapMode(QTextOption::WordWrap);
            layout.setTextOption(option);
            QStringList found;
            layout.beginLayout();
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(label->contentsRect().width());
                found << text.mid(line.textStart(), line.textLength()).replace(QChar::Nbsp, QLatin1Char(' '));
            }
            layout.endLayout();
            return found;
        };
        lines = linesAt(label->text());
        // The same text with plain spaces: if the name then breaks, the one-line result above is
        // owed to non-breaking spaces in the name.
        linesOfTheSpaced = linesAt(QString(label->text()).replace(QChar::Nbsp, QLatin1Char(' ')));
        // Cancel keeps the document open, which is why closeDocument is expected to return false.
        for (QAbstractButton* button : box->buttons())
            if (button->text() == QStringLiteral("Cancel"))
                button->click();
    });
    EXPECT_FALSE(documents().closeDocument(document));
    dw::setAlertPresenter(previous);
    ASSERT_FALSE(lines.isEmpty());
    // The lines joined give back the question word for word, so the layout lost no text.
    EXPECT_TRUE(lines.join(QString()).contains(quoted)) << "the text is the question, word for word";
    EXPECT_TRUE(std::any_of(lines.cbegin(), lines.cend(), [&](const QString& line) { return line.contains(quoted); }))
        << lines.join(QLatin1Char('|')).toStdString();
    // Without this check, a name short enough to fit anyway would pass without proving anything.
    EXPECT_FALSE(std::any_of(linesOfTheSpaced.cbegin(), linesOfTheSpaced.cend(),
                             [&](const QString& line) { return line.contains(quoted); }))
        << "with its spaces the name would break at this width: "
        << linesOfTheSpaced.join(QLatin1Char('|')).toStdString();
}

// A word wider than a value field of the pane ("Digitalkamera" in the product's field) is never cut
// at the field's edge: it is shortened with "…", and the whole name is the field's tool tip.
TEST_F(DocumentWindow, AWordWiderThanTheProductFieldIsShortenedNotCut)
{
    auto* document = documents().openUntitledDocumentAndDisplay(false);
    // Shown, so the field gets its real width; the pane's layout decides it.
    document->show();
    const QLabel* field = QMBDocumentForTesting::settingsPane(*document)->productField;
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->isVisible(); }, dw::test::kEventGuardMilliseconds));
    const QString title = QStringLiteral("Digitalkamera Spiegelreflexkameragehäuse");
    // A product ID makes the field show the prefilled product title rather than "None".
    document->item()->setProductID(QStringLiteral("1"));
    document->item()->setPrefilledProductTitle(title);
    document->settingsPaneController()->updateProductField();
    // A precondition: the longest word must really be wider than the field, or the checks below
    // prove nothing.
    ASSERT_GT(field->fontMetrics().horizontalAdvance(QStringLiteral("Spiegelreflexkameragehäuse")),
              field->contentsRect().width())
        << "the field is narrower than the word at its default size";
    // Every word shown must fit the field's width; a word cut at the edge would be wider.
    for (const QString& word : field->text().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
        EXPECT_LE(field->fontMetrics().horizontalAdvance(word), field->contentsRect().width()) << word.toStdString();
    // U+2026 is the ellipsis that marks a shortened word.
    EXPECT_TRUE(field->text().contains(QChar(0x2026))) << field->text().toStdString();
    EXPECT_TRUE(field->toolTip().contains(title)) << field->toolTip().toStdString();

    // With no product the field falls back to "None", and the long name's tool tip must not
    // linger.
    document->item()->setProductID(QString());
    document->settingsPaneController()->updateProductField();
    EXPECT_EQ(field->text(), QStringLiteral("None"));
    EXPECT_TRUE(field->toolTip().isEmpty()) << "the tip went with the long name";
}

TEST_F(DocumentWindow, ClosingTheWindowSaysWhetherTheDocumentWent)
{
    // Quit closes every window and gives up at the first one that reports it stayed open.
    for (const auto& [answer, closes] : {std::pair{1, false}, std::pair{2, true}}) { // Cancel, Don't Save
        SCOPED_TRACE(answer);
        auto* document = documents().openUntitledDocumentAndDisplay(true);
        edit(document);
        m_alerts.clear();
        m_alerts.answer(answer);
        // QWidget::close returns whether the widget closed, which is what a quit walking the
        // windows relies on.
        EXPECT_EQ(document->close(), closes);
        EXPECT_EQ(documents().documents().contains(document), !closes);
        // Deleted by hand only when the window stayed open; a closed one is no longer among the
        // controller's documents.
        if (!closes)
            delete document;
    }
}

TEST_F(DocumentWindow, QuittingReviewsEveryUnsavedDocumentAndStopsAtCancel)
{
    // Saved and not edited afterwards, so the review must pass over it without asking.
    auto* clean = documents().openUntitledDocumentAndDisplay(false);
    ASSERT_TRUE(documents().saveDocument(clean));
    auto* first = documents().openUntitledDocumentAndDisplay(false);
    auto* second = documents().openUntitledDocumentAndDisplay(false);
    auto* third = documents().openUntitledDocumentAndDisplay(false);
    for (auto* document : {first, second, third})
        edit(document);

    // The answers are used in the order the questions come: the first edited document closes
    // unsaved, the second cancels the quit, the third is never asked.
    m_alerts.answer(2); // the first reviewed: Don't Save
    m_alerts.answer(1); // the next: Cancel
    EXPECT_FALSE(documents().reviewUnsavedDocumentsAndQuit());
    EXPECT_EQ(m_alerts.alerts().size(), 2) << "the review stops at Cancel";
    // Four windows less the first leaves three: the clean one, the second and the third.
    EXPECT_EQ(documents().documents().size(), 3);
    EXPECT_TRUE(documents().documents().contains(clean));

    m_alerts.clear();
    // Two Don't Save answers for the two edited documents still open; the clean one needs none.
    m_alerts.answer(2);
    m_alerts.answer(2);
    EXPECT_TRUE(documents().reviewUnsavedDocumentsAndQuit());
    EXPECT_EQ(m_alerts.alerts().size(), 2);
    EXPECT_EQ(documents().documents(), QList<QMBDocument*>{clean}) << "an unchanged document is not asked about";
}

// A file that is refused takes no number from the next new document, and new windows do not stand
// on top of one another.
TEST_F(DocumentWindow, NewDocumentsAreNumberedInTurnAndCascaded)
{
    // "Untitled" counts as 1 and "Untitled 3" as 3: the text after "Untitled " is read as the
    // number.
    const auto number = [](const QMBDocument* document) {
        const QString name = document->displayName();
        return name == QStringLiteral("Untitled") ? 1 : name.mid(QStringLiteral("Untitled ").size()).toInt();
    };
    auto* first = documents().openUntitledDocumentAndDisplay(true);
    const QString broken = m_xdg.path(QStringLiteral("broken.qvlisting"));
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a listing");
    file.close();
    QString error;
    // The refused file yields no document and a message in error; the next new document must still
    // take the next number after first.
    EXPECT_EQ(documents().openDocumentWithContentsOfFile(broken, true, &error), nullptr);
    EXPECT_FALSE(error.isEmpty());
    auto* second = documents().openUntitledDocumentAndDisplay(true);
    auto* third = documents().openUntitledDocumentAndDisplay(true);
    EXPECT_EQ(number(second), number(first) + 1) << second->displayName().toStdString();
    EXPECT_EQ(number(third), number(first) + 2);
    // "[*]" is Qt's placeholder for the modified marker in the window title.
    EXPECT_EQ(second->windowTitle(), second->displayName() + QStringLiteral("[*]"));

    // Each new window is placed apart from the others, so no window covers another exactly.
    EXPECT_NE(second->pos(), first->pos());
    EXPECT_NE(third->pos(), first->pos());
    EXPECT_NE(third->pos(), second->pos());
}

TEST_F(DocumentWindow, TheWindowFrameIsKeptUnderItsDefaultsKey)
{
    auto* document = documents().openUntitledDocumentAndDisplay(true);
    // The frame is set before saving and closing, as these are the steps after which it is
    // expected under the key.
    document->setGeometry(QRect(40, 50, 700, 500));
    ASSERT_TRUE(documents().saveDocument(document));
    document->close();
    // The frame is kept as "x y width height" in one string under this key.
    EXPECT_EQ(dw::UserDefaults::standard().objectForKey(QStringLiteral("NSWindow Frame MainDocumentWindow")).toString(),
              QStringLiteral("40 50 700 500"));
    auto* next = documents().openUntitledDocumentAndDisplay(true);
    // The next window opens in the stored frame: 40, 50, 700 by 500.
    EXPECT_EQ(next->geometry(), QRect(40, 50, 700, 500));
}

TEST_F(DocumentWindow, ConditionsAreThoseBothCategoriesOffer)
{
    ScopedCategoryData categories;
    // Category 10 offers New (1000) and Used (3000); category 20 offers New other (1500) and New
    // (1000); category 30 has no conditions at all.
    categories->addCategory(0, categoryWithConditions(10, {{condition(1000, "New", 0), condition(3000, "Used", 2)}}));
    categories->addCategory(0,
                            categoryWithConditions(20, {{condition(1500, "New other", 1), condition(1000, "New", 0)}}));
    categories->addCategory(0, categoryWithConditions(30, std::nullopt));
    auto* document = documents().openUntitledDocumentAndDisplay(false);
    const QComboBox* popup = QMBDocumentForTesting::settingsPane(*document)->conditionPopup;
    const auto& item = document->item();
    const struct
    {
        const char* name;
        int category;
        int category2;
        QStringList entries;
        bool enabled;
    } rows[] = {
        {"one category",
         10,
         0,
         {QStringLiteral("Do not use"), QStringLiteral(""), QStringLiteral("New"), QStringLiteral("Used")},
         true},
        {"both categories", 10, 20, {QStringLiteral("Do not use"), QStringLiteral(""), QStringLiteral("New")}, true},
        {"a category without conditions", 30, 0, {QStringLiteral("Not available")}, false},
        {"no category", 0, 0, {QStringLiteral("Not available")}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        item->setCategory(row.category);
        item->setCategory2(row.category2);
        document->settingsPaneController()->updateConditionPopupForItem(item);
        EXPECT_EQ(entries(popup), row.entries);
        EXPECT_EQ(popup->isEnabled(), row.enabled);
    }
    // Condition 3000 on category 10 is Used, so the pop-up must select that entry.
    item->setCategory(10);
    item->setCategory2(0);
    item->setConditionID(3000);
    document->settingsPaneController()->updateConditionPopupForItem(item);
    EXPECT_EQ(popup->currentText(), QStringLiteral("Used"));
}

TEST_F(DocumentWindow, DurationsEndWithGoodTilCancelledAndOneNotOfferedIsKept)
{
    auto* document = documents().openUntitledDocumentAndDisplay(false);
    const auto& item = document->item();
    const QComboBox* popup = QMBDocumentForTesting::settingsPane(*document)->durationPopup;
    // The list is filled for an auction, with Buy It Now off.
    item->setBuyItNow(false);
    document->settingsPaneController()->updateDurationPopupForItem(item);
    // The last entry's data is 1000, which stands for Good 'Til Cancelled.
    EXPECT_EQ(popup->itemData(popup->count() - 1).toInt(), 1000) << "Good 'Til Cancelled ends the list";
    // The entry selected is the one whose data is the item's duration.
    EXPECT_EQ(popup->currentData().toInt(), item->duration());

    // Filling the pop-up changes no listing: a duration the site does not offer is fitted where
    // the seller is told of it, and an Undo of that must stay undone.
    item->setDuration(4); // not offered
    document->settingsPaneController()->updateDurationPopupForItem(item);
    EXPECT_EQ(item->duration(), 4);
    // currentIndex -1 means no entry is selected, rather than a nearby duration being put in its
    // place.
    EXPECT_EQ(popup->currentIndex(), -1) << "none of the site's is chosen";
}

TEST_F(DocumentWindow, ALongTitleShowsItsStartWhenTheDocumentOpens)
{
    const QString title =
        QStringLiteral("Antique solid brass desk lamp with green glass shade, fully rewired, working");
    auto* document = documents().openUntitledDocumentAndDisplay(false);
    document->item()->setTitle(title);
    // Saved, deleted and opened again from its file, so the title comes from reading the document,
    // not from typing.
    ASSERT_TRUE(documents().saveDocument(document));
    const QString path = document->fileName();
    delete document;

    document = documents().openDocumentWithContentsOfFile(path, true);
    ASSERT_TRUE(document);
    const QLineEdit* field = QMBDocumentForTesting::settingsPane(*document)->titleLineEdit;
    EXPECT_EQ(field->text(), title);
    // Cursor position 0 means the field shows the start of the long title, not its end.
    EXPECT_EQ(field->cursorPosition(), 0) << "the start of the title is in view";
}

/*
 * Tests for system helpers: a set macOS version code drives the version text and the "at least"
 * questions, dates are formatted in the default locale's styles, an undo manager folds the changes
 * of one event into one step, and a dragged picture is written to a temporary file. Tests that
 * change process-wide state (the version code, the default locale) set it back before they end.
 * The undo tests post each change through runAsEvents, so every change lands in its own turn of
 * the event loop.
 */
#include "DWKit/DWMacOSXVersion.h"
#include "DWKit/DWMacOSXVersionForTesting.h"
#include "DWKit/NSDate+DWExtensions.h"
#include "DWKit/gui/QMDraggingUtils.h"
#include "DWKit/gui/QMUndoManager.h"
#include "platform/core/AtomicFile.h"
#include "platform/core/AtomicFileForTesting.h"
#include "platform/core/Paths.h"
#include "tests/support/EventGuard.h"
#include "tests/support/TemporaryXdg.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLocale>
#include <QMimeData>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QUndoStack>
#include <functional>
#include <gtest/gtest.h>

TEST(DWMacOSXVersion, AnswersFromTheVersionCode)
{
    // Each row pairs a version code with the text it must render as and the six expected answers.
    // For example, 0x1056 renders as "10.5.6", which is below 10.5.7, so its answers are true up
    // to 10.5 and false from the fourth on.
    struct Row
    {
        unsigned code;
        const char* text;
        // at least 10.3, 10.4, 10.5, 10.5.7, 10.6, 10.7
        bool atLeast[6];
    } rows[] = {
        {DWMacOSXVersion::kDefaultSystemVersionCode, "10.7.5", {true, true, true, true, true, true}},
        {0x1068, "10.6.8", {true, true, true, true, true, false}},
        {0x1057, "10.5.7", {true, true, true, true, false, false}},
        {0x1056, "10.5.6", {true, true, true, false, false, false}},
        {0x0923, "9.2.3", {false, false, false, false, false, false}},
        {0, "0.0.0", {false, false, false, false, false, false}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        // The code is process-wide, so every row overrides it and the loop's end restores the
        // default.
        DWMacOSXVersionForTesting::setSystemVersionCode(row.code);
        EXPECT_EQ(DWMacOSXVersion::systemVersion(), QString::fromLatin1(row.text));
        const bool answers[6] = {
            DWMacOSXVersion::OSVersionIsHigherOrEqual_10_3(), DWMacOSXVersion::OSVersionIsHigherOrEqual_10_4(),
            DWMacOSXVersion::OSVersionIsHigherOrEqual_10_5(), DWMacOSXVersion::OSVersionIsHigherOrEqual_10_5_7(),
            DWMacOSXVersion::OSVersionIsHigherOrEqual_10_6(), DWMacOSXVersion::OSVersionIsHigherOrEqual_10_7()};
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(answers[i], row.atLeast[i]) << "question " << i;
    }
    // Restored before the architecture check and before later tests, which expect the default
    // code.
    DWMacOSXVersionForTesting::setSystemVersionCode(DWMacOSXVersion::kDefaultSystemVersionCode);
    EXPECT_EQ(DWMacOSXVersion::architecture(), QStringLiteral("Intel"));
}

TEST(DateExtensions, StylesFollowTheLocale)
{
    // A default-constructed QLocale is a copy of the current default, kept so the last line can
    // put it back.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const QDateTime date(QDate(2026, 12, 10), QTime(14, 5, 9));

    const QString longText = dw::localizedString(date);
    // Only the start is pinned, so whatever the locale adds after the seconds is left unchecked;
    // the long style carries seconds but no weekday.
    EXPECT_TRUE(longText.startsWith(QStringLiteral("December 10, 2026 2:05:09"))) << longText.toStdString();
    EXPECT_FALSE(longText.contains(QStringLiteral("Thursday")));
    const QString shortText = dw::shortLocalizedString(date);
    EXPECT_TRUE(shortText.startsWith(QStringLiteral("12/10/26 2:05"))) << shortText.toStdString();
    // The short style stops at minutes, so ":09" must not appear.
    EXPECT_FALSE(shortText.contains(QStringLiteral(":09")));
    EXPECT_EQ(dw::localizedStringForDateStyle(date, dw::DateStyle::Medium, dw::DateStyle::None),
              QStringLiteral("Dec 10, 2026"));
    EXPECT_EQ(dw::localizedStringForDateStyle(date, dw::DateStyle::Full, dw::DateStyle::None),
              QStringLiteral("Thursday, December 10, 2026"));
    // With neither a date nor a time style there is nothing to format, so the result is an empty
    // string.
    EXPECT_EQ(dw::localizedStringForDateStyle(date, dw::DateStyle::None, dw::DateStyle::None), QString());

    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(dw::localizedStringForDateStyle(date, dw::DateStyle::Long, dw::DateStyle::Medium),
              QStringLiteral("10. Dezember 2026 14:05:09"));
    QLocale::setDefault(previous);
}

TEST(QMUndoManager, OneApplicationHistoryForTheWholeProcess)
{
    QUndoStack* stack = QMUndoManager::sharedQMUndoManager();
    ASSERT_NE(stack, nullptr);
    // A second call returns the same stack, so the whole process shares one history.
    EXPECT_EQ(QMUndoManager::sharedQMUndoManager(), stack);
}

namespace {

// Appends its letter to the log; undo takes it off again.
class Append final : public QUndoCommand
{
public:
    // The command's text is its letter, and undoText reports it.
    Append(QString& log, QChar letter) : QUndoCommand(QString(letter)), m_log(log), m_letter(letter) {}
    void redo() override { m_log.append(m_letter); }
    // Chopping one character restores the log only when commands are undone newest first, which
    // the stack's order guarantees.
    void undo() override { m_log.chop(1); }

private:
    QString& m_log;
    QChar m_letter;
};

// Runs each step as an event of its own, the next one once the loop has turned after the last,
// as a user's actions come.
void runAsEvents(QMUndoManager& undo, const QList<std::function<void()>>& steps)
{
    for (const auto& step : steps) {
        bool done = false;
        // A zero-delay single shot runs the step on a later loop turn, as its own event; done is
        // captured by reference, which holds because the wait below spins until the step has run.
        QTimer::singleShot(0, [&done, step] {
            step();
            done = true;
        });
        // Waiting for the manager to close its event group as well as for the step ensures each
        // step starts a fresh group; a failed ASSERT here returns only from this helper.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return done && !undo.isEventGroupOpen(); }, dw::test::kEventGuardMilliseconds));
    }
}

} // namespace

TEST(QMUndoManager, TheChangesOfOneEventAreOneUndoStep)
{
    QMUndoManager undo;
    QString log;
    // Three events give three steps: "ab"; "c"; and the macro "d" with "e" after it. The last step
    // takes the macro's text "Convert", undoing it drops "de", and after two more undos a redo
    // brings back "ab" together.
    runAsEvents(undo, {[&] {
                           undo.push(new Append(log, u'a'));
                           undo.push(new Append(log, u'b'));
                       },
                       [&] { undo.push(new Append(log, u'c')); },
                       [&] {
                           // A macro of the caller's own nests inside the event's group.
                           undo.beginMacro(QStringLiteral("Convert"));
                           undo.push(new Append(log, u'd'));
                           undo.endMacro();
                           undo.push(new Append(log, u'e'));
                       }});
    EXPECT_EQ(log, QStringLiteral("abcde"));
    ASSERT_EQ(undo.count(), 3);
    EXPECT_EQ(undo.undoText(), QStringLiteral("Convert"));

    undo.undo();
    EXPECT_EQ(log, QStringLiteral("abc"));
    undo.undo();
    undo.undo();
    EXPECT_EQ(log, QString());
    undo.redo();
    EXPECT_EQ(log, QStringLiteral("ab"));
}

TEST(QMUndoManager, UndoWithinTheEventTakesBackTheWholeOpenGroup)
{
    QMUndoManager undo;
    QString log;
    runAsEvents(undo, {[&] { undo.push(new Append(log, u'a')); },
                       [&] {
                           undo.push(new Append(log, u'b'));
                           undo.push(new Append(log, u'c'));
                           // Inside the event the group is still open, so the undo below takes
                           // back "b" and "c" together and leaves the index at 1.
                           ASSERT_TRUE(undo.isEventGroupOpen());
                           undo.undo();
                       }});
    EXPECT_EQ(log, QStringLiteral("a"));
    EXPECT_EQ(undo.index(), 1);
}

// A field left by a click that also ticks a box: the field's step and the tick are two steps,
// however they fall within the event.
TEST(QMUndoManager, ASeparateStepJoinsNoGroup)
{
    QMUndoManager undo;
    QString log;
    runAsEvents(undo, {[&] {
                    undo.push(new Append(log, u'a'));
                    // The separate step splits the event: a, b and c each become a step, so count
                    // is 3 and undo removes c, then b.
                    undo.pushSeparateStep(new Append(log, u'b'));
                    undo.push(new Append(log, u'c'));
                }});
    EXPECT_EQ(log, QStringLiteral("abc"));
    ASSERT_EQ(undo.count(), 3);
    undo.undo();
    EXPECT_EQ(log, QStringLiteral("ab"));
    undo.undo();
    EXPECT_EQ(log, QStringLiteral("a"));
}

TEST(QMUndoManager, WithoutGroupingEveryChangeIsAStep)
{
    QMUndoManager undo;
    // With event grouping off, the two pushes in one event stay two steps.
    undo.setGroupsByEvent(false);
    QString log;
    runAsEvents(undo, {[&] {
                    undo.push(new Append(log, u'a'));
                    undo.push(new Append(log, u'b'));
                }});
    EXPECT_EQ(undo.count(), 2);
}

TEST(QMDraggingUtils, WritesTheDraggedPictureToATemporaryFile)
{
    dw::test::TemporaryXdg xdg;
    // TemporaryXdg gives the test its own temporary folder, so this listing counts only the files
    // these calls write.
    auto writtenFiles = [] { return QDir(dw::paths::temporaryFolder()).entryList(QDir::Files); };

    QMimeData empty;
    // A TIFF type with no bytes plus a caption yields no path, as does a null QMimeData, and
    // neither leaves a file behind.
    empty.setData(QStringLiteral("image/tiff"), QByteArray());
    empty.setText(QStringLiteral("a caption"));
    EXPECT_TRUE(QMDraggingUtils::pathToDraggedPasteboardImage(&empty).isNull());
    EXPECT_TRUE(QMDraggingUtils::pathToDraggedPasteboardImage(nullptr).isNull());
    EXPECT_TRUE(writtenFiles().isEmpty());

    QImage picture(6, 4, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    const auto encoded = [&picture](const char* format) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        EXPECT_TRUE(buffer.open(QIODevice::WriteOnly) && picture.save(&buffer, format));
        return bytes;
    };
    // The written file must equal these bytes, so a dragged TIFF is copied through without being
    // decoded.
    const QByteArray tiff("II*\0tiff bytes", 14);
    struct Row
    {
        const char* name;
        QList<std::pair<QString, QByteArray>> formats; // in the drag
        // When true, the row has no raw formats and only setImageData, so the picture must be
        // encoded as PNG; the check then decodes the file and compares its size.
        bool ownPicture;                               // QMimeData::imageData()
        const char* extension;
        QByteArray written; // empty: a PNG of the picture
    } rows[] = {
        {"TIFF", {{QStringLiteral("image/tiff"), tiff}}, false, "tiff", tiff},
        {"PNG, as a browser drags it", {{QStringLiteral("image/png"), encoded("PNG")}}, false, "png", encoded("PNG")},
        {"JPEG, as a picture viewer drags it",
         {{QStringLiteral("image/jpeg"), encoded("JPEG")}},
         false,
         "jpg",
         encoded("JPEG")},
        {"TIFF before PNG",
         {{QStringLiteral("image/png"), encoded("PNG")}, {QStringLiteral("image/tiff"), tiff}},
         false,
         "tiff",
         tiff},
        {"a picture of the application's own", {}, true, "png", {}},
    };
    // The written name is an upper-case UUID plus an extension; the capture is compared with the
    // row's extension, "jpg" for JPEG.
    static const QRegularExpression uuidName(QStringLiteral("/[0-9A-F]{8}(?:-[0-9A-F]{4}){3}-[0-9A-F]{12}\\.(\\w+)$"));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QMimeData drag;
        // The row "TIFF before PNG" sets PNG first, but TIFF still wins, so the choice follows
        // type preference rather than insertion order.
        for (const auto& [type, bytes] : row.formats)
            drag.setData(type, bytes);
        if (row.ownPicture)
            drag.setImageData(picture);
        EXPECT_TRUE(QMDraggingUtils::hasDraggedImage(&drag));
        const QString path = QMDraggingUtils::pathToDraggedPasteboardImage(&drag);
        EXPECT_TRUE(path.startsWith(dw::paths::temporaryFolder()));
        const auto name = uuidName.match(path);
        ASSERT_TRUE(name.hasMatch()) << path.toStdString();
        EXPECT_EQ(name.captured(1), QString::fromLatin1(row.extension));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        if (row.written.isEmpty())
            EXPECT_EQ(QImage::fromData(bytes, "PNG").size(), picture.size());
        else
            EXPECT_EQ(bytes, row.written);
    }

    QMimeData drag;
    drag.setData(QStringLiteral("image/png"), encoded("PNG"));
    const qsizetype files = writtenFiles().size();
    // While diskFull is in scope, writes fail: the call returns a null path and the folder's file
    // count stays as before.
    dw::ScopedWriteFailure diskFull;
    EXPECT_TRUE(QMDraggingUtils::pathToDraggedPasteboardImage(&drag).isNull());
    EXPECT_EQ(writtenFiles().size(), files);
}

/*
 * Builds the update dialog for one release: icon, heading, title, HTML release notes, optional
 * update conditions and three choice buttons. Each button, and any rejection of the dialog, goes
 * through endWithChoice, which closes the dialog and emits finishedWithChoice once; m_ended blocks
 * every later call. The notes are shown in a NotesBrowser that loads no resources and passes
 * clicked links to the desktop service instead of navigating.
 */
#include "updater/QMUpdateAlertController.h"

#include "DWKit/NSBundle+DWExtensions.h"
#include "platform/core/Localization.h"
#include "platform/widgets/ApplicationImage.h"
#include "platform/widgets/DesktopServices.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {

QString localized(const char* text)
{
    // Translations are looked up in the "QMUpdater" context.
    return dw::localized(text, "QMUpdater");
}

// A browser that fetches nothing: notes from the server must not read local files or reach out.
class NotesBrowser final : public QTextBrowser
{
public:
    explicit NotesBrowser(QWidget* parent) : QTextBrowser(parent)
    {
        // Without this the browser would navigate to a clicked link itself; instead the link goes
        // to openURLOrSayWhyNot.
        setOpenLinks(false);
        connect(this, &QTextBrowser::anchorClicked, this,
                [this](const QUrl& url) { dw::openURLOrSayWhyNot(url, this); });
    }
    // Every resource request answers empty, so images or style sheets named in the notes are never
    // loaded.
    QVariant loadResource(int, const QUrl&) override { return {}; }
};

} // namespace

QMUpdateAlertController::QMUpdateAlertController(const QMRelease& release, QWidget* parent)
    : QDialog(parent), m_release(release)
{
    setObjectName(QStringLiteral("updaterAlertPanel"));
    setWindowTitle(localized("Software Update"));

    auto* icon = new QLabel(this);
    // If the image is missing, the label stays empty and the layout is unchanged.
    const QPixmap picture = dw::applicationPixmap(QStringLiteral("QuillmartBig"), QSize(64, 64));
    if (!picture.isNull())
        icon->setPixmap(picture);
    icon->setAlignment(Qt::AlignTop);

    auto* heading = new QLabel(localized("A new version of %1 is available!").arg(release.applicationName), this);
    heading->setObjectName(QStringLiteral("headingLabel"));
    // The name and the title come from the update server: text, never markup that loads a file.
    heading->setTextFormat(Qt::PlainText);
    QFont bold = heading->font();
    bold.setBold(true);
    // The heading is 15% larger than the label's default font.
    bold.setPointSizeF(bold.pointSizeF() * 1.15);
    heading->setFont(bold);
    auto* title = new QLabel(release.title, this);
    title->setObjectName(QStringLiteral("titleLabel"));
    title->setTextFormat(Qt::PlainText);
    auto* notesLabel = new QLabel(localized("Release Notes:"), this);
    QFont smallBold = notesLabel->font();
    smallBold.setBold(true);
    notesLabel->setFont(smallBold);

    auto* notes = new NotesBrowser(this);
    notes->setObjectName(QStringLiteral("releaseNotesBrowser"));
    notes->setHtml(QString::fromUtf8(release.releaseNotes));
    notes->setMinimumHeight(200);
    auto* conditions = new NotesBrowser(this);
    conditions->setObjectName(QStringLiteral("updateConditionsBrowser"));
    conditions->setHtml(QString::fromUtf8(release.updateConditions));
    conditions->setMaximumHeight(90);
    // The conditions box is shown only when the feed gave conditions.
    conditions->setVisible(!release.updateConditions.isEmpty());

    auto* skip = new QPushButton(localized("Skip This Version"), this);
    skip->setObjectName(QStringLiteral("skipButton"));
    auto* later = new QPushButton(localized("Remind Me Later"), this);
    later->setObjectName(QStringLiteral("remindLaterButton"));
    auto* install = new QPushButton(localized("Install Update"), this);
    install->setObjectName(QStringLiteral("installButton"));
    // As the default button, Install Update is what the Enter key presses.
    install->setDefault(true);
    connect(skip, &QPushButton::clicked, this, [this] { endWithChoice(SkipThisVersion); });
    connect(later, &QPushButton::clicked, this, [this] { endWithChoice(RemindMeLater); });
    connect(install, &QPushButton::clicked, this, [this] { endWithChoice(InstallUpdate); });
    // Closing the window is a "later": the update must not stay in progress with no window.
    connect(this, &QDialog::rejected, this, [this] { endWithChoice(RemindMeLater); });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(skip);
    buttons->addStretch(1);
    buttons->addWidget(later);
    buttons->addWidget(install);

    auto* column = new QVBoxLayout;
    column->addWidget(heading);
    column->addWidget(title);
    column->addSpacing(8);
    column->addWidget(notesLabel);
    column->addWidget(notes, 1);
    column->addWidget(conditions);
    column->addSpacing(8);
    column->addLayout(buttons);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setSpacing(16);
    layout->addWidget(icon);
    layout->addLayout(column, 1);
    resize(620, 440);
}

void QMUpdateAlertController::endWithChoice(int choice)
{
    // QDialog's close handling calls reject() on a visible dialog. So Install calls close(), which
    // emits rejected and re-enters here with RemindMeLater; m_ended, set before close(), makes
    // that second call return.
    if (m_ended)
        return;
    m_ended = true;
    close();
    // The choice is emitted after the window has closed, and only once per dialog.
    Q_EMIT finishedWithChoice(choice);
}

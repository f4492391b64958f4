/*
 * Builds the About dialog: the application's icon, name and version above a credits browser whose
 * links open outside it. showAboutPanel keeps at most one panel and reuses it while it exists.
 * Once the panel is closed it deletes itself, and the next call builds a new one.
 */
#include "shell/QMBAboutPanel.h"

#include "DWKit/NSBundle+DWExtensions.h"
#include "platform/core/Localization.h"
#include "platform/widgets/ApplicationImage.h"
#include "platform/widgets/DesktopServices.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QTextBrowser>
#include <QVBoxLayout>

QMBAboutPanel::QMBAboutPanel(const QString& creditsHTML, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("aboutPanel"));
    setWindowTitle(dw::localized("About %1").arg(dw::bundleDisplayName()));

    auto* icon = new QLabel;
    icon->setObjectName(QStringLiteral("applicationIconView"));
    const QPixmap picture = dw::applicationPixmap(QStringLiteral("QuillmartBig"), QSize(96, 96));
    // When the image cannot be loaded, the label stays empty rather than showing a null pixmap.
    if (!picture.isNull())
        icon->setPixmap(picture);
    icon->setAlignment(Qt::AlignCenter);

    auto* name = new QLabel(QStringLiteral("Quillmart Vodar"));
    name->setObjectName(QStringLiteral("applicationNameField"));
    QFont nameFont = name->font();
    nameFont.setBold(true);
    nameFont.setPointSizeF(nameFont.pointSizeF() * 1.4);
    name->setFont(nameFont);
    name->setAlignment(Qt::AlignCenter);

    auto* version = new QLabel(dw::localized("Version %1").arg(dw::versionInfo()));
    version->setObjectName(QStringLiteral("versionField"));
    version->setAlignment(Qt::AlignCenter);

    m_credits = new QTextBrowser;
    m_credits->setObjectName(QStringLiteral("creditsView"));
    // The browser does not follow links itself; anchorClicked hands each address to the desktop,
    // which says why when it cannot open it.
    m_credits->setOpenLinks(false);
    m_credits->setMinimumSize(440, 300);
    connect(m_credits, &QTextBrowser::anchorClicked, this,
            [this](const QUrl& url) { dw::openURLOrSayWhyNot(url, this); });
    setCredits(creditsHTML);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(icon);
    layout->addWidget(name);
    layout->addWidget(version);
    layout->addSpacing(8);
    // A stretch factor of 1 gives the credits all of the extra height when the dialog grows.
    layout->addWidget(m_credits, 1);
    layout->addWidget(buttons);
}

QMBAboutPanel::~QMBAboutPanel() = default;

void QMBAboutPanel::setCredits(const QString& creditsHTML)
{
    m_credits->setHtml(creditsHTML);
}

QMBAboutPanel* QMBAboutPanel::showAboutPanel(const QString& creditsHTML)
{
    // The QPointer becomes null once the panel deletes itself on close, so the next call builds a
    // new panel instead of using a dangling one.
    static QPointer<QMBAboutPanel> panel;
    if (!panel) {
        panel = new QMBAboutPanel(creditsHTML);
        panel->setAttribute(Qt::WA_DeleteOnClose);
    } else {
        panel->setCredits(creditsHTML);
    }
    // Raising and activating bring a panel that is already open to the front as well.
    panel->show();
    panel->raise();
    panel->activateWindow();
    return panel;
}

/*
 * Builds and runs a document window's main toolbar. Item identifiers come from the toolbar
 * configuration in the user defaults, or from the default list. Each identifier becomes a QAction
 * or a spacer widget, labelled and given an icon here. Triggering an item runs a document command,
 * a split view toggle, or one of the customization sheet, colour panel and font dialog. Saving new
 * identifiers rewrites the shared configuration and rebuilds the toolbar of every loaded document
 * window. The toolbar stays empty until setupToolbarForWindow runs, and each run deletes the
 * previous actions before adding new ones.
 */
#include "shell/QMBDocumentToolbarController.h"
#include "shell/QMBDocumentToolbarControllerForTesting.h"

#include "shell/QMBDocument.h"
#include "shell/QMBDocumentPreview.h"
#include "shell/QMBDocumentSplitViewController.h"

#include "DWKit/widgets/NSMenu+DWExtensions.h"
#include "description/widgets/QMWebViewFormatController.h"
#include "platform/core/Localization.h"
#include "platform/core/Paths.h"
#include "platform/core/UserDefaults.h"
#include "platform/widgets/ApplicationImage.h"
#include "shell/QMBDocumentController.h"
#include "shell/QMBToolbarCustomizationSheet.h"

#include <QAction>
#include <QApplication>
#include <QFontDialog>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPen>
#include <QPolygonF>
#include <QSizePolicy>
#include <QStyle>
#include <QToolBar>
#include <QWidget>
#include <QWidgetAction>

namespace {

// The platform's own item identifiers, as stored toolbar configurations name them.
const QString kSpace = QStringLiteral("NSToolbarSpaceItem");
const QString kSeparator = QStringLiteral("NSToolbarSeparatorItem");
const QString kFlexibleSpace = QStringLiteral("NSToolbarFlexibleSpaceItem");
const QString kCustomize = QStringLiteral("NSToolbarCustomizeToolbarItem");
const QString kShowColors = QStringLiteral("NSToolbarShowColorsItem");
const QString kShowFonts = QStringLiteral("NSToolbarShowFontsItem");

// Width in pixels of a fixed space; a flexible space has no fixed width and expands instead.
constexpr int kSpaceWidth = 8;

// One row per document command item: the identifier stored in the configuration, the application
// image name, the action name stored as a property, the tooltip before localization, and the
// function that a trigger runs. The lambdas in kOwnItems capture nothing, so they convert to plain
// function pointers.
struct OwnItem
{
    const char* identifier;
    const char* image;
    const char* action;
    const char* toolTip;
    void (*command)(QMBDocument*);
};

// The document's commands that the toolbar offers.
const OwnItem kOwnItems[] = {
    {"TBGetListingFees", "ToolbarGetListingFees", "getFeesFromEBay:", "Retrieve current listing fees from eBay",
     [](QMBDocument* document) { document->perform(QMBDocumentCommand::getFeesFromEBay); }},
    {"TBVerifyTemplate", "ToolbarTemplateVerify", "verifyAuction:", "Verify current settings with eBay",
     [](QMBDocument* document) { document->perform(QMBDocumentCommand::verifyAuction); }},
    {"TBStartAuction", "MainStartAuction", "startAuction:", "Upload Auction to eBay",
     [](QMBDocument* document) { document->perform(QMBDocumentCommand::startAuction); }},
    {"TBShowMediaBrowser", "ToolbarMediaBrowser", "showMediaBrowserAction:", "Show Images Browser",
     [](QMBDocument* document) { document->perform(QMBDocumentCommand::showMediaBrowserAction); }},
    {"TBToggleOptions", "ToolbarToggleOptions", "toggleMainVerticalSplitView:", "Show Options",
     [](QMBDocument* document) { document->splitViewController()->toggleMainVerticalSplitView(); }},
    {"TBToggleDesigns", "ToolbarToggleDesigns", "toggleMainHorizontalSplitView:", "Show Designs",
     [](QMBDocument* document) { document->splitViewController()->toggleMainHorizontalSplitView(); }},
};

// The description's format controller, once the preview has one.
QMWebViewFormatController* formatControllerOf(const QMBDocument* document)
{
    // Null while the document has no preview or the preview has no format controller; the colour
    // and font handlers then do nothing.
    return document->preview() ? document->preview()->formatController() : nullptr;
}

// The label of one of the document's own items; the two view items say what they will do in a
// window, and what they are for in the customization palette (no window).
QString ownLabel(const QMBDocument* document, const QString& identifier)
{
    // With a null document, as toolbarPaletteLabel passes, the toggle items fall through to their
    // "Show …" labels. An identifier not listed here gives an empty string.
    if (identifier == QLatin1String("TBGetListingFees"))
        return dw::localized("Check Fees");
    if (identifier == QLatin1String("TBVerifyTemplate"))
        return dw::localized("Verify Auction");
    if (identifier == QLatin1String("TBStartAuction"))
        return dw::localized("Start Auction");
    if (identifier == QLatin1String("TBShowMediaBrowser"))
        return dw::localized("Images");
    // The toggle label is read when the action is built. For example, if the settings pane is
    // visible at that moment, the item reads "Hide Options".
    if (identifier == QLatin1String("TBToggleOptions"))
        return document && document->splitViewController()->optionsVisible() ? dw::localized("Hide Options")
                                                                             : dw::localized("Show Options");
    if (identifier == QLatin1String("TBToggleDesigns"))
        return document && document->splitViewController()->designsVisible() ? dw::localized("Hide Designs")
                                                                             : dw::localized("Show Designs");
    return {};
}

// Spaces are QWidgetActions holding a blank widget. The object name is the identifier, as with the
// other items. Only the flexible kind takes the remaining width.
QWidgetAction* spacer(QObject* parent, const QString& identifier, bool flexible)
{
    auto* item = new QWidgetAction(parent);
    item->setObjectName(identifier);
    auto* space = new QWidget;
    if (flexible)
        space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    else
        space->setFixedWidth(kSpaceWidth);
    item->setDefaultWidget(space);
    return item;
}

// The toolbar's configuration in the user defaults, under the platform's key and entry.
const QString kConfigurationKey = QStringLiteral("NSToolbar Configuration Main Toolbar");
const QString kItemIdentifiersKey = QStringLiteral("TB Item Identifiers");

} // namespace

// The toolbar is parented to the document, fixed in place and added at the top. It holds no items
// until setupToolbarForWindow fills it.
QMBDocumentToolbarController::QMBDocumentToolbarController(QMBDocument* document)
    : QObject(document), m_document(document), m_toolbar(new QToolBar(dw::localized("Main Toolbar"), document))
{
    m_toolbar->setObjectName(QStringLiteral("mainToolbar"));
    m_toolbar->setMovable(false);
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    document->addToolBar(Qt::TopToolBarArea, m_toolbar);
}

// The layout used when the defaults hold no stored item list. The plain space appears three times.
QStringList QMBDocumentToolbarController::toolbarDefaultItemIdentifiers()
{
    return {QStringLiteral("TBGetListingFees"),
            QStringLiteral("TBVerifyTemplate"),
            kSeparator,
            QStringLiteral("TBStartAuction"),
            kFlexibleSpace,
            QStringLiteral("TBShowMediaBrowser"),
            kSpace,
            QStringLiteral("TBToggleDesigns"),
            kSpace,
            QStringLiteral("TBToggleOptions"),
            kSpace};
}

// Every identifier a stored list may keep, each listed once. Only the two spaces and the separator
// may repeat; toolbarItemIdentifiers enforces that.
QStringList QMBDocumentToolbarController::toolbarAllowedItemIdentifiers()
{
    return {kSpace,
            kSeparator,
            kFlexibleSpace,
            kCustomize,
            kShowColors,
            kShowFonts,
            QStringLiteral("TBGetListingFees"),
            QStringLiteral("TBVerifyTemplate"),
            QStringLiteral("TBStartAuction"),
            QStringLiteral("TBShowMediaBrowser"),
            QStringLiteral("TBToggleOptions"),
            QStringLiteral("TBToggleDesigns")};
}

QString QMBDocumentToolbarController::toolbarPaletteLabel(const QString& identifier)
{
    if (identifier == kSpace)
        return dw::localized("Space");
    if (identifier == kSeparator)
        return dw::localized("Separator");
    if (identifier == kFlexibleSpace)
        return dw::localized("Flexible Space");
    if (identifier == kCustomize)
        return dw::localized("Customize");
    if (identifier == kShowColors)
        return dw::localized("Colors");
    if (identifier == kShowFonts)
        return dw::localized("Fonts");
    // Own items fall back on their label, and anything unknown shows its raw identifier. For
    // example, "TBStartAuction" gives "Start Auction", while "Foo" gives "Foo".
    const QString own = ownLabel(nullptr, identifier);
    return own.isEmpty() ? identifier : own;
}

// Own items use their application image, the customize item uses a style icon, colours and fonts
// use the format toolbar's SVG files, and the spaces and separator are painted. Any other
// identifier gets an empty icon.
QIcon QMBDocumentToolbarController::toolbarItemIcon(const QString& identifier)
{
    for (const OwnItem& own : kOwnItems) {
        if (identifier == QLatin1String(own.identifier))
            return dw::applicationIcon(QString::fromLatin1(own.image));
    }
    if (identifier == kCustomize)
        return QApplication::style()->standardIcon(QStyle::SP_FileDialogDetailedView);
    // The description's colour and font, as its format toolbar shows them.
    const QString format = dw::paths::resourcesFolder() + QStringLiteral("images/format/");
    if (identifier == kShowColors)
        return QIcon(format + QStringLiteral("format_color.svg"));
    if (identifier == kShowFonts)
        return QIcon(format + QStringLiteral("format_font.svg"));
    // Spaces and the separator, drawn as the palette shows them: a dashed box, one with arrows for
    // the space that grows, a line; in the theme's text colour, softened, at the screen's pixels.
    const qreal ratio = qApp->devicePixelRatio();
    // The picture measures 32×32 logical pixels. At a ratio of 2 the pixmap is 64×64 device pixels
    // and still shows at 32×32.
    QPixmap picture(QSize(32, 32) * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor ink = QApplication::palette().color(QPalette::WindowText);
    ink.setAlphaF(0.6f);
    QPen pen(ink, 1.5);
    if (identifier == kSeparator) {
        painter.setPen(pen);
        painter.drawLine(QPointF(16, 3), QPointF(16, 29));
        return QIcon(picture);
    }
    // Not one of the two spaces, so nothing is drawn; the caller gets a null icon.
    if (identifier != kSpace && identifier != kFlexibleSpace)
        return QIcon();
    pen.setStyle(Qt::DashLine);
    painter.setPen(pen);
    painter.drawRect(QRectF(3, 9, 26, 14));
    if (identifier == kFlexibleSpace) {
        pen.setStyle(Qt::SolidLine);
        painter.setPen(pen);
        painter.drawLine(QPointF(8, 16), QPointF(24, 16));
        painter.drawPolyline(QPolygonF({QPointF(11, 13), QPointF(8, 16), QPointF(11, 19)}));
        painter.drawPolyline(QPolygonF({QPointF(21, 13), QPointF(24, 16), QPointF(21, 19)}));
    }
    return QIcon(picture);
}

// Returns a new action owned by m_toolbar, which the caller adds. An identifier matching no table
// still yields a bare action with only its object name and target.
QAction* QMBDocumentToolbarController::toolbarItemForItemIdentifier(const QString& identifier)
{
    if (identifier == kSpace || identifier == kFlexibleSpace)
        return spacer(m_toolbar, identifier, identifier == kFlexibleSpace);
    auto* item = new QAction(m_toolbar);
    item->setObjectName(identifier);
    // Every action except the spaces carries the document as its target, the separator included.
    item->setProperty(dw::kTargetProperty, QVariant::fromValue<QObject*>(m_document));
    if (identifier == kSeparator) {
        item->setSeparator(true);
        return item;
    }
    // The platform's items: the customization sheet, and the colour and font panels of the
    // description's text.
    const struct
    {
        // A reference to the file-scope constant, which outlives the table built on each call.
        const QString& identifier;
        const char* action;
        const char* toolTip;
        void (QMBDocumentToolbarController::*command)();
    } platformItems[] = {
        {kCustomize, "runToolbarCustomizationPalette:", "Customize this toolbar",
         &QMBDocumentToolbarController::customizeToolbar},
        {kShowColors, "orderFrontColorPanel:", "Show the Colors panel", &QMBDocumentToolbarController::showColorPanel},
        {kShowFonts, "orderFrontFontPanel:", "Show the Fonts panel", &QMBDocumentToolbarController::showFontPanel},
    };
    for (const auto& platform : platformItems) {
        if (identifier != platform.identifier)
            continue;
        item->setText(toolbarPaletteLabel(identifier));
        item->setIconText(item->text());
        item->setIcon(toolbarItemIcon(identifier));
        item->setToolTip(dw::localized(platform.toolTip));
        item->setProperty(dw::kActionProperty, QString::fromLatin1(platform.action));
        connect(item, &QAction::triggered, this, platform.command);
        return item;
    }
    for (const OwnItem& own : kOwnItems) {
        if (identifier != QLatin1String(own.identifier))
            continue;
        item->setText(ownLabel(m_document, identifier));
        item->setIconText(item->text());
        item->setIcon(toolbarItemIcon(identifier));
        item->setToolTip(dw::localized(own.toolTip));
        item->setProperty(dw::kActionProperty, QString::fromLatin1(own.action));
        // The document pointer and the command are captured by value, so the slot does not depend
        // on the table row.
        connect(item, &QAction::triggered, this, [document = m_document, command = own.command] { command(document); });
        break;
    }
    return item;
}

QStringList QMBDocumentToolbarController::toolbarItemIdentifiers()
{
    // If the key is missing, the default list is used. A stored empty list does contain the key,
    // so it yields an empty toolbar rather than the defaults.
    const QVariantMap configuration = dw::UserDefaults::standard().objectForKey(kConfigurationKey).toMap();
    if (!configuration.contains(kItemIdentifiersKey))
        return toolbarDefaultItemIdentifiers();
    // What a stored configuration names that this version does not offer any more is left out;
    // each of the document's own items shows once.
    const QStringList allowed = toolbarAllowedItemIdentifiers();
    QStringList identifiers;
    for (const QVariant& value : configuration.value(kItemIdentifiersKey).toList()) {
        const QString identifier = value.toString();
        const bool repeatable = identifier == kSpace || identifier == kSeparator || identifier == kFlexibleSpace;
        // For example, stored [TBStartAuction, NSToolbarSpaceItem, TBStartAuction,
        // NSToolbarSpaceItem, OldItem] becomes [TBStartAuction, NSToolbarSpaceItem,
        // NSToolbarSpaceItem].
        if (allowed.contains(identifier) && (repeatable || !identifiers.contains(identifier)))
            identifiers << identifier;
    }
    return identifiers;
}

void QMBDocumentToolbarController::setToolbarItemIdentifiers(const QStringList& identifiers)
{
    auto& defaults = dw::UserDefaults::standard();
    // This is a read-modify-write, so other entries in the configuration map are kept and only the
    // item list is replaced.
    QVariantMap configuration = defaults.objectForKey(kConfigurationKey).toMap();
    configuration.insert(kItemIdentifiersKey, QVariant(identifiers));
    defaults.setObject(configuration, kConfigurationKey);
    // Every window's toolbar of that name shows the same items.
    for (QMBDocument* document : QMBDocumentController::sharedDocumentController().documents()) {
        // This includes the calling document's own window. Windows not yet loaded are skipped.
        if (document->windowIsLoaded())
            document->toolbarController()->setupToolbarForWindow();
    }
}

void QMBDocumentToolbarController::setupToolbarForWindow()
{
    QToolBar* toolbar = m_toolbar;
    toolbar->setWindowTitle(dw::localized("Main Toolbar"));
    toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    toolbar->setIconSize(QSize(32, 32));
    // The toolbar's own menu offers the customization, as the platform's does.
    toolbar->setContextMenuPolicy(Qt::CustomContextMenu);
    // Removing the earlier handler first keeps repeated setups from stacking handlers and opening
    // one menu per setup.
    disconnect(toolbar, &QWidget::customContextMenuRequested, this, nullptr);
    connect(toolbar, &QWidget::customContextMenuRequested, this, [this, toolbar](const QPoint& position) {
        QMenu menu(toolbar);
        menu.addAction(dw::localized("Customize Toolbar…"), this, &QMBDocumentToolbarController::customizeToolbar);
        menu.exec(toolbar->mapToGlobal(position));
    });
    // The list is taken before clear(), which only removes the actions. The actions are still
    // children of the toolbar, so they are deleted explicitly to keep them from piling up across
    // rebuilds.
    const QList<QAction*> old = toolbar->actions();
    toolbar->clear();
    qDeleteAll(old);
    for (const QString& identifier : toolbarItemIdentifiers())
        toolbar->addAction(toolbarItemForItemIdentifier(identifier));
    toolbar->setVisible(true);
}

QMBToolbarCustomizationSheet*
QMBDocumentToolbarControllerForTesting::toolbarCustomizationSheet(const QMBDocumentToolbarController& controller)
{
    // Gives tests the open customization sheet, or null.
    return controller.m_toolbarCustomizationSheet;
}

void QMBDocumentToolbarController::customizeToolbar()
{
    // While a sheet is still referenced, it is raised instead of a second one being opened.
    if (m_toolbarCustomizationSheet) {
        m_toolbarCustomizationSheet->raise();
        return;
    }
    auto* sheet = new QMBToolbarCustomizationSheet(m_document);
    m_toolbarCustomizationSheet = sheet;
    // The sheet frees itself when closed.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
}

void QMBDocumentToolbarController::showColorPanel()
{
    if (QMWebViewFormatController* format = formatControllerOf(m_document))
        format->showColorPanel();
}

void QMBDocumentToolbarController::showFontPanel()
{
    QMWebViewFormatController* format = formatControllerOf(m_document);
    if (!format)
        return;
    // The dialog is created on first use and then reused, so its connection is made only once.
    if (!m_fontPanel) {
        m_fontPanel = new QFontDialog(m_document);
        m_fontPanel->setObjectName(QStringLiteral("fontPanel"));
        // Without buttons, every change applies at once through currentFontChanged.
        m_fontPanel->setOption(QFontDialog::NoButtons);
        m_fontPanel->setWindowTitle(dw::localized("Fonts"));
        connect(m_fontPanel, &QFontDialog::currentFontChanged, this, [this](const QFont& font) {
            if (QMWebViewFormatController* controller = formatControllerOf(m_document)) {
                controller->fontMenuAction(font.family());
                // pointSize() is -1 for a font sized in pixels, so only a positive point size is
                // sent as the size.
                if (font.pointSize() > 0)
                    controller->fontSizeMenuAction(QString::number(font.pointSize()));
            }
        });
    }
    m_fontPanel->show();
    m_fontPanel->raise();
    m_fontPanel->activateWindow();
}

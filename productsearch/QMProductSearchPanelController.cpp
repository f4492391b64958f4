/*
 * Runs the product search dialog for one listing: a search row, a one-row camera table above a
 * table of found products, and a stacked area showing either the capture view or the selected
 * product's web page. Searches go out through the queue callback the caller passes in. Results
 * come back as the ended notification of a QMGetProductSearchResultsOperation, matched to the
 * listing by its unique ID. m_selectionIsProgramatically brackets every selection change made from
 * code, so the two tables' selection handlers react only to the user. When the dialog finishes,
 * showPanelForItem copies an accepted product into the listing and then disposes of the panel.
 */
#include "productsearch/QMProductSearchPanelController.h"

#include "productsearch/QMCaptureView.h"
#include "productsearch/QMProductsTableModel.h"

#include "DWKit/DWOperation/DWNSOperation.h"
#include "Operations/QMGetProductSearchResultsOperation.h"
#include "Operations/QM_UPC_ISBN.h"
#include "model/QMSiteDescriptionManager.h"
#include "platform/core/Localization.h"
#include "platform/widgets/ReadableColors.h"
#include "platform/widgets/WindowFrameAutosave.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QWebEngineView>

namespace {

// This is also the text the empty-page label returns to in clearWebView after an offline failure
// has replaced it.
QString emptyPageText()
{
    return dw::localized("Search for a product by its name, or hold its barcode in front of the camera. The "
                         "selected product's details show here.");
}

// clearWebView loads this page into an existing web view, blanking whatever it showed.
const char* kEmptyPage = "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\" "
                         "\"http://www.w3.org/TR/html4/loose.dtd\"><html><head></head><body></body></html>";

// The camera row's icon: a small camera in the theme's selected text colour on the selected row,
// its faint text colour otherwise; drawn for ordinary and double-density screens.
QIcon cameraIcon()
{
    // The pixmaps keep the palette colours as they are at the time of the call.
    const QPalette palette = QApplication::palette();
    QIcon icon;
    // The Normal mode uses the placeholder colour and the Selected mode the highlighted text
    // colour, so the icon stays readable on the selected row's highlight.
    for (const auto& [colour, mode] : {std::pair{palette.color(QPalette::PlaceholderText), QIcon::Normal},
                                       std::pair{palette.color(QPalette::HighlightedText), QIcon::Selected}}) {
        for (const qreal ratio : {1.0, 2.0}) {
            // At ratio 2 the pixmap is 64x64 device pixels, but with its device pixel ratio set it
            // paints in the same 32x32 logical coordinates, so one drawing serves both densities.
            QPixmap pixmap(QSize(32, 32) * ratio);
            pixmap.setDevicePixelRatio(ratio);
            pixmap.fill(Qt::transparent);
            QPainter painter(&pixmap);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(colour);
            QPainterPath body;
            // The body is a 26x18 rounded rectangle with a 10x4 bump on top. Subtracting the
            // radius-6 circle at (16,18) and then filling a radius-3.5 disc there leaves a
            // 2.5-pixel transparent ring around the lens.
            body.addRoundedRect(QRectF(3, 9, 26, 18), 4, 4);
            body.addRect(QRectF(11, 6, 10, 4));
            QPainterPath lens;
            lens.addEllipse(QPointF(16, 18), 6, 6);
            painter.drawPath(body.subtracted(lens));
            painter.drawEllipse(QPointF(16, 18), 3.5, 3.5);
            // The painter is ended before the pixmap is handed to the icon.
            painter.end();
            icon.addPixmap(pixmap, mode);
        }
    }
    return icon;
}

// The one row that starts the camera, shown only when the computer has a camera.
void setUpCameraRow(QTableWidget* table)
{
    table->setObjectName(QStringLiteral("iSightTableView"));
    auto* cameraItem = new QTableWidgetItem(cameraIcon(), QStringLiteral("iSight"));
    // The cell is enabled and selectable only, so it can never be edited.
    cameraItem->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    cameraItem->setToolTip(dw::localized("Hold a barcode in front of the camera"));
    table->setItem(0, 0, cameraItem);
    table->setIconSize(QSize(24, 24));
    table->horizontalHeader()->hide();
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    table->verticalHeader()->setDefaultSectionSize(36);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setShowGrid(false);
    // The fixed height of 38 holds the single 36-pixel row, and with both scroll bars off that row
    // never scrolls.
    table->setFixedHeight(38);
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Visibility is decided once, when the table is built; a picture folder counts as a camera.
    // hasCameraRow reads this back.
    table->setVisible(!QMCaptureDevice::videoDevices().isEmpty());
}

// The found products, one a row, the title taking the room the prices leave.
void setUpProductsTable(QTableView* table, QMProductsTableModel* model)
{
    table->setObjectName(QStringLiteral("productsTableView"));
    table->setModel(model);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setAlternatingRowColors(true);
    table->setShowGrid(false);
    table->setWordWrap(false);
    table->verticalHeader()->hide();
    // The title stretches while the two price columns take only their content's width.
    table->horizontalHeader()->setSectionResizeMode(QMProductsTableModel::TitleColumn, QHeaderView::Stretch);
    table->horizontalHeader()->setSectionResizeMode(QMProductsTableModel::MinPriceColumn,
                                                    QHeaderView::ResizeToContents);
    table->horizontalHeader()->setSectionResizeMode(QMProductsTableModel::MaxPriceColumn,
                                                    QHeaderView::ResizeToContents);
    table->horizontalHeader()->setHighlightSections(false);
}

} // namespace

QMProductSearchPanelController::QMProductSearchPanelController(const std::shared_ptr<QMEbayItem>& item,
                                                               QMProductSearchQueue queue, QWidget* parent)
    : QMBarcodeScannerController(parent), m_item(item), m_queue(std::move(queue))
{
    setObjectName(QStringLiteral("productSearchPanel"));
    setWindowTitle(dw::localized("Product Search"));
    // buildWindow must run first, because everything below uses the model, the label and the views
    // it creates.
    buildWindow();
    dw::setFrameAutosaveName(this, QStringLiteral("BarcodeWindow"));
    // The currency the listing goes out in: a currency its site does not use stands for the site's.
    const auto& sites = QMSiteDescriptionManager::sharedInstance();
    // A currency ID of 0 falls back to the listing's own currency when the name is looked up.
    const qint64 currency = sites.currencyIDForSiteID(m_item->siteID(), m_item->currency());
    const QString currencyName =
        sites.currencyNameForCurrencyID(currency != 0 ? currency : m_item->currency(), m_item->siteID());
    m_productsModel->setCurrencyName(currencyName);
    showPricesCurrency(currencyName);
    auto& center = dw::NotificationCenter::defaultCenter();
    // The sender is nullptr, so every operation's ended notification arrives here and
    // ebayOperationEnded filters them; the observation is kept in a member for the panel's life.
    m_endedObservation = dw::ScopedObservation(
        center, center.addObserver(QLatin1String(DWNSNotificationOperation_ended), nullptr,
                                   [this](const dw::Notification& notification) { ebayOperationEnded(notification); }));
    // This runs last because it reads the listing into the widgets built above.
    updateViews();
}

QMProductSearchPanelController::~QMProductSearchPanelController() = default;

QMProductSearchPanelController*
QMProductSearchPanelController::showPanelForItem(const std::shared_ptr<QMEbayItem>& item, QMProductSearchQueue queue,
                                                 QWidget* parentWindow, Completion completion)
{
    // The panel is owned by nobody but itself and is freed through deleteLater in the finished
    // handler.
    auto* panel = new QMProductSearchPanelController(item, std::move(queue), parentWindow);
    // The dialog is window-modal over a parent, or application-modal when there is none.
    panel->setWindowModality(parentWindow ? Qt::WindowModal : Qt::ApplicationModal);
    connect(panel, &QDialog::finished, panel, [panel, completion = std::move(completion)](int result) {
        QList<std::shared_ptr<QMEbayItem>> changed;
        const auto product = panel->selectedProduct();
        // The product is read before setProducts({}) below empties the model and its selection; a
        // cancel or an empty selection leaves changed empty.
        if (result == QDialog::Accepted && product) {
            panel->m_item->fillWithProductInformation(*product);
            changed.append(panel->m_item);
        }
        panel->setProducts({}, false);
        panel->closeSession();
        panel->deleteLater();
        if (completion)
            completion(changed);
    });
    // open() returns at once, and the outcome arrives only through the finished signal.
    panel->open();
    return panel;
}

void QMProductSearchPanelController::buildWindow()
{
    m_searchField = new QLineEdit(this);
    m_searchField->setObjectName(QStringLiteral("searchStringTextField"));
    m_searchField->setPlaceholderText(dw::localized("Keywords, ISBN or barcode"));
    m_searchField->setClearButtonEnabled(true);
    m_searchButton = new QPushButton(dw::localized("Search"), this);
    m_searchButton->setObjectName(QStringLiteral("searchButton"));
    auto* searchRow = new QHBoxLayout;
    searchRow->addWidget(m_searchField, 1);
    searchRow->addWidget(m_searchButton);

    // Left: the camera row above the results.
    m_cameraTable = new QTableWidget(1, 1, this);
    setUpCameraRow(m_cameraTable);

    m_productsModel = new QMProductsTableModel(this);
    m_productsTable = new QTableView(this);
    setUpProductsTable(m_productsTable, m_productsModel);

    auto* left = new QWidget(this);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setSpacing(6);
    leftLayout->addWidget(m_cameraTable);
    leftLayout->addWidget(m_productsTable, 1);
    m_currencyLabel = new QLabel(left);
    m_currencyLabel->setObjectName(QStringLiteral("currencyLabel"));
    dw::useSecondaryTextColor(m_currencyLabel);
    leftLayout->addWidget(m_currencyLabel);

    // Right: the camera picture or the product's page.
    m_tabView = new QStackedWidget(this);
    m_tabView->setObjectName(QStringLiteral("tabView"));
    captureView()->setProperty("tabIdentifier", QStringLiteral("iSight"));
    m_tabView->addWidget(captureView());
    m_webPage = new QWidget(this);
    m_webPage->setProperty("tabIdentifier", QStringLiteral("WebView"));
    // The label, the progress bar and the web view all share cell (0,0), stacked; their visibility
    // decides which one is seen.
    m_webLayout = new QGridLayout(m_webPage);
    m_webLayout->setContentsMargins(0, 0, 0, 0);
    m_emptyPageLabel = new QLabel(emptyPageText(), m_webPage);
    m_emptyPageLabel->setObjectName(QStringLiteral("emptyPageLabel"));
    m_emptyPageLabel->setAlignment(Qt::AlignCenter);
    m_emptyPageLabel->setWordWrap(true);
    m_emptyPageLabel->setMargin(24);
    dw::useSecondaryTextColor(m_emptyPageLabel);
    m_webLayout->addWidget(m_emptyPageLabel, 0, 0);
    m_progress = new QProgressBar(m_webPage);
    m_progress->setObjectName(QStringLiteral("webViewProgressIndicator"));
    // A range of 0 to 0 turns the bar into a busy indicator.
    m_progress->setRange(0, 0);
    m_progress->setFixedSize(160, 8);
    m_progress->setTextVisible(false);
    m_progress->hide();
    m_webLayout->addWidget(m_progress, 0, 0, Qt::AlignCenter);
    m_tabView->addWidget(m_webPage);
    m_tabView->setFrameShape(QFrame::StyledPanel);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->addWidget(left);
    splitter->addWidget(m_tabView);
    // Extra width is shared 2:3 between the lists and the page, and setSizes gives the starting
    // 440 and 480.
    splitter->setStretchFactor(0, 2);
    splitter->setStretchFactor(1, 3);
    splitter->setChildrenCollapsible(false);
    splitter->setSizes({440, 480});

    m_cancelButton = new QPushButton(dw::localized("Cancel"), this);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_okButton = new QPushButton(dw::localized("OK"), this);
    m_okButton->setObjectName(QStringLiteral("okButton"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_cancelButton);
    buttons->addWidget(m_okButton);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);
    layout->addLayout(searchRow);
    layout->addWidget(splitter, 1);
    layout->addLayout(buttons);
    resize(960, 600);

    connect(m_searchButton, &QPushButton::clicked, this, &QMProductSearchPanelController::searchButtonClicked);
    connect(m_searchField, &QLineEdit::returnPressed, this, &QMProductSearchPanelController::searchButtonClicked);
    // Editing the field makes Return run a search instead of pressing OK, until
    // makeOKButtonDefault switches it back when results arrive.
    connect(m_searchField, &QLineEdit::textEdited, this, [this] {
        m_okButton->setDefault(false);
        m_searchButton->setDefault(true);
    });
    connect(m_okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_productsTable->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &QMProductSearchPanelController::productsSelectionChanged);
    connect(m_cameraTable->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &QMProductSearchPanelController::cameraSelectionChanged);
}

void QMProductSearchPanelController::updateViews()
{
    // The page tab comes first, which also clears the camera row's selection.
    showWebViewTab();
    m_searchField->setText(!m_item->prefilledTitle().isEmpty() ? m_item->prefilledTitle() : m_item->title());
    // A listing already linked with a product opens with that product.
    if (m_item->listWithProductID() && !m_item->productID().isEmpty() && !m_item->prefilledTitle().isEmpty() &&
        !m_item->prefilledDetailsURL().isEmpty() && !m_item->prefilledPhotoURL().isEmpty()) {
        // The listing opens with its product only when all five conditions hold; otherwise the
        // page starts empty.
        QMEbayProduct product;
        product.identifier = m_item->productID();
        product.title = m_item->prefilledTitle();
        product.stockPhotoURL = m_item->prefilledPhotoURL();
        product.detailsURL = m_item->prefilledDetailsURL();
        setProducts({product}, true);
    } else {
        clearWebView();
    }
    m_okButton->setDefault(false);
    m_searchButton->setDefault(true);
    updateOKButtonEnable();
    // Forgetting both strings lets the first search and the first barcode of this opening through.
    m_lastBarcodeFound.clear();
    m_lastSearchedString.clear();
}

const QList<QMEbayProduct>& QMProductSearchPanelController::products() const
{
    return m_productsModel->products();
}

std::optional<QMEbayProduct> QMProductSearchPanelController::selectedProduct() const
{
    const auto rows = m_productsTable->selectionModel()->selectedRows();
    // The row is checked against the list, so a selection that outlasts its products answers
    // nullopt.
    if (rows.isEmpty() || rows.first().row() >= products().size())
        return std::nullopt;
    return products().at(rows.first().row());
}

bool QMProductSearchPanelController::hasCameraRow() const
{
    // isHidden reads the table's own flag, which holds before the dialog is shown, unlike
    // isVisible.
    return !m_cameraTable->isHidden();
}

void QMProductSearchPanelController::setIsSearching(bool searching)
{
    m_isSearching = searching;
    updateOKButtonEnable();
}

void QMProductSearchPanelController::updateOKButtonEnable()
{
    // OK is enabled only with a product selected and no search running.
    m_okButton->setEnabled(selectedProduct().has_value() && !m_isSearching);
}

void QMProductSearchPanelController::makeOKButtonDefault()
{
    m_searchButton->setDefault(false);
    m_okButton->setDefault(true);
}

void QMProductSearchPanelController::searchButtonClicked()
{
    const QString text = m_searchField->text();
    // Null and empty alike: an empty field is searched once, as any other text.
    if (!m_lastSearchedString.isNull() && text == m_lastSearchedString)
        return;
    setIsSearching(true);
    // A null text is stored as an empty, non-null string, so the isNull test above counts it as
    // searched. For example, the first search of an empty field goes out and stores ""; a second
    // one then matches and returns.
    m_lastSearchedString = text.isNull() ? QLatin1String("") : text;
    triggerProductSearchForQueryStrings({m_lastSearchedString});
}

void QMProductSearchPanelController::barcodeReaderFoundBarcode(QMBarcodeReader*, const QString& barcode)
{
    // A code that stays in front of the camera starts one search.
    if (barcode == m_lastBarcodeFound)
        return;
    // The beep sounds only for a new code.
    QApplication::beep();
    setIsSearching(true);
    m_lastBarcodeFound = barcode;
    // The field and the last searched text change only when they differ, so pressing Search with
    // the barcode already in the field does not search it twice.
    if (barcode != m_lastSearchedString) {
        m_searchField->setText(barcode);
        m_lastSearchedString = barcode;
    }
    // Two queries go out: the code as read and the ISBN that QM_UPC_ISBN derives from it.
    triggerProductSearchForQueryStrings({barcode, QM_UPC_ISBN::isbnFromUPC(barcode)});
}

void QMProductSearchPanelController::triggerProductSearchForQueryStrings(const QStringList& queryStrings)
{
    // With an empty queue callback nothing is sent.
    if (m_queue)
        m_queue(m_item, queryStrings);
}

void QMProductSearchPanelController::ebayOperationEnded(const dw::Notification& notification)
{
    // The cast drops every operation that is not a product search.
    const auto operation =
        std::dynamic_pointer_cast<QMGetProductSearchResultsOperation>(notification.object.shared<DWNSOperation>());
    if (!operation)
        return;
    const bool ours = operation->itemUniqueID() == m_item->uniqueID();
    if (operation->errorOccurred()) {
        // The error itself is shown by the application; another listing's failure is not ours.
        if (!ours)
            return;
        setIsSearching(false);
        setProducts({}, false);
        clearWebView();
        makeOKButtonDefault();
        return;
    }
    // Any successful search clears the searching state, even another listing's; only this
    // listing's search changes the products.
    setIsSearching(false);
    if (ours) {
        const auto found = operation->products();
        // A null or empty result empties both the table and the page.
        if (found && !found->isEmpty()) {
            setProducts(*found, true);
        } else {
            setProducts({}, false);
            clearWebView();
        }
    }
    makeOKButtonDefault();
    updateOKButtonEnable();
}

void QMProductSearchPanelController::showPricesCurrency(const QString& currencyName)
{
    // "%@" is replaced with the name, and an empty name empties the label.
    m_currencyLabel->setText(
        currencyName.isEmpty() ? QString() : dw::localized("Prices in %@").replace(QLatin1String("%@"), currencyName));
}

void QMProductSearchPanelController::setProducts(const QList<QMEbayProduct>& products, bool selectFirst)
{
    // The flag keeps the model reset from running productsSelectionChanged.
    m_selectionIsProgramatically = true;
    m_productsModel->setProducts(products);
    // The label names the currency the prices are shown in: eBay's, when it named one.
    if (!products.isEmpty())
        showPricesCurrency(m_productsModel->currencyNameOf(products.first()));
    // The saved row pointed into the old list, so it is forgotten.
    m_savedProductRow = -1;
    m_selectionIsProgramatically = false;
    // selectRow runs after the flag is cleared, so the handler loads the first product's page and
    // saves its row.
    if (selectFirst && !products.isEmpty())
        m_productsTable->selectRow(0);
    updateOKButtonEnable();
}

void QMProductSearchPanelController::productsSelectionChanged()
{
    if (m_selectionIsProgramatically)
        return;
    const auto rows = m_productsTable->selectionModel()->selectedRows();
    // An empty selection restores the saved row instead of clearing the page.
    if (rows.isEmpty()) {
        // Clicking empty space keeps the product chosen.
        if (m_savedProductRow >= 0 && m_savedProductRow < products().size())
            m_productsTable->selectRow(m_savedProductRow);
        updateOKButtonEnable();
        return;
    }
    // The two tables are exclusive.
    m_selectionIsProgramatically = true;
    // The camera selection is cleared under the flag, so cameraSelectionChanged does not switch
    // tabs.
    m_cameraTable->clearSelection();
    m_selectionIsProgramatically = false;
    showWebViewTab();
    // The row is kept so it can be reselected after a click on empty space or a failed camera
    // start.
    m_savedProductRow = rows.first().row();
    loadPage(products().at(m_savedProductRow).detailsURL);
    updateOKButtonEnable();
}

void QMProductSearchPanelController::cameraSelectionChanged()
{
    if (m_selectionIsProgramatically)
        return;
    // Deselecting the camera row changes nothing but the OK button.
    if (m_cameraTable->selectionModel()->hasSelection()) {
        m_selectionIsProgramatically = true;
        m_productsTable->clearSelection();
        m_selectionIsProgramatically = false;
        showScannerTab();
    }
    updateOKButtonEnable();
}

void QMProductSearchPanelController::showScannerTab()
{
    // Returning early keeps setup() from running again while the camera tab is already shown.
    if (m_tabView->currentWidget() == captureView())
        return;
    m_selectionIsProgramatically = true;
    // Row 0 is selected under the flag for openings made from code rather than by a click.
    m_cameraTable->selectRow(0);
    m_selectionIsProgramatically = false;
    m_tabView->setCurrentWidget(captureView());
    // When setup() fails, the page tab returns and the saved product is reselected.
    if (!setup()) {
        // No camera after all: back to the page, without an alert.
        showWebViewTab();
        if (m_savedProductRow >= 0 && m_savedProductRow < products().size()) {
            m_selectionIsProgramatically = true;
            m_productsTable->selectRow(m_savedProductRow);
            m_selectionIsProgramatically = false;
        }
    }
}

void QMProductSearchPanelController::showWebViewTab()
{
    if (m_tabView->currentWidget() == m_webPage)
        return;
    m_tabView->setCurrentWidget(m_webPage);
    // The camera row is deselected without running its handler.
    m_selectionIsProgramatically = true;
    m_cameraTable->clearSelection();
    m_selectionIsProgramatically = false;
}

QWebEngineView* QMProductSearchPanelController::webView()
{
    // Made on first use: a panel that never shows a page starts no web engine.
    if (!m_webView) {
        // The web view joins the shared grid cell. The progress bar is raised so it stays above
        // this later-added widget.
        m_webView = new QWebEngineView(m_webPage);
        m_webView->setObjectName(QStringLiteral("previewWebView"));
        m_webLayout->addWidget(m_webView, 0, 0);
        m_progress->raise();
        connect(m_webView, &QWebEngineView::loadStarted, m_progress, &QWidget::show);
        connect(m_webView, &QWebEngineView::loadFinished, m_progress, &QWidget::hide);
        // loadFinished both hides the progress bar and reaches pageLoadFinished.
        connect(m_webView, &QWebEngineView::loadFinished, this, &QMProductSearchPanelController::pageLoadFinished);
    }
    return m_webView;
}

void QMProductSearchPanelController::pageLoadFinished(bool ok)
{
    // Only the product's page counts: the empty page and a load given up for the next are no
    // failure of it.
    if (m_requestedPage.isEmpty())
        return;
    if (ok) {
        m_emptyPageLabel->hide();
        m_webView->show();
        return;
    }
    // Without a connection the web engine would show its own error page; the seller reads plainly
    // why there is no page.
    m_webView->hide();
    // The label's text is replaced here; clearWebView restores it.
    m_emptyPageLabel->setText(dw::localized("The product’s page is not available offline."));
    m_emptyPageLabel->show();
}

void QMProductSearchPanelController::loadPage(const QString& url)
{
    // Only http and https are loaded; an empty text, a file path or any other scheme shows the
    // empty page.
    const QUrl address(url);
    // Only web addresses are loaded; anything else shows the empty page.
    if (url.isEmpty() || (address.scheme() != QLatin1String("http") && address.scheme() != QLatin1String("https"))) {
        clearWebView();
        return;
    }
    m_emptyPageLabel->hide();
    // m_requestedPage is set before the load, so pageLoadFinished counts this page's result.
    m_requestedPage = address;
    webView()->show();
    webView()->load(address);
}

void QMProductSearchPanelController::clearWebView()
{
    // Clearing the address first makes pageLoadFinished ignore the loadFinished that stop and
    // setHtml may cause.
    m_requestedPage.clear();
    m_progress->hide();
    m_emptyPageLabel->setText(emptyPageText());
    m_emptyPageLabel->show();
    // When no web view has been made, nothing is created here.
    if (m_webView) {
        m_webView->stop();
        m_webView->setHtml(QString::fromLatin1(kEmptyPage));
        m_webView->hide();
    }
}

/*
 * Builds and runs the first-run assistant window. It has five stacked steps (welcome, eBay
 * authorization, site and location, PayPal, category download), Back and Next buttons and a
 * spinner row. nextView() applies each step's exit rule, and advanceToTabViewWithIndex() runs
 * setupTabViewWithIndex() for the new step before switching to it. Background operations report
 * their start and end by notification: the session operation gates Authorize, token and
 * account-store results move the token step on, and the data download fills the last page.
 * finishIntro() writes the PayPal answer, drops the observers, hides the window and tells the
 * delegate.
 */
#include "shell/QMIntroPanelController.h"

#include "shell/QMBAppController.h"

#include "DWCoreDataEbayDataClasses/SQCategoryDataManager.h"
#include "DWEBay2/DWEbayConnector.h"
#include "DWEBay2/types/EBayAddressType.h"
#include "DWEBay2/types/EBayUserType.h"
#include "DWKit/DWOperation/DWNSOperation.h"
#include "DWKit/QMLog.h"
#include "DWKit/widgets/QMAppIconView.h"
#include "DWKit/widgets/QMBackgroundColorView.h"
#include "DWKit/widgets/QMStepsView.h"
#include "Operations/QMAccountManager.h"
#include "Operations/QMFetchTokenOperation.h"
#include "Operations/QMGetEbayDataOperation.h"
#include "Operations/QMGetEbayDataVersionsOperation.h"
#include "Operations/QMGetSessionIDOperation.h"
#include "Operations/QMOperationManager.h"
#include "model/QMAccountDataSource.h"
#include "model/QMAffiliateManager.h"
#include "model/QMCountryDescriptionManager.h"
#include "model/QMPreferencesManager.h"
#include "model/widgets/QMCommonPrefsController.h"
#include "platform/core/DWFormat.h"
#include "platform/core/Localization.h"
#include "platform/text/Sentences.h"
#include "platform/widgets/DesktopServices.h"
#include "platform/widgets/ProgressIndicator.h"
#include "platform/widgets/ReadableColors.h"
#include "shell/QMBDefaultOperationManager.h"
#include "shell/QMBHelpViewer.h"
#include "shell/QMBUserDefaultsBinding.h"
#include "shell/QMBWebsiteLinks.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QUuid>
#include <QVBoxLayout>
#include <typeinfo>

namespace {

// The two pages of the last step: the closing text with the links, or the failed download.
constexpr int kLinksTabIndex = 0;
constexpr int kErrorTabIndex = 1;

QLabel* wrappedLabel(const QString& text, QWidget* parent = nullptr)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    // Plain text, so a text that holds < or & is shown literally.
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLabel* errorLabel(const QString& objectName)
{
    auto* label = wrappedLabel(QString());
    label->setObjectName(objectName);
    // A red that reads on the theme's window, light or dark.
    dw::followPalette(label, [](QWidget* widget) {
        // A fresh palette with only WindowText set; the other roles are still inherited from the
        // parent.
        QPalette own;
        const QColor red = dw::readableTextColor(widget->palette().color(QPalette::Window), QColor(0xb0, 0x1c, 0x1c));
        // Only the Active and Inactive groups are set, so a disabled label keeps the inherited
        // disabled text colour.
        own.setColor(QPalette::Active, QPalette::WindowText, red);
        own.setColor(QPalette::Inactive, QPalette::WindowText, red);
        widget->setPalette(own);
    });
    return label;
}

QPushButton* linkButton(const QString& title, const QString& objectName)
{
    // Made without a parent; the layout it is added to reparents it.
    auto* button = new QPushButton(title);
    button->setObjectName(objectName);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    // The theme's link colour, readable on the window under a dark theme too.
    dw::followPalette(button, [](QWidget* widget) {
        QPalette own;
        const QColor link = dw::readableLinkColor(widget->palette());
        own.setColor(QPalette::Active, QPalette::ButtonText, link);
        own.setColor(QPalette::Inactive, QPalette::ButtonText, link);
        widget->setPalette(own);
    });
    // Left-aligned and almost without padding, so the flat button reads as a line of link text.
    button->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 2px 0; }"));
    return button;
}

// Operations are told apart by their exact class, as the application delegate does.
template<class T>
bool isExactly(const DWNSOperation* operation)
{
    // typeid of the dereferenced polymorphic object compares dynamic types, so a subclass of T
    // does not match; a null operation gives false.
    return operation && typeid(*operation) == typeid(T);
}

template<class T>
bool isExactly(const dw::Notification& note)
{
    return isExactly<T>(note.object.pointer<DWNSOperation>());
}

} // namespace

void QMIntroPanelControllerDelegate::introPanelDidFinish(QMIntroPanelController&) {}

void QMIntroPanelControllerDelegate::introPanelDownloadMissingeBayDataForSiteID(QMIntroPanelController&, qint64) {}

// The default delegate answers an empty address, and with an empty address authorizeForToken
// returns without opening a page.
QString QMIntroPanelControllerDelegate::introPanelAuthorizeURLForSessionID(QMIntroPanelController&, const QString&)
{
    return QString();
}

QMIntroPanelController& QMIntroPanelController::sharedQMIntroPanelController()
{
    // Kept for the life of the process: it lives on, hidden, after the seller has finished.
    static auto* assistant = new QMIntroPanelController;
    return *assistant;
}

QMIntroPanelController::QMIntroPanelController(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("introPanel"));
    setWindowTitle(dw::localized("Welcome to Quillmart"));
    // By default, closing the window quits the application; closeEvent calls this handler.
    m_closeHandler = [] { QCoreApplication::quit(); };
    // Created before the steps, so that makeSiteStep can bind its fields to it.
    m_bindings = new QMBUserDefaultsBinding(this);

    m_tabView = new QStackedWidget;
    m_tabView->setObjectName(QStringLiteral("tabView"));
    // The order of insertion gives each page its index; nextView, setupTabViewWithIndex and
    // setCurrentIndex use the step constants as these indices, so the two orders must match.
    m_tabView->addWidget(makeWelcomeStep());
    m_tabView->addWidget(makeTokenStep());
    m_tabView->addWidget(makeSiteStep());
    m_tabView->addWidget(makePayPalStep());
    m_tabView->addWidget(makeFinishStep());

    auto* steps = new QMStepsView;
    steps->setObjectName(QStringLiteral("stepsView"));
    steps->setFixedWidth(170);
    // Tall enough for one row for each step.
    steps->setMinimumHeight(QMStepsView::kRowHeight * StepCount);
    steps->setTabView(m_tabView);
    auto* icon = new QMAppIconView;
    icon->setFixedSize(128, 128);
    auto* sidebar = new QVBoxLayout;
    sidebar->setContentsMargins(0, 8, 0, 0);
    sidebar->addWidget(steps);
    sidebar->addStretch(1);
    sidebar->addWidget(icon);

    m_progressIndicator = new dw::ProgressIndicator;
    m_progressIndicator->setObjectName(QStringLiteral("progressIndicator"));
    m_progressIndicator->setIndicatorStyle(dw::ProgressIndicator::Style::Spinning);
    m_progressIndicator->setIndeterminate(true);
    m_progressIndicator->setFixedSize(18, 18);
    m_progressIndicatorTextField = new QLabel;
    m_progressIndicatorTextField->setObjectName(QStringLiteral("progressIndicatorTextField"));
    m_prevButton = new QPushButton(dw::localized("Back"));
    m_prevButton->setObjectName(QStringLiteral("prevButton"));
    m_nextButton = new QPushButton(dw::localized("Next"));
    m_nextButton->setObjectName(QStringLiteral("nextButton"));
    // The default button; keyPressEvent also sends Return to it itself.
    m_nextButton->setDefault(true);
    m_nextButton->setAutoDefault(true);
    m_prevButton->setAutoDefault(true);
    m_prevButton->setMinimumWidth(96);
    m_nextButton->setMinimumWidth(96);
    connect(m_prevButton, &QPushButton::clicked, this, &QMIntroPanelController::previousView);
    connect(m_nextButton, &QPushButton::clicked, this, &QMIntroPanelController::nextView);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_progressIndicator);
    buttons->addWidget(m_progressIndicatorTextField);
    buttons->addStretch(1);
    buttons->addWidget(m_prevButton);
    buttons->addWidget(m_nextButton);

    auto* right = new QVBoxLayout;
    right->addWidget(m_tabView, 1);
    right->addLayout(buttons);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setSpacing(20);
    layout->addLayout(sidebar);
    layout->addLayout(right, 1);
    setFixedSize(760, 520);

    m_progressIndicator->hide();
    m_progressIndicatorTextField->hide();
    // This field is created in makePayPalStep, so that step must already have been built here.
    m_payPalErrorTextField->hide();
    m_prevButton->hide();

    auto& center = dw::NotificationCenter::defaultCenter();
    // Each ScopedObservation is a member, so the observer lasts as long as the window; finishIntro
    // resets all four to stop listening.
    m_startedObservation = dw::ScopedObservation(
        center, center.addObserver(QLatin1String(DWNSNotificationOperation_started), nullptr,
                                   [this](const dw::Notification& note) { ebayOperationStarted(note); }));
    m_endedObservation = dw::ScopedObservation(
        center, center.addObserver(QLatin1String(DWNSNotificationOperation_ended), nullptr,
                                   [this](const dw::Notification& note) { ebayOperationEnded(note); }));
    m_accountsObservation = dw::ScopedObservation(
        center, center.addObserver(QLatin1String(kQMAccountsChangedNotification), nullptr,
                                   [this](const dw::Notification& note) { accountsChanged(note); }));
    m_callbackObservation = dw::ScopedObservation(
        center, center.addObserver(QStringLiteral("QMEbayTokenShouldBeFetched"), nullptr,
                                   [this](const dw::Notification&) { ebayTokenShouldBeFetched(); }));

    // The initial value of m_currentViewIndex selects the first page and sets it up.
    m_tabView->setCurrentIndex(m_currentViewIndex);
    setupTabViewWithIndex(m_currentViewIndex);
    // Starts with authorization postponed: the box is checked, no session is asked for and
    // Authorize stays disabled.
    setAuthorizeLater(true);
}

QMIntroPanelController::~QMIntroPanelController() = default;

QWidget* QMIntroPanelController::framedStep(const QString& identifier, const QString& title, QWidget* content)
{
    auto* frame = new QMBackgroundColorView;
    frame->setObjectName(identifier + QStringLiteral("BackgroundView"));
    // A veil of the theme's field colour (white under a light theme), on which its text reads.
    QColor veil = frame->palette().color(QPalette::Base);
    // 60% opaque, so the steps view's background partly shows through.
    veil.setAlphaF(0.6f);
    frame->setBackGroundColor(veil);
    frame->setDrawLine(false);
    frame->setDrawFrame(true);
    frame->setLineColor(Qt::gray);
    auto* heading = new QLabel(title);
    QFont font = heading->font();
    // The heading is 1.3 times the default size; 10 pt becomes 13 pt.
    font.setPointSizeF(font.pointSizeF() * 1.3);
    font.setBold(true);
    heading->setFont(font);
    auto* inner = new QVBoxLayout(frame);
    inner->setContentsMargins(20, 16, 20, 16);
    inner->setSpacing(12);
    inner->addWidget(heading);
    inner->addWidget(content, 1);

    // The page's object name is its title in the steps list (ManualLocalizable).
    auto* page = new QWidget;
    page->setObjectName(identifier);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame);
    return page;
}

QWidget* QMIntroPanelController::makeWelcomeStep()
{
    m_welcomePanelTabView = new QStackedWidget;
    m_welcomePanelTabView->setObjectName(QStringLiteral("welcomePanelTabView"));
    auto* text =
        wrappedLabel(dw::localized("This assistant sets up Quillmart in a few steps:\n\n"
                                   "•  it connects Quillmart with your eBay account,\n"
                                   "•  it asks for your eBay site and where your items are,\n"
                                   "•  it asks whether you accept PayPal,\n"
                                   "•  and it downloads the eBay categories of your site.\n\n"
                                   "You can change every setting later in the preferences. Click “Next” to begin."));
    text->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    m_welcomePanelTabView->addWidget(text);
    m_welcomePanelTabView->setCurrentIndex(0);
    return framedStep(QStringLiteral("introWelcomeStep"), dw::localized("Welcome to Quillmart"), m_welcomePanelTabView);
}

QWidget* QMIntroPanelController::makeTokenStep()
{
    auto* content = new QWidget;
    auto* explanation = wrappedLabel(
        dw::localized("To list items, Quillmart needs your permission on eBay. Click “Authorize”: eBay’s sign-in "
                      "page opens in your web browser. Sign in there and agree. When eBay sends you back, Quillmart "
                      "fetches its access token by itself; otherwise click “Next” once you have agreed."));
    m_authorizeButton = new QPushButton(dw::localized("Authorize"));
    m_authorizeButton->setObjectName(QStringLiteral("authorizeButton"));
    m_authorizeButton->setAutoDefault(true);
    connect(m_authorizeButton, &QPushButton::clicked, this, &QMIntroPanelController::authorizeForToken);
    m_authorizeLaterCheckbox = new QCheckBox(dw::localized("Authorize later (you can do so in the preferences)"));
    m_authorizeLaterCheckbox->setObjectName(QStringLiteral("authorizeLaterCheckbox"));
    // clicked rather than toggled: the setChecked inside setAuthorizeLater emits no clicked, so it
    // does not call itself again.
    connect(m_authorizeLaterCheckbox, &QCheckBox::clicked, this, &QMIntroPanelController::setAuthorizeLater);
    m_passwordUsernameErrorTextField = errorLabel(QStringLiteral("passwordUsernameErrorTextField"));
    auto* newAccount = linkButton(dw::localized("No eBay account yet? Register with eBay…"),
                                  QStringLiteral("createNewEbayAccountButton"));
    connect(newAccount, &QPushButton::clicked, this, &QMIntroPanelController::createNewEbayAccount);
    auto* why =
        linkButton(dw::localized("Why does Quillmart need this?"), QStringLiteral("showTokenExplanationButton"));
    connect(why, &QPushButton::clicked, this, &QMIntroPanelController::showTokenExplanation);

    auto* authorizeRow = new QHBoxLayout;
    authorizeRow->addWidget(m_authorizeButton);
    authorizeRow->addStretch(1);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(explanation);
    layout->addLayout(authorizeRow);
    layout->addWidget(m_passwordUsernameErrorTextField);
    layout->addStretch(1);
    layout->addWidget(m_authorizeLaterCheckbox);
    layout->addWidget(newAccount, 0, Qt::AlignLeft);
    layout->addWidget(why, 0, Qt::AlignLeft);
    return framedStep(QStringLiteral("introTokenStep"), dw::localized("Your eBay Account"), content);
}

QWidget* QMIntroPanelController::makeSiteStep()
{
    auto* content = new QWidget;
    m_sitePopup = new QComboBox;
    m_sitePopup->setObjectName(QStringLiteral("sitePopup"));
    m_countryPopup = new QComboBox;
    m_countryPopup->setObjectName(QStringLiteral("countryPopup"));
    m_regionPopup = new QComboBox;
    m_regionPopup->setObjectName(QStringLiteral("regionPopup"));
    auto* zipField = new QLineEdit;
    zipField->setObjectName(QStringLiteral("zipCodeField"));
    auto* locationField = new QLineEdit;
    locationField->setObjectName(QStringLiteral("locationField"));
    locationField->setPlaceholderText(dw::localized("Town or area, as buyers should see it"));
    // These keys are written when editing ends or when commitEditing runs before the step is left.
    m_bindings->bindText(zipField, QStringLiteral("zipCode"));
    m_bindings->bindText(locationField, QStringLiteral("location"));

    m_commonPrefsController = new QMCommonPrefsController(this);
    m_commonPrefsController->setSitePopup(m_sitePopup);
    m_commonPrefsController->setCountryPopup(m_countryPopup);
    m_commonPrefsController->setRegionPopup(m_regionPopup);
    m_commonPrefsController->setLocationTextField(locationField);
    // Called only after every popup and the location field have been handed to the controller.
    m_commonPrefsController->awakeFromNib();

    m_locationErrorImageView = new QLabel;
    m_locationErrorImageView->setObjectName(QStringLiteral("locationErrorImageView"));
    // A 16-pixel warning icon taken from the current style.
    m_locationErrorImageView->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(16, 16));
    m_locationErrorTextField = errorLabel(QStringLiteral("locationErrorTextField"));
    m_locationErrorTextField->setText(dw::localized("Please enter the location of your items."));
    auto* errorRow = new QHBoxLayout;
    errorRow->addWidget(m_locationErrorImageView);
    errorRow->addWidget(m_locationErrorTextField, 1);

    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->addRow(dw::localized("eBay site:"), m_sitePopup);
    form->addRow(dw::localized("Country:"), m_countryPopup);
    form->addRow(dw::localized("Region:"), m_regionPopup);
    form->addRow(dw::localized("ZIP code:"), zipField);
    form->addRow(dw::localized("Item location:"), locationField);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(wrappedLabel(dw::localized(
        "Choose the eBay site on which you sell and tell buyers where your items are. New listings start with "
        "these settings.")));
    layout->addLayout(form);
    layout->addLayout(errorRow);
    layout->addStretch(1);
    return framedStep(QStringLiteral("introSiteStep"), dw::localized("eBay Site and Item Location"), content);
}

QWidget* QMIntroPanelController::makePayPalStep()
{
    auto* content = new QWidget;
    m_acceptPayPalCheckbox = new QCheckBox(dw::localized("I accept PayPal"));
    m_acceptPayPalCheckbox->setObjectName(QStringLiteral("acceptPayPalCheckbox"));
    // toggled also comes from the setChecked in setAcceptPayPal; that method's check for a
    // matching state stops the loop.
    connect(m_acceptPayPalCheckbox, &QCheckBox::toggled, this, &QMIntroPanelController::setAcceptPayPal);
    m_payPalAddressField = new QLineEdit;
    m_payPalAddressField->setObjectName(QStringLiteral("payPalAddressField"));
    m_payPalAddressField->setPlaceholderText(dw::localized("name@example.com"));
    connect(m_payPalAddressField, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_payPalAddress = text; });
    m_payPalErrorTextField = errorLabel(QStringLiteral("payPalErrorTextField"));
    m_payPalErrorTextField->setText(dw::localized("Please enter the e-mail address of your PayPal account."));
    m_payPalLaterHint = wrappedLabel(
        dw::localized("Your PayPal address is kept with your eBay account. As you authorize Quillmart later, enter it "
                      "in the Account preferences once your account is authorized."));
    m_payPalLaterHint->setObjectName(QStringLiteral("payPalLaterHint"));
    dw::useSecondaryTextColor(m_payPalLaterHint);

    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->addRow(dw::localized("PayPal address:"), m_payPalAddressField);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(wrappedLabel(
        dw::localized("Buyers on eBay like to pay with PayPal. If you accept it, Quillmart offers PayPal in your new "
                      "listings and fills in your PayPal address.")));
    layout->addWidget(m_acceptPayPalCheckbox);
    layout->addLayout(form);
    layout->addWidget(m_payPalErrorTextField);
    layout->addWidget(m_payPalLaterHint);
    layout->addStretch(1);
    // Run here so the field and hint start in the right state; it reads the installed accounts, of
    // which there may be none yet.
    updatePayPalControls();
    return framedStep(QStringLiteral("introPayPalStep"), dw::localized("PayPal"), content);
}

QWidget* QMIntroPanelController::makeFinishStep()
{
    m_getCategoriesTabView = new QStackedWidget;
    m_getCategoriesTabView->setObjectName(QStringLiteral("getCategoriesTabView"));

    auto* links = new QWidget;
    links->setObjectName(QStringLiteral("links"));
    m_getCategoriesTabTextField = wrappedLabel(QString());
    m_getCategoriesTabTextField->setObjectName(QStringLiteral("getCategoriesTabTextField"));
    m_getCategoriesTabTextField->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    auto* linksLayout = new QVBoxLayout(links);
    linksLayout->setContentsMargins(0, 0, 0, 0);
    linksLayout->addWidget(m_getCategoriesTabTextField);
    linksLayout->addStretch(1);
    // Each tag is the case that openLinkWithSenderTagAction switches on; the object names become
    // link0Button to link2Button.
    const std::pair<const char*, int> linkTitles[] = {
        {"Quillmart on the social network", 0},
        {"Quillmart support", 1},
        {"The Quillmart users’ group", 2},
    };
    for (const auto& [title, tag] : linkTitles) {
        auto* button = linkButton(dw::localized(title), QStringLiteral("link%1Button").arg(tag));
        // tag = tag copies the structured binding into the lambda, since a lambda cannot capture a
        // structured binding by name before C++20.
        connect(button, &QPushButton::clicked, this, [this, tag = tag] { openLinkWithSenderTagAction(tag); });
        linksLayout->addWidget(button, 0, Qt::AlignLeft);
    }

    auto* error = new QWidget;
    error->setObjectName(QStringLiteral("error"));
    auto* errorLayout = new QVBoxLayout(error);
    errorLayout->setContentsMargins(0, 0, 0, 0);
    m_getCategoriesErrorTextField = errorLabel(QStringLiteral("getCategoriesErrorTextField"));
    errorLayout->addWidget(m_getCategoriesErrorTextField);
    errorLayout->addStretch(1);

    // Inserted at the constants' indices, so setCurrentIndex(kErrorTabIndex) later picks the error
    // page.
    m_getCategoriesTabView->insertWidget(kLinksTabIndex, links);
    m_getCategoriesTabView->insertWidget(kErrorTabIndex, error);
    m_getCategoriesTabView->setCurrentIndex(kLinksTabIndex);
    return framedStep(QStringLiteral("introFinishStep"), dw::localized("eBay Data"), m_getCategoriesTabView);
}

void QMIntroPanelController::keyPressEvent(QKeyEvent* event)
{
    const bool returnKey = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Keypad Enter counts as plain Return: only the keypad modifier is masked off, and a key with
    // any other modifier goes to the base class.
    if (returnKey && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        if (m_nextButton->isVisible() && m_nextButton->isEnabled())
            m_nextButton->click();
        // Accepted even when Next is hidden or disabled, so the key goes no further.
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

QString QMIntroPanelController::downloadFailureText(const QMGetEbayDataOperation& operation)
{
    // What the download said names the server and what it did: the kind of failure alone would
    // take a redirection loop or a refused certificate for a server out of reach.
    const QString words = operation.failureCause();
    QString cause;
    // UnusableData always gets its own sentence, with the cause added when there is one. The other
    // kinds put the cause after a general sentence when it exists, and otherwise fall back by
    // kind. ServerError with status 503 gives the HTTP 503 sentence, status 0 the sentence without
    // a number, and None or ServerUnreachable the unreachable sentence.
    switch (operation.failure()) {
    case QMGetEbayDataOperation::Failure::UnusableData:
        cause = dw::localized("The eBay category data of your site could not be downloaded: what the data server "
                              "sent could not be used.");
        if (!words.isEmpty())
            cause += QStringLiteral("\n\n") + words;
        break;
    case QMGetEbayDataOperation::Failure::ServerError:
    case QMGetEbayDataOperation::Failure::None:
    case QMGetEbayDataOperation::Failure::ServerUnreachable:
        if (!words.isEmpty())
            cause = dw::localized("The eBay category data of your site could not be downloaded.") +
                    QStringLiteral("\n\n") + words;
        else if (operation.failure() == QMGetEbayDataOperation::Failure::ServerError)
            cause = operation.failureStatus() != 0
                        ? dw::localized("The eBay category data of your site could not be downloaded: the data "
                                        "server answered with an error (HTTP %1).")
                              .arg(operation.failureStatus())
                        : dw::localized("The eBay category data of your site could not be downloaded: the data "
                                        "server answered with an error.");
        else
            cause = dw::localized("The eBay category data of your site could not be downloaded: the data server "
                                  "could not be reached. It may be busy or down for a while.");
        break;
    }
    // Every text ends with how to get the data later.
    return cause + QStringLiteral("\n\n") +
           dw::localized("You can download the data later: in the preferences (Categories), or when you choose a "
                         "category in a listing. Click “Finish” to start using Quillmart now.");
}

void QMIntroPanelController::closeEvent(QCloseEvent* event)
{
    // Always accepted: the window closes and the handler then runs.
    event->accept();
    if (m_closeHandler)
        m_closeHandler();
}

void QMIntroPanelController::setAuthorizeLater(bool later)
{
    m_authorizeLater = later;
    // Keeps the box in step when the call comes from code; setChecked emits no clicked, so this
    // method is not entered again.
    m_authorizeLaterCheckbox->setChecked(later);
    // The session is asked for as soon as the seller means to authorize now.
    if (!later && m_sessionID.isEmpty() && !m_sessionOperation)
        startGetSessionIDOperation();
    updateAuthorizeButton();
    // Next is reworked only while the token step is current; the other steps set Next themselves.
    if (m_currentViewIndex == TokenStep)
        updateNextButtonStateForTokenTab();
}

void QMIntroPanelController::setAcceptPayPal(bool accept)
{
    m_acceptPayPal = accept;
    // Set only when it differs, since toggled would otherwise call this method again.
    if (m_acceptPayPalCheckbox->isChecked() != accept)
        m_acceptPayPalCheckbox->setChecked(accept);
    updatePayPalControls();
}

void QMIntroPanelController::setPayPalAddress(const QString& address)
{
    m_payPalAddress = address;
    if (m_payPalAddressField->text() != address)
        m_payPalAddressField->setText(address);
}

void QMIntroPanelController::updatePayPalControls()
{
    const auto accounts = QMAccountDataSource::installed();
    // No installed account source and an empty default ID both count as having no account.
    const bool hasAccount = accounts && !accounts->defaultAccountID().isEmpty();
    // Without an account the address would belong to nobody: it is asked for once one exists.
    m_payPalAddressField->setEnabled(m_acceptPayPal && hasAccount);
    // The hint shows exactly when the field is disabled for lack of an account; neither applies
    // when PayPal is declined.
    m_payPalLaterHint->setVisible(m_acceptPayPal && !hasAccount);
}

void QMIntroPanelController::nextView()
{
    QMLog("currentViewIndex: %i", m_currentViewIndex);
    switch (m_currentViewIndex) {
    case WelcomeStep:
        advanceToTabViewWithIndex(TokenStep);
        break;
    case TokenStep:
        // Postponed or already stored: move on. Otherwise a kept token is stored again, or a new
        // token is fetched, and Next stays disabled until accountsChanged or the operation's end
        // sets it again.
        if (m_authorizeLater || m_tokenDownloaded) {
            advanceToTabViewWithIndex(SiteStep);
        } else if (hasKeptToken()) {
            // The token fetched before, which the keyring did not take: stored again, no new fetch.
            m_passwordUsernameErrorTextField->clear();
            // Cleared and disabled before the store starts, so a second press cannot start
            // another.
            m_nextButton->setEnabled(false);
            (void)QMAccountManager::sharedQMAccountManager()->storeKeptTokenInBackground(m_fetchAccountID, this, {});
        } else {
            // Fetches under a fresh account ID, which accountsChanged matches against the store's
            // notification.
            downloadToken();
            m_nextButton->setEnabled(false);
            m_authorizeButton->setEnabled(false);
        }
        break;
    case SiteStep:
        // Writes the ZIP and location fields first, so the location check reads what the field
        // holds now.
        commitEditing();
        // A location of only spaces counts as none; the error shows and the step stays.
        if (!QMPreferencesManager::sharedInstance().defaultLocation().toString().trimmed().isEmpty()) {
            advanceToTabViewWithIndex(PayPalStep);
        } else {
            m_locationErrorTextField->show();
            m_locationErrorImageView->show();
        }
        break;
    case PayPalStep: {
        commitEditing();
        // Checked only when the field is enabled, that is when an account exists; without one the
        // address is asked for later.
        if (m_acceptPayPal && m_payPalAddressField->isEnabled() && m_payPalAddress.trimmed().isEmpty()) {
            m_payPalErrorTextField->show();
            break;
        }
        m_prevButton->hide();
        m_nextButton->setText(dw::localized("Finish"));
        // The text names the button's current title, so the last paragraph asks the user to press
        // "Finish" in the user's language.
        m_getCategoriesTabTextField->setText(messageStringForGetCategoriesTabForNextButtonTitle(m_nextButton->text()));
        // Finish stays disabled while the data downloads; setAllEnabled(true) in
        // ebayOperationEnded enables it again, even after a failure.
        const bool complete = defaultSiteDataComplete();
        m_nextButton->setEnabled(complete);
        if (!complete)
            downloadCategories();
        advanceToTabViewWithIndex(FinishStep);
        break;
    }
    case FinishStep:
        finishIntro();
        break;
    default:
        advanceToTabViewWithIndex(m_currentViewIndex + 1);
        break;
    }
}

void QMIntroPanelController::previousView()
{
    // There is no step before the first.
    if (m_currentViewIndex > 0)
        advanceToTabViewWithIndex(m_currentViewIndex - 1);
}

void QMIntroPanelController::advanceToTabViewWithIndex(int index)
{
    // Setup runs before the index changes, so it still sees the old step in m_currentViewIndex;
    // the token case sets the index itself for that reason.
    setupTabViewWithIndex(index);
    m_currentViewIndex = index;
    m_tabView->setCurrentIndex(index);
}

void QMIntroPanelController::setupTabViewWithIndex(int index)
{
    switch (index) {
    case WelcomeStep:
        m_prevButton->hide();
        break;
    case TokenStep:
        // Set before the index changes: the Next state depends on the token step only.
        m_currentViewIndex = TokenStep;
        updateNextButtonStateForTokenTab();
        break;
    case SiteStep:
        m_prevButton->show();
        m_locationErrorTextField->hide();
        m_locationErrorImageView->hide();
        break;
    case PayPalStep:
        m_payPalErrorTextField->hide();
        updatePayPalControls();
        m_nextButton->setEnabled(true);
        break;
    case FinishStep:
        // The title changes here only when authorization was postponed and the data is complete.
        if (m_authorizeLaterCheckbox->isChecked() && defaultSiteDataComplete())
            m_nextButton->setText(dw::localized("Finish"));
        break;
    default:
        break;
    }
}

void QMIntroPanelController::updateNextButtonStateForTokenTab()
{
    // Next is usable when authorization is postponed, the token is stored, or a kept token is
    // waiting to be stored again.
    m_nextButton->setEnabled(m_authorizeLater || m_tokenDownloaded || hasKeptToken());
}

bool QMIntroPanelController::hasKeptToken() const
{
    // Before any fetch the ID is empty, so there is no kept token.
    return !m_fetchAccountID.isEmpty() && QMAccountManager::sharedQMAccountManager()->hasKeptToken(m_fetchAccountID);
}

bool QMIntroPanelController::defaultSiteDataComplete() const
{
    const auto complete = QMCategoryDataManager::sharedQMCategoryDataManager()->completeDataAvailableForSiteID(
        QMPreferencesManager::sharedInstance().defaultSiteID());
    // Data another program holds (or a newer release wrote) is there: nothing to download for it.
    if (!complete.isAnswered())
        return complete.state() == QMCategoryDataState::Busy || complete.state() == QMCategoryDataState::NewerVersion;
    // An answered query gives its own value.
    return complete.value();
}

void QMIntroPanelController::commitEditing()
{
    m_bindings->commitEditing();
}

void QMIntroPanelController::startGetSessionIDOperation()
{
    // Kept until its end notification arrives; while it is set, Authorize stays disabled and
    // setAuthorizeLater starts no second request.
    m_sessionOperation = QMBDefaultOperationManager()->addGetSessionIDOperation();
}

void QMIntroPanelController::updateAuthorizeButton()
{
    // Usable once the session has been asked for and has come back, with or without an ID.
    m_authorizeButton->setEnabled(!m_authorizeLater && !m_sessionOperation);
}

void QMIntroPanelController::authorizeForToken()
{
    // The session could not be had: this press asks for it again.
    if (m_sessionID.isEmpty()) {
        // The old failure text goes before the retry.
        m_passwordUsernameErrorTextField->clear();
        startGetSessionIDOperation();
        updateAuthorizeButton();
        return;
    }
    const auto receiver = delegate();
    // With no delegate, or an empty address, nothing happens and Authorize stays enabled.
    const QString address = receiver ? receiver->introPanelAuthorizeURLForSessionID(*this, m_sessionID) : QString();
    if (address.isEmpty())
        return;
    // Next fetches the token, which only a sign-in on the page can grant: it waits for the page.
    m_authorizeButton->setEnabled(false);
    // The callback says whether the page opened: if it did, Next is enabled for the fetch; if not,
    // Authorize is enabled again for a retry.
    QMBAppController::openSignInPage(address, this, [this](bool opened) {
        if (opened)
            m_nextButton->setEnabled(true);
        else
            updateAuthorizeButton();
    });
}

void QMIntroPanelController::downloadToken()
{
    m_passwordUsernameErrorTextField->clear();
    // A new ID for each fetch, so a store notification left over from an earlier fetch no longer
    // matches.
    m_fetchAccountID = QUuid::createUuid().toString(QUuid::WithoutBraces);
    QMBDefaultOperationManager()->addFetchTokenOperationForSessionID(m_sessionID, dw::localized("Default Account"),
                                                                     m_fetchAccountID, true);
}

void QMIntroPanelController::ebayTokenShouldBeFetched()
{
    // Acts only on the token step, where it is the same as clicking Next: the token is fetched or
    // stored, or the step moves on.
    if (m_currentViewIndex == TokenStep)
        nextView();
}

void QMIntroPanelController::accountsChanged(const dw::Notification& notification)
{
    // Only the store of the token this step fetched says whether it has an account: the accounts
    // change too when the keyring is read (at every start) or another window changes them.
    const QString stored = notification.userInfo.value(QStringLiteral("accountID")).toString();
    // Also ignores every notification that comes before a fetch has started.
    if (m_fetchAccountID.isEmpty() || stored != m_fetchAccountID)
        return;
    const QString error = notification.userInfo.value(QStringLiteral("error")).toString();
    if (!error.isEmpty()) {
        // After a failed store, Next stays disabled unless a kept token remains to be stored
        // again.
        m_tokenDownloaded = false;
        m_passwordUsernameErrorTextField->setText(
            // The keyring's words end with what to do, trying again among it: what follows says
            // what trying again is here, never the advice again.
            hasKeptToken() ? dw::joinSentences(error, dw::localized("Quillmart keeps the token eBay gave: “Next” "
                                                                    "stores it, without a new sign-in."))
                           : error);
        if (m_currentViewIndex == TokenStep)
            updateNextButtonStateForTokenTab();
        return;
    }
    m_tokenDownloaded = true;
    m_passwordUsernameErrorTextField->clear();
    // On the token step a successful store moves on at once, since nextView now sees
    // m_tokenDownloaded.
    if (m_currentViewIndex == TokenStep)
        nextView();
}

void QMIntroPanelController::createNewEbayAccount()
{
    const QString address = QMAffiliateManager::sharedInstance().registerNewUserURLForSiteID(
        QMPreferencesManager::sharedInstance().defaultSiteID());
    // An empty address opens nothing.
    if (!address.isEmpty())
        dw::openURLOrSayWhyNot(QUrl(address), this);
}

void QMIntroPanelController::showTokenExplanation()
{
    QMBHelpViewer::showHelpPage(QStringLiteral("Authorizing Quillmart"), this);
}

void QMIntroPanelController::openLinkWithSenderTagAction(int tag)
{
    QString address;
    switch (tag) {
    case 0:
        address = QMBWebsiteLinks::socialNetworkPage();
        break;
    case 1:
        address = QMBWebsiteLinks::websitePage(QStringLiteral("/Quillmart/Support.html"));
        break;
    case 2:
        address = QMBWebsiteLinks::userGroupPage(QStringLiteral("/group/Quillmart_Users/"));
        break;
    default:
        // An unknown tag is logged and opens nothing.
        QMLog("Unknown sender tag in %@", QStringLiteral("openLinkWithSenderTagAction"));
        return;
    }
    if (!address.isEmpty())
        dw::openURLOrSayWhyNot(QUrl(address), this);
}

void QMIntroPanelController::setAllEnabled(bool enabled)
{
    m_prevButton->setEnabled(enabled);
    m_nextButton->setEnabled(enabled);
    // Authorize keeps its own rule even when everything is enabled: it stays off while
    // authorization is postponed or a session is being asked for.
    m_authorizeButton->setEnabled(enabled && !m_authorizeLater && !m_sessionOperation);
}

void QMIntroPanelController::ebayOperationStarted(const dw::Notification& notification)
{
    QString text;
    // Only these operation classes show progress and lock the buttons; all others leave the window
    // as it is.
    if (isExactly<QMGetEbayDataVersionsOperation>(notification) || isExactly<QMGetEbayDataOperation>(notification))
        text = dw::localized("Getting Categories…");
    else if (isExactly<QMFetchTokenOperation>(notification))
        text = dw::localized("Getting eBay token…");
    else
        return;
    setAllEnabled(false);
    m_progressIndicatorTextField->setText(text);
    m_progressIndicatorTextField->show();
    m_progressIndicator->show();
    m_progressIndicator->startAnimation();
}

void QMIntroPanelController::ebayOperationEnded(const dw::Notification& notification)
{
    const auto operation = notification.object.shared<DWNSOperation>();
    if (!operation)
        return;
    // The session operation is handled apart and returns early: its end does not touch the
    // spinner, which its start did not show.
    if (operation == m_sessionOperation) {
        m_sessionID = m_sessionOperation->sessionID();
        m_sessionOperation.reset();
        // An empty ID while authorization is postponed gives no message; Authorize then asks
        // again.
        if (m_sessionID.isEmpty() && !m_authorizeLater)
            m_passwordUsernameErrorTextField->setText(
                dw::localized("Quillmart could not reach eBay. Please check your internet connection, then click "
                              "“Authorize” to try again."));
        updateAuthorizeButton();
        return;
    }
    if (isExactly<QMGetEbayDataOperation>(operation.get())) {
        const auto download = std::static_pointer_cast<QMGetEbayDataOperation>(operation);
        if (download->errorOccurred()) {
            m_getCategoriesErrorTextField->setText(downloadFailureText(*download));
            // The finish step switches to its error page; Finish is still enabled below, so the
            // user can finish without the data.
            m_getCategoriesTabView->setCurrentIndex(kErrorTabIndex);
        } else
            QMPreferencesManager::sharedInstance().setCategoriesLastCheckDate(QDateTime::currentDateTime());
    } else if (isExactly<QMFetchTokenOperation>(operation.get())) {
        const auto fetch = std::static_pointer_cast<QMFetchTokenOperation>(operation);
        if (fetch->errorOccurred()) {
            m_passwordUsernameErrorTextField->setText(
                dw::localized("An error occurred while trying to get your access token. Please check whether you have "
                              "authorized Quillmart properly on the eBay site. To try again, click “Authorize”."));
        } else if (const auto user = fetch->getUserType()) {
            takeOverUserRecord(*user);
        }
    } else if (!isExactly<QMGetEbayDataVersionsOperation>(operation.get())) {
        // Operations of other classes end here without touching the controls.
        return;
    }
    setAllEnabled(true);
    // setAllEnabled(true) enabled Next without condition; on the token step this puts back the
    // step's own rule.
    if (m_currentViewIndex == TokenStep)
        updateNextButtonStateForTokenTab();
    m_progressIndicator->stopAnimation();
    m_progressIndicator->hide();
    m_progressIndicatorTextField->hide();
}

void QMIntroPanelController::takeOverUserRecord(const EBayUserType& user)
{
    auto& preferences = QMPreferencesManager::sharedInstance();
    // An account of the US site (0) sets the US site too; only names eBay does not use (-1) leave
    // the seller's choice as it was.
    const int siteID = QMFetchTokenOperation::siteIDForEbaySiteCode(user.site());
    if (siteID >= 0) {
        // The popup is brought to the new preference before its change handler runs, so the
        // handler sees the new site.
        preferences.setDefaultSiteID(siteID);
        m_commonPrefsController->updateSitePopup();
        // The currency follows the site.
        m_commonPrefsController->sitePopupChanged(m_sitePopup);
    }
    if (const auto& address = user.registrationAddress()) {
        const QString countryID =
            QMCountryDescriptionManager::sharedInstance().countryIDForCountryAbb(address->country());
        // An unknown country abbreviation gives an empty ID and leaves the country as it was.
        if (!countryID.isEmpty()) {
            preferences.setDefaultCountryID(countryID.toLongLong());
            m_commonPrefsController->updateCountryPopup();
            m_commonPrefsController->countryPopupChanged(m_countryPopup);
        }
        // ZIP and location are filled only while still empty, so the user's own entries are kept.
        if (preferences.defaultZIPCode().isEmpty() && !address->postalCode().isEmpty())
            preferences.setDefaultZIPCode(address->postalCode());
        if (preferences.defaultLocation().toString().isEmpty() && !address->cityName().isEmpty())
            preferences.setDefaultLocation(address->cityName());
    }
    // The region popup is rebuilt whether or not the country changed.
    m_commonPrefsController->updateRegionPopup();
    preferences.synchronize();
}

void QMIntroPanelController::downloadCategories()
{
    if (const auto receiver = delegate())
        receiver->introPanelDownloadMissingeBayDataForSiteID(*this,
                                                             QMPreferencesManager::sharedInstance().defaultSiteID());
}

QString QMIntroPanelController::messageStringForGetCategoriesTabForNextButtonTitle(const QString& title) const
{
    QString message;
    // Each paragraph ends with a blank line, the last one too.
    auto paragraph = [&message](const QString& text) { message += text + QStringLiteral("\n\n"); };
    // The token sentence appears only when authorization was not postponed.
    if (!m_authorizeLater)
        paragraph(dw::localized("Quillmart successfully downloaded the access token from the eBay server."));
    paragraph(dw::localized("You have successfully set up Quillmart."));
    paragraph(dw::localized("For further options see the preferences panel."));
    paragraph(dw::format(dw::localized("Press “%@” to start using Quillmart."), title));
    return message;
}

void QMIntroPanelController::finishIntro()
{
    // The seller's answer is what new listings offer: PayPal declined is taken out of the default
    // payment options (the registered defaults hold it), so that no listing offers it unasked.
    auto& preferences = QMPreferencesManager::sharedInstance();
    QVariantList options = preferences.defaultPaymentOptions();
    const QString payPal = QStringLiteral("PayPalAccepted");
    if (m_acceptPayPal) {
        const auto accounts = QMAccountDataSource::installed();
        const QString accountID = accounts ? accounts->defaultAccountID() : QString();
        // With the authorization postponed there is no account to keep the address with.
        if (!accountID.isEmpty() && !m_payPalAddress.trimmed().isEmpty())
            QMAccountManager::sharedQMAccountManager()->setPayPalAddress(m_payPalAddress.trimmed(), accountID);
        // Appended only when missing, so the option is never listed twice, and unchanged options
        // are not written.
        if (!options.contains(payPal)) {
            options.append(payPal);
            preferences.setDefaultPaymentOptions(options);
        }
    } else if (options.removeAll(payPal) > 0) {
        preferences.setDefaultPaymentOptions(options);
    }
    // The observers stop before the window hides, so operations still running no longer change its
    // controls.
    m_startedObservation.reset();
    m_endedObservation.reset();
    m_accountsObservation.reset();
    m_callbackObservation.reset();
    hide();
    // The delegate is told last, after the preferences have been written.
    if (const auto receiver = delegate())
        receiver->introPanelDidFinish(*this);
}

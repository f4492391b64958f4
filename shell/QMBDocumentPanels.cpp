/*
 * Supplies the document with the functions that open its panels and sheets, each bound here to the
 * real panel controller. current() answers a set installed for tests when there is one, otherwise
 * one shared set built on first use. ScopedInstall puts a set in place for its lifetime and
 * restores the one before it when it ends.
 */
#include "shell/QMBDocumentPanels.h"

#include "shell/QMBDocumentPanelsForTesting.h"

#include "model/QMItemShippingOptions.h"
#include "panels/QMAddItemProgressPanelController.h"
#include "panels/QMAttributePanelController.h"
#include "panels/QMCategoryPanelController.h"
#include "panels/QMCreateLinkPanelController.h"
#include "panels/QMFeePanelController.h"
#include "panels/QMReturnPolicyViewController.h"
#include "panels/QMShippingOptionsPanelController.h"
#include "shell/QMBPreferencesPanelController.h"
#include "shell/QMTokenPanelController.h"

namespace {
// The set ScopedInstall put in place; null means current() returns the real set. Only a pointer is
// kept, so an installed set must outlive its install.
const QMBDocumentPanels* s_installed = nullptr;
}

QMBDocumentPanels::QMBDocumentPanels()
    : showCategoryPanel([](qint64 selected, qint64 siteID, QWidget* window) {
          return QMCategoryPanelController::showCategoryPanelWithSelectedCategoryID(selected, siteID, window);
      }),
      showAttributePanel(&QMAttributePanelController::runSheetForWindow),
      showShippingOptionsPanel([](QWidget* window, const std::shared_ptr<QMItemShippingOptions>& options,
                                  const QVariantList& domestic, const QVariantList& international,
                                  const QVariantList& shipTo, bool calculated, bool additional, const QString& siteID) {
          // Not from the preferences; the document has no discount profiles.
          return QMShippingOptionsPanelController::runSheetForWindow(window, options, domestic, international, shipTo,
                                                                     calculated, additional, siteID, false, {}, {});
      }),
      showReturnPolicySheet(&QMReturnPolicyViewController::runSheetForItems),
      showCreateLinkPanel(&QMCreateLinkPanelController::showCreateLinkPanelForSelectedString),
      showFeePanel(&QMFeePanelController::showFeePanelForFeeDictionary),
      displayErrorPanel([](const std::shared_ptr<QMErrorEnvelope>& errors, const QString& outcome, QWidget* window) {
          QMAddItemProgressPanelController::displayPanelForError(errors, window, outcome);
      }),
      showTokenPanel([](const QString& accountName, const QString& accountID, QWidget* window) {
          QMTokenPanelController::runTokenPanelModalForAccountName(accountName, accountID, true, window);
      }),
      showImageServicePreferences([](QWidget*) {
          auto& preferences = QMBPreferencesPanelController::sharedPreferencesPanelController();
          preferences.showWindow();
          preferences.changeToViewAtIndex(QMBPreferencesPanelController::ImageServerPane, true);
      })
{}

const QMBDocumentPanels& QMBDocumentPanels::current()
{
    // Built once, on the first call to current(), even when a test set is installed at that
    // moment.
    static const QMBDocumentPanels real;
    return s_installed ? *s_installed : real;
}

// Keeping the previous pointer lets installs nest: each restores what was there before it, so they
// have to end in reverse order.
QMBDocumentPanelsForTesting::ScopedInstall::ScopedInstall(const QMBDocumentPanels& panels) : m_previous(s_installed)
{
    s_installed = &panels;
}

QMBDocumentPanelsForTesting::ScopedInstall::~ScopedInstall()
{
    s_installed = m_previous;
}

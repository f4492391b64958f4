/*
 * Shows modal alerts through the alert presenter and maps the pressed button to 1, 0 or -1. A
 * boolean user default lets the user switch one warning off for good.
 */
#include "DWKit/QMAlertPanels.h"

#include "platform/core/DWAssert.h"
#include "platform/core/Localization.h"
#include "platform/core/UserDefaults.h"

int QMRunAlertPanelWithSuppressionPreferencesKey(const QString& title, const QString& message,
                                                 const QString& defaultButton, const QString& alternateButton,
                                                 const QString& otherButton, const QString& preferencesKey,
                                                 int safeButton)
{
    DW_PARAMETER_ASSERT(!preferencesKey.isEmpty());
    auto& defaults = dw::UserDefaults::standard();
    // A suppressed alert is not shown and answers 1, as if the default button had been pressed.
    if (defaults.boolForKey(preferencesKey))
        return 1;

    dw::AlertRequest alert;
    alert.style = dw::AlertRequest::Style::Warning;
    alert.messageText = title;
    alert.informativeText = message;
    alert.showsSuppressionButton = true;
    alert.safeButton = safeButton;
    dw::AlertResponse response;
    const int result = dw::runAlertPanel(alert, defaultButton, alternateButton, otherButton, &response);
    // The flag is stored only when the user ticked the suppression box, whichever button closed
    // the panel.
    if (response.suppressed)
        defaults.setBool(true, preferencesKey);
    return result;
}

namespace dw {

// alert comes by value, so filling in its buttons leaves the caller's request untouched.
int runAlertPanel(AlertRequest alert, const QString& defaultButton, const QString& alternateButton,
                  const QString& otherButton, AlertResponse* response)
{
    // Buttons go default, alternate, other, with results 1, 0 and -1. A null (not an empty)
    // alternate or other button is left out, and a null default becomes a localized "OK".
    alert.buttons = QStringList{defaultButton.isNull() ? localized("OK") : defaultButton};
    QList<int> results{1};
    if (!alternateButton.isNull()) {
        alert.buttons << alternateButton;
        results << 0;
    }
    if (!otherButton.isNull()) {
        alert.buttons << otherButton;
        results << -1;
    }
    const AlertResponse answer = alertPresenter().runModal(alert);
    if (response)
        *response = answer;
    // An index outside the list falls back to the last button's result. With only the default and
    // other buttons, results is {1, -1}.
    return results.value(answer.buttonIndex, results.last());
}

} // namespace dw

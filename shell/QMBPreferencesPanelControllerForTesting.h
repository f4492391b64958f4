#pragma once
// What tests observe of the preferences window's panes; the program and the tools never include
// this header (the window shows its pane and marks it in its toolbar).

#include "shell/QMBPreferencesPanelController.h"

class QMBPreferencesPanelControllerForTesting
{
public:
    // The pane shown (a QMBPreferencesPanelController::Pane), -1 before the first.
    static int currentPaneIndex(const QMBPreferencesPanelController& window) { return window.m_currentPane; }
    // The view of a pane; null outside the panes.
    static QWidget* paneAtIndex(const QMBPreferencesPanelController& window, int index)
    {
        return window.m_views.value(index);
    }
};

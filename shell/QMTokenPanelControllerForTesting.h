#pragma once
// What tests read on the authorization panel; the program and the tools never include this header.

class QLabel;
class QMTokenPanelController;

class QMTokenPanelControllerForTesting
{
public:
    // The line that says why the button waits.
    static QLabel* statusField(const QMTokenPanelController& panel);
};

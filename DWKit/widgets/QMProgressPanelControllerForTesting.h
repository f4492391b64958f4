#pragma once
// What tests press on a progress panel; the program and the tools never include this header.

class QMProgressPanelController;
class QPushButton;

class QMProgressPanelControllerForTesting
{
public:
    // Shown only while the panel has a cancel action.
    static QPushButton* cancelButton(const QMProgressPanelController& panel);
};

#pragma once
// What tests press on the item-details sheet; the program and the tools never include this header.

class QMAttributePanelController;
class QPushButton;

class QMAttributePanelControllerForTesting
{
public:
    // The button that asks eBay for recommendations; hidden without a custom tab.
    static QPushButton* recommendationsButton(const QMAttributePanelController& sheet);
};

#pragma once
// What tests reach of a document window's toolbar; the program and the tools never include this
// header.

class QMBDocumentToolbarController;
class QMBToolbarCustomizationSheet;

class QMBDocumentToolbarControllerForTesting
{
public:
    // The customization sheet while it is open; null otherwise.
    static QMBToolbarCustomizationSheet* toolbarCustomizationSheet(const QMBDocumentToolbarController& controller);
};

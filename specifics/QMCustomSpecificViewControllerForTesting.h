#pragma once
// What tests click and type on a row of the custom item specifics, as the seller would; the program
// and the tools never include this header.

class QCheckBox;
class QMCustomSpecificViewController;
class QString;
class QToolButton;

class QMCustomSpecificViewControllerForTesting
{
public:
    // Shown only when several listings are edited at once.
    static QCheckBox* activationCheckbox(const QMCustomSpecificViewController& row);
    static QToolButton* removeButton(const QMCustomSpecificViewController& row);
    // The name, as if typed in the name field (the field shows it once the row is built).
    static void setSpecificName(QMCustomSpecificViewController& row, const QString& name);
};

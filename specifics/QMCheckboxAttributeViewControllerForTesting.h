#pragma once
// What tests click of a list of checkboxes or radio buttons, as the seller would; the program and
// the tools never include this header.

#include "specifics/QMCheckboxAttributeViewController.h"

#include <QAbstractButton>

class QMCheckboxAttributeViewControllerForTesting
{
public:
    // The button of a row; null outside the rows.
    static QAbstractButton* buttonForRow(const QMCheckboxAttributeViewController& list, int row)
    {
        return row >= 0 && row < list.m_buttons.size() ? list.m_buttons.at(row).data() : nullptr;
    }
};

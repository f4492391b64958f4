#pragma once
// A payment-sheet test with the buyer's hand on the display: it clicks an element of the payment
// page, and reads the counters of what the page sent of its own (`own`: sent, answered, failed).

#include "PaySheetFixture.h"

#include "tests/support/preview/RealPointer.h"

namespace dw::test {

class PaySheetHandTest : public PaySheetTest
{
protected:
    // A counter of the page's own requests (-1: the page has none, or was replaced as it was asked).
    int own(const char* counter)
    {
        const QVariant value = evaluate(m_sheet->paymentWebView(),
                                        QStringLiteral("window.own ? own.%1 : -1").arg(QString::fromLatin1(counter)));
        return value.isValid() ? value.toInt() : -1;
    }
    // The pointer moves onto the element and clicks.
    [[nodiscard]] bool handClicks(const char* id)
    {
        const std::optional<QPoint> point = elementCentre(id);
        return point && m_hand.click(m_sheet->paymentWebView()->focusProxy(), *point);
    }

    RealPointer m_hand;
};

} // namespace dw::test

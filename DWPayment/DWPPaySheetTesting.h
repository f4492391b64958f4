#pragma once
// What tests observe of a pay sheet beyond its windows: how often a request of its payment pages
// passed the sheet's watch (the request interceptor every request of the page passes before it
// leaves), to set beside what reached the gateway. Only tests include it.

#include "DWPayment/DWPPaySheetController.h"
#include "DWPayment/DWPPaySheetWebBridge.h"

#include <QByteArray>
#include <QString>

class DWPPaySheetTesting
{
public:
    // The requests of this method and path (without a query) the watch let leave over the sheet's life.
    static int requestsSeenByTheWatch(const DWPPaySheetController& sheet, const QByteArray& method, const QString& path)
    {
        return sheet.m_web->requestsSeen().value(QString::fromLatin1(method.toUpper()) + u' ' + path);
    }
};

#pragma once
// The store library's logging category ("dw.payment"). Its lines (qCWarning(lcPayment) and the
// like) take the console log's way, as every library's do: Qt's rules, then the level of
// "logLevel", then the console, named by the category (platform/core/ConsoleLog.h). Never log
// tokens or payment data.

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcPayment)

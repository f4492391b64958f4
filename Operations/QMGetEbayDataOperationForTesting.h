#pragma once
// What tests steer of the category data operation; the program and the tools never include this
// header (the program's operations keep QMGetEbayDataOperation::kMaximumStoreBytes).

#include <QtGlobal>

class QMGetEbayDataOperation;

class QMGetEbayDataOperationForTesting
{
public:
    // The largest store the operation keeps once inflated (a test lowers it to show the refusal).
    static void setMaximumStoreBytes(QMGetEbayDataOperation& operation, qint64 bytes);
};

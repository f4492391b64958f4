#pragma once
// What tests select in the media browser, as the seller would by clicking; the program and the
// tools never include this header.

#include <QStringList>

class QMBMediaBrowserPanel;

class QMBMediaBrowserPanelForTesting
{
public:
    // Selects the shown pictures among the paths, in the order given (the selection order), and
    // nothing else.
    static void selectPaths(QMBMediaBrowserPanel& browser, const QStringList& paths);
};

#pragma once
// What tests put in place of the document's modal sheets and panels; the program and the tools
// never include this header (the program's documents open the real panels).
//
//     QMBDocumentPanels panels;              // every entry the real panel
//     panels.showFeePanel = [&](const QVariantMap& fees, const QString& total, QWidget*) { ... };
//     QMBDocumentPanelsForTesting::ScopedInstall installed(panels);

#include "shell/QMBDocumentPanels.h"

namespace QMBDocumentPanelsForTesting {

// While it lives, QMBDocumentPanels::current() answers the given functions (which must outlive
// it); then the ones in use before again.
class ScopedInstall
{
public:
    explicit ScopedInstall(const QMBDocumentPanels& panels);
    ~ScopedInstall();
    ScopedInstall(const ScopedInstall&) = delete;
    ScopedInstall& operator=(const ScopedInstall&) = delete;

private:
    const QMBDocumentPanels* m_previous;
};

} // namespace QMBDocumentPanelsForTesting

#pragma once
// What tests reach of a document window; the program and the tools never include this header.

class QMBDocument;
class QMBSettingsPane;

class QMBDocumentForTesting
{
public:
    // The settings pane beside the description, which the window's presenter fills.
    static QMBSettingsPane* settingsPane(const QMBDocument& document);
};

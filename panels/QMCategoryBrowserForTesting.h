#pragma once
// What tests count of the category browser; the program and the tools never include this header.

class QMCategoryBrowser;

class QMCategoryBrowserForTesting
{
public:
    // The columns shown, the root categories' first.
    static int columnCount(const QMCategoryBrowser& browser);
};

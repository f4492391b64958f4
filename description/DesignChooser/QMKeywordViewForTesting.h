#pragma once
// What tests switch of a keyword bar; the program and the tools never include this header (the
// program's bars always keep a keyword selected).

class QMKeywordView;

class QMKeywordViewForTesting
{
public:
    // Whether clicking the last selected keyword lets it go.
    static void setAllowsEmptySelection(QMKeywordView& bar, bool allows);
};

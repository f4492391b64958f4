#pragma once
// What tests do to the preview in place of the desktop's drag and drop; the program and the tools
// never include this header (the program takes drops through the view's own drop events).

#include <QList>
#include <QPoint>
#include <QUrl>

class QMPreviewWebView;

class QMPreviewWebViewForTesting
{
public:
    // Handles a drop of file addresses at a point as a drop on the page does.
    static void dropURLsAtPoint(QMPreviewWebView& view, const QList<QUrl>& urls, const QPoint& position);
};

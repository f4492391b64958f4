// The preview, the description editor and the store's pay sheet are web views. This proves the
// test machine can run one: a page loads and its script answers.
#include "tests/support/EventGuard.h"
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineView>
#include <gtest/gtest.h>

TEST(WebEngineEnvironment, PageLoadsAndScriptAnswers)
{
    QWebEngineView view;
    view.resize(320, 200);
    view.show();
    QSignalSpy loaded(&view, &QWebEngineView::loadFinished);
    view.setHtml(QStringLiteral("<html><body><p id='greeting'>Grüße</p></body></html>"));
    ASSERT_TRUE(loaded.wait(dw::test::kEventGuardMilliseconds));
    EXPECT_TRUE(loaded.first().first().toBool());

    QVariant answer;
    bool answered = false;
    view.page()->runJavaScript(QStringLiteral("document.getElementById('greeting').textContent"),
                               [&](const QVariant& result) {
                                   answer = result;
                                   answered = true;
                               });
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }, dw::test::kEventGuardMilliseconds));
    EXPECT_EQ(answer.toString(), QStringLiteral("Grüße"));
}

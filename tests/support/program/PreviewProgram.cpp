/*
 * Prepares a program that shows windows on screen. It points QV_RESOURCES_DIR at the source tree's
 * resources unless that is already set, applies a desktop font size from QV_FONT_POINTS, and
 * registers the application defaults, with or without the transformers. A failed registration is
 * only warned about, and the program goes on.
 */
#include "tests/support/program/PreviewProgram.h"

#include "model/QMApplicationDefaults.h"
#include "platform/core/UserDefaults.h"

#include <QByteArray>
#include <QFont>
#include <QGuiApplication>
#include <QtGlobal>

namespace dw::test {

void startPreviewProgram(PreviewDefaults defaults)
{
    // A variable that is set and not empty is kept as it is.
    if (qEnvironmentVariableIsEmpty("QV_RESOURCES_DIR"))
        qputenv("QV_RESOURCES_DIR", QByteArray(DW_SOURCE_DIR "/resources"));
    // The desktop's font size, as a desktop setting would give it (QT_SCALE_FACTOR gives its scale).
    if (const int points = qEnvironmentVariableIntValue("QV_FONT_POINTS"); points > 0) {
        QFont font = QGuiApplication::font();
        font.setPointSize(points);
        QGuiApplication::setFont(font);
    }
    QString error;
    const bool registered = defaults == PreviewDefaults::WithTransformers
                                ? registerApplicationDefaultsAndTransformers(UserDefaults::standard(), &error)
                                : registerApplicationDefaults(UserDefaults::standard(), &error);
    if (!registered)
        qWarning("the defaults could not be registered: %s", qPrintable(error));
}

} // namespace dw::test

#pragma once
// The application started on a seller's one-picture document ("Lamp", a JPEG beside it) in a
// temporary home, for tests that watch a whole start from outside. Header only; a test that
// includes it links the model and Qt Gui.
//
//     const dw::test::TemporaryXdg xdg;
//     auto options = dw::test::lampDocumentOpening(xdg);
//     ASSERT_TRUE(options) << ...;
//     dw::test::ProgramOpening opening(*options);

#include "model/QMEbayImage.h"
#include "model/QMEbayItem.h"
#include "model/QMEbayItemContainer.h"
#include "tests/support/ProgramOpening.h"
#include "tests/support/TemporaryXdg.h"

#include <QImage>
#include <QString>
#include <memory>
#include <optional>

namespace dw::test {

// The opening's options, or nothing (and why in `error`) when the document could not be written.
inline std::optional<ProgramOpening::Options> lampDocumentOpening(const TemporaryXdg& xdg, QString* error)
{
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    const QString picturePath = xdg.path(QStringLiteral("lamp.jpg"));
    if (!picture.save(picturePath, "JPEG")) {
        *error = QStringLiteral("the picture could not be saved");
        return std::nullopt;
    }
    auto item = std::make_shared<QMEbayItem>();
    item->setTitle(QStringLiteral("Lamp"));
    item->setImages({std::make_shared<QMEbayImage>(picturePath, QString())});
    const QString document = xdg.path(QStringLiteral("lamp.qvlisting"));
    if (!QMEbayItemContainer::writeDocumentWithItem(item, document, QStringLiteral("2"), error))
        return std::nullopt;

    ProgramOpening::Options options;
    options.program = qEnvironmentVariable("QV_BUILD_DIR") + QStringLiteral("/shell/QuillmartVodar");
    options.arguments = {document};
    options.home = xdg.path(QStringLiteral("home"));
    return options;
}

} // namespace dw::test

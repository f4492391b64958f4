/*
 * Gives the flow views their pictures of a design template, falling back to the application's file
 * icon when a template has none. A key path names the property a view reads. QMFlowPictureSource
 * carries either undecoded image bytes with the file icon behind them, or a ready picture;
 * picture() decodes lazily.
 */
#include "description/DesignChooser/QMDesignTemplate+ImageView.h"

#include "description/QMDesignTemplate.h"
#include "platform/widgets/ApplicationImage.h"

namespace {

QImage orFileImage(const QImage& picture)
{
    // A copy, so that whoever draws into it leaves the template's own picture alone.
    return picture.isNull() ? dw::applicationImage(QStringLiteral("QMFile")) : picture.copy();
}

} // namespace

namespace qm {

QImage templatePreview(const QMDesignTemplate& design)
{
    return orFileImage(design.previewThumbnail());
}

QImage staticTemplatePreview(const QMDesignTemplate& design)
{
    return orFileImage(design.staticPreview());
}

// An unknown key path gives an invalid QVariant, whose value<QImage>() in forKeyPath() is a null
// picture.
QVariant valueForKeyPath(const QMDesignTemplate& design, const QString& keyPath)
{
    if (keyPath == QLatin1String("name"))
        return design.name();
    if (keyPath == QLatin1String("identifier"))
        return design.identifier();
    if (keyPath == QLatin1String("templatePreview"))
        return templatePreview(design);
    if (keyPath == QLatin1String("staticTemplatePreview"))
        return staticTemplatePreview(design);
    return {};
}

} // namespace qm

QMFlowPictureSource QMFlowPictureSource::forKeyPath(const QMDesignTemplate& design, const QString& keyPath)
{
    QMFlowPictureSource source;
    const bool preview =
        keyPath == QLatin1String("templatePreview") || keyPath == QLatin1String("staticTemplatePreview");
    // The bytes stay undecoded here; the texture loader calls picture() on its own thread, where
    // the decoding then happens.
    if (preview && !design.imageData().isEmpty()) {
        source.encoded = design.imageData();
        source.image = dw::applicationImage(QStringLiteral("QMFile"));
    } else {
        source.image = qm::valueForKeyPath(design, keyPath).value<QImage>();
    }
    return source;
}

QImage QMFlowPictureSource::picture() const
{
    // Bytes that do not decode fall back to `image`, the file icon for previews.
    if (!encoded.isEmpty()) {
        QImage decoded = QImage::fromData(encoded);
        if (!decoded.isNull())
            return decoded;
    }
    return image;
}

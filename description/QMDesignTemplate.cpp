/*
 * Describes one design template, built from a local HTML file, from a local ".designTemplate"
 * folder holding an Info.plist, or from a remote Info.plist dictionary, and answers questions
 * about it. Metadata getters read the plist when there is one and otherwise fall back to values
 * derived from the path. The body, its layout names, the editing-preview body and the preview
 * images are computed on first request and kept in members, so later calls reuse them. A remote
 * template's body is never read from disk, and its preview image comes from a server through
 * downloadPreviewThumbFromBaseURL.
 */
#include "description/QMDesignTemplate.h"

#include "DWKit/NSString+DWExtensions.h"
#include "DWKit/QMLog.h"

#include "platform/archive/PropertyList.h"
#include "platform/core/CocoaNumbers.h"
#include "platform/core/Localization.h"
#include "platform/core/Paths.h"
#include "platform/core/RegularFile.h"
#include "platform/network/HttpClient.h"

#include <QFile>
#include <QFileInfo>

namespace {

// A chooser's thumbnail is some kilobytes; the chooser waits for it.
constexpr qint64 kMaximumThumbnailBytes = qint64(2) << 20;
constexpr int kThumbnailRateWindowSeconds = 20;
constexpr int kThumbnailTotalTimeoutSeconds = 60;

// Design folders come from anywhere (a download, a copy from someone else): only ordinary files
// of a sensible size are read, a pipe or a device in their place would block or never end.
std::optional<QByteArray> readFile(const QString& path)
{
    // 64 << 20 is 67,108,864 bytes, the largest file accepted; callers treat an empty optional as
    // no file at all.
    return dw::readRegularFile(path, qint64(64) << 20);
}

} // namespace

// Returns nullptr unless the path is an existing ".html" file or a ".designTemplate" folder whose
// Info.plist is a dictionary with a non-empty CFBundleName. A folder without a thumbnail is still
// accepted.
std::shared_ptr<QMDesignTemplate> QMDesignTemplate::designTemplateWithPath(const QString& path)
{
    const QFileInfo file(path);
    const QString extension = file.suffix();
    std::shared_ptr<QMDesignTemplate> design(new QMDesignTemplate);
    design->m_path = path;
    // The suffix comparison is case-sensitive, so "page.HTML" is rejected, while the folder suffix
    // below accepts two spellings.
    if (extension == QStringLiteral("html") && file.isFile()) {
        design->m_type = SingleFile;
        return design;
    }
    if ((extension != QStringLiteral("designTemplate") && extension != QStringLiteral("designtemplate")) ||
        !file.isDir())
        return nullptr;
    design->m_type = Folder;
    const std::optional<QVariant> info = dw::plist::readFile(path + QStringLiteral("/Info.plist"));
    if (!info || info->typeId() != QMetaType::QVariantMap)
        return nullptr;
    const QVariantMap map = info->toMap();
    if (map.value(QStringLiteral("CFBundleName")).toString().isEmpty())
        return nullptr;
    design->m_infoPlist = map;
    // A missing or unreadable thumbnail leaves the image data empty, and both preview images then
    // stay null.
    design->m_imageData = readFile(path + QStringLiteral("/thumbnail.jpg")).value_or(QByteArray());
    return design;
}

// Has no path, and body() never reads a file for this type, so its body stays null.
std::shared_ptr<QMDesignTemplate> QMDesignTemplate::remoteTemplateWithInfoPlist(const QVariantMap& infoPlist)
{
    std::shared_ptr<QMDesignTemplate> design(new QMDesignTemplate);
    design->m_type = Remote;
    design->m_infoPlist = infoPlist;
    return design;
}

QVariant QMDesignTemplate::info(const char* key) const
{
    // Without a plist every key gives an invalid QVariant: keywords() is empty, comment() is empty
    // and minimumQuillmartVersion() is 0.
    return m_infoPlist ? m_infoPlist->value(QString::fromLatin1(key)) : QVariant();
}

QString QMDesignTemplate::name() const
{
    if (m_infoPlist)
        return info("CFBundleName").toString();
    // For "/x/Shop.v2.html" this gives "Shop.v2", because completeBaseName drops only the last
    // suffix.
    return QFileInfo(m_path).completeBaseName();
}

QString QMDesignTemplate::identifier() const
{
    if (m_infoPlist)
        return info("CFBundleIdentifier").toString();
    // A single file "Shop.html" gets the identifier "custom.Shop.html"; the manager matches
    // templates by this string.
    return QStringLiteral("custom.") + QFileInfo(m_path).fileName();
}

QString QMDesignTemplate::versionString() const
{
    if (m_infoPlist)
        return info("CFBundleVersion").toString();
    return QStringLiteral("1.0");
}

float QMDesignTemplate::version() const
{
    // The manager compares these floats to choose between two templates with the same identifier;
    // a file without a plist reports 1.0.
    return dw::floatValue(versionString());
}

qint64 QMDesignTemplate::minimumQuillmartVersion() const
{
    const QVariant value = info("QMMinimumVersion");
    // A plist may hold the number as a string ("1200" gives 1200) or as a number; an absent key
    // converts to 0.
    if (value.typeId() == QMetaType::QString)
        return dw::integerValue(value.toString());
    return value.toLongLong();
}

bool QMDesignTemplate::autoIncludeImages() const
{
    // Single HTML files include images, but a folder whose plist lacks the key gets false from the
    // invalid QVariant.
    if (!m_infoPlist)
        return true;
    return info("QMAutoIncludeImages").toBool();
}

QStringList QMDesignTemplate::keywords() const
{
    return info("QMKeywords").toStringList();
}

QString QMDesignTemplate::comment() const
{
    return info("QMComment").toString();
}

QStringList QMDesignTemplate::remoteResources() const
{
    return info("QMRemoteResources").toStringList();
}

QString QMDesignTemplate::remoteDirectory() const
{
    const QString directory = info("QMRemoteDirectory").toString();
    // Only an absent key, which yields a null string, falls back to the template's name.
    return directory.isNull() ? name() : directory;
}

QVariant QMDesignTemplate::templateProperties() const
{
    return info("templateProperties");
}

QString QMDesignTemplate::body() const
{
    // A failed read leaves m_body null, so the next call tries the file again.
    if (!m_body.isNull() || m_type == Remote)
        return m_body;
    const QString file = m_type == SingleFile ? m_path : m_path + QStringLiteral("/body.html");
    if (const std::optional<QByteArray> bytes = readFile(file))
        m_body = QString::fromUtf8(*bytes);
    return m_body;
}

QImage QMDesignTemplate::staticPreview() const
{
    // If decoding fails the image stays null and is decoded again on the next call.
    if (m_staticPreview.isNull() && !m_imageData.isEmpty())
        m_staticPreview = QImage::fromData(m_imageData);
    return m_staticPreview;
}

QImage QMDesignTemplate::previewThumbnail() const
{
    if (m_previewThumbnail.isNull() && !m_imageData.isEmpty())
        m_previewThumbnail = QImage::fromData(m_imageData);
    return m_previewThumbnail;
}

QStringList QMDesignTemplate::layoutNames() const
{
    // Collects the layout names written after "QMLayoutEnabled_" and ending at a space, a "]" or
    // the end of the body, with underscores turned into spaces. For example,
    // "[[QMLayoutEnabled_Two_Columns]]" yields "Two Columns". Names appear once each, in order of
    // first appearance, and the list is cached even when empty.
    if (!m_layoutNames) {
        static const QString prefix = QStringLiteral("QMLayoutEnabled_");
        const QString text = body();
        QStringList names;
        qsizetype position = text.indexOf(prefix);
        while (position >= 0) {
            qsizetype end = position + prefix.size();
            while (end < text.size() && text.at(end) != u' ' && text.at(end) != u']')
                ++end;
            QString layout = text.mid(position + prefix.size(), end - position - prefix.size());
            layout.replace(u'_', u' ');
            if (!names.contains(layout))
                names << layout;
            // The search resumes at the end of the name, so a name is never scanned twice.
            position = text.indexOf(prefix, end);
        }
        m_layoutNames = names;
    }
    return *m_layoutNames;
}

QString QMDesignTemplate::bodyPreparedForEditingPreview() const
{
    // The cache test is emptiness, so a template with an empty body recomputes, cheaply, on each
    // call.
    if (!m_bodyPreparedForEditingPreview.isEmpty())
        return m_bodyPreparedForEditingPreview;
    const QString stored = body();
    if (stored.isEmpty())
        return m_bodyPreparedForEditingPreview;
    static const QString start = QStringLiteral("[[imageStartElement]]");
    static const QString end = QStringLiteral("[[imageEndElement]]");
    QString prepared = stored;
    // Positions come from the unchanged body, while each wrap makes the copy longer by 21 + 19 =
    // 40 characters, so the running shift maps a position into the copy.
    qsizetype shift = 0;
    qsizetype position = stored.indexOf(QStringLiteral("<img"));
    while (position >= 0) {
        const qsizetype close = stored.indexOf(u'>', position);
        // An "<img" without a closing ">" ends the scan and leaves the rest of the body as it is.
        if (close < 0)
            break;
        // The tag is wrapped with its ">", so the page still reads it as a whole picture tag.
        const QString tag = stored.mid(position, close + 1 - position);
        // Only picture tags holding a placeholder such as "[[...]]" are wrapped, and plain
        // pictures stay untouched.
        if (tag.contains(QStringLiteral("[[")) && tag.contains(QStringLiteral("]]"))) {
            prepared.replace(position + shift, tag.size(), start + tag + end);
            shift += start.size() + end.size();
        }
        position = stored.indexOf(QStringLiteral("<img"), close + 1);
    }
    m_bodyPreparedForEditingPreview = prepared;
    return m_bodyPreparedForEditingPreview;
}

void QMDesignTemplate::downloadPreviewThumbFromBaseURL(const QString& baseURL)
{
    QImage picture;
    const QString directory = remoteDirectory();
    // Only a plain folder name is joined to the server address, so the request cannot point
    // elsewhere on the server; otherwise no request is made.
    if (dw::paths::isSafeFileName(directory) && !directory.startsWith(u'.')) {
        dw::HttpRequest request;
        request.url = dw::stringByAppendingURLComponent(dw::stringByAppendingURLComponent(baseURL, directory),
                                                        QStringLiteral("thumbnail.jpg"));
        request.maximumBodyBytes = kMaximumThumbnailBytes;
        request.rateWindowSeconds = kThumbnailRateWindowSeconds;
        request.totalTimeoutSeconds = kThumbnailTotalTimeoutSeconds;
        request.remoteName = dw::localized("the design template server");
        const dw::HttpResponse response = dw::HttpClient().send(request);
        // A transport failure is logged here, while a reply with a status outside 200–299 is only
        // logged below as a failed thumbnail.
        if (!response.ok())
            QMLog("could not download the thumbnail of template %@: %@", name(), response.errorText);
        if (response.ok() && response.status >= 200 && response.status < 300)
            picture = QImage::fromData(response.body);
    }
    if (picture.isNull())
        QMLog("failed to download thumbnail for template %@", name());
    // Both images are replaced even when the picture is null, so a failed download clears any
    // earlier preview.
    m_staticPreview = picture;
    m_previewThumbnail = picture;
}

bool QMDesignTemplate::caseInsensitiveNameLessThan(const QMDesignTemplate& other) const
{
    return name().compare(other.name(), Qt::CaseInsensitive) < 0;
}

/*
 * Holds a video's media entries (a URL, a type and a format) and the videos themselves (a title, a
 * description, a thumbnail URL, a default media entry and a unique ID), and moves both through the
 * keyed archiver. Each class writes its fields under fixed keys and reads them back under the same
 * keys, so renaming a key orphans the values already archived. A video writes its default media as
 * a nested object, which the unarchiver can only rebuild once registerArchiveClass() has mapped
 * both class names to their decoders. Registration runs once per process however often it is
 * called.
 */
#include "model/QMYTVideo.h"

#include "model/QMArchiveValues_p.h"
#include "platform/core/MarkupEscapes.h"

#include "DWKit/NSString+DWExtensions.h"

#include "platform/archive/KeyedArchiver.h"
#include "platform/archive/KeyedUnarchiver.h"
#include "platform/core/DWFormat.h"

#include <mutex>

QMYTMedia::QMYTMedia(const QString& url, const QString& type, const QString& format)
    : m_url(url), m_type(type), m_format(format)
{}

std::shared_ptr<QMYTMedia> QMYTMedia::mediaWithUrl(const QString& url, const QString& type, const QString& format)
{
    // The factory hands out shared ownership, the form the archiver and the video's default media
    // slot hold entries in.
    return std::make_shared<QMYTMedia>(url, type, format);
}

QString QMYTMedia::description() const
{
    return dw::format(QStringLiteral("%@: %@, %@, %@"), QStringLiteral("QMYTMedia"), m_url, m_type, m_format);
}

QString QMYTMedia::htmlEmbedTag() const
{
    // Both texts are escaped as HTML attribute values, so a quote in a URL cannot end the
    // attribute early. The one escaped URL fills both the movie parameter and the embed source,
    // and the player box is always 425 by 350.
    const QString url = dw::escapedHTMLAttribute(m_url);
    const QString type = dw::escapedHTMLAttribute(m_type);
    return dw::format(
        QStringLiteral("<object width=\"425\" height=\"350\">\n<param name=\"movie\" value=\"%@\"></param>\n"
                       "<embed src=\"%@\" type=\"%@\" width=\"425\" height=\"350\">\n</embed></object>"),
        url, url, type);
}

// Each new video gets a fresh UUID; a decoded video has this one replaced by the ID it was
// archived with.
QMYTVideo::QMYTVideo() : m_uniqueID(dw::UUID()) {}

QString QMYTVideo::videoDescription() const
{
    // A video without default media shows "(null)" in that place rather than calling through an
    // empty pointer.
    return dw::format(QStringLiteral("%@: %@, %@, %@, (%@)"), QStringLiteral("QMYTVideo"), m_title, m_description,
                      m_thumbURL, m_defaultMedia ? m_defaultMedia->description() : QStringLiteral("(null)"));
}

void QMYTMedia::encodeWithCoder(dw::KeyedArchiver& coder) const
{
    // The keys written here are the keys decodeWithCoder() reads; the two must change together.
    coder.encodeObject(qm::archive::textValue(m_url), QStringLiteral("url"));
    coder.encodeObject(qm::archive::textValue(m_type), QStringLiteral("type"));
    coder.encodeObject(qm::archive::textValue(m_format), QStringLiteral("format"));
}

std::shared_ptr<QMYTMedia> QMYTMedia::decodeWithCoder(dw::KeyedUnarchiver& coder)
{
    const QString owner = QStringLiteral("QMYTMedia");
    // The decoded entry starts empty, and each field is set from its key; owner passes the class
    // name along with each key.
    auto media = std::make_shared<QMYTMedia>();
    media->m_url = qm::archive::decodeText(coder, QStringLiteral("url"), owner);
    media->m_type = qm::archive::decodeText(coder, QStringLiteral("type"), owner);
    media->m_format = qm::archive::decodeText(coder, QStringLiteral("format"), owner);
    return media;
}

void QMYTVideo::encodeWithCoder(dw::KeyedArchiver& coder) const
{
    coder.encodeObject(qm::archive::textValue(m_title), QStringLiteral("title"));
    coder.encodeObject(qm::archive::textValue(m_description), QStringLiteral("description"));
    coder.encodeObject(qm::archive::textValue(m_thumbURL), QStringLiteral("thumbURL"));
    // The default media is archived as an object of its own, not as text, so its decoding goes
    // through the class registered as "QMYTMedia".
    coder.encodeObject(m_defaultMedia, QStringLiteral("defaultMedia"));
    coder.encodeObject(qm::archive::textValue(m_uniqueID), QStringLiteral("uniqueID"));
}

std::shared_ptr<QMYTVideo> QMYTVideo::decodeWithCoder(dw::KeyedUnarchiver& coder)
{
    const QString owner = QStringLiteral("QMYTVideo");
    auto video = std::make_shared<QMYTVideo>();
    video->m_title = qm::archive::decodeText(coder, QStringLiteral("title"), owner);
    video->m_description = qm::archive::decodeText(coder, QStringLiteral("description"), owner);
    video->m_thumbURL = qm::archive::decodeText(coder, QStringLiteral("thumbURL"), owner);
    video->m_defaultMedia = qm::archive::decodeObject<QMYTMedia>(coder, QStringLiteral("defaultMedia"), owner);
    // Read last, this stored ID overwrites the UUID the constructor gave the new video, so the ID
    // survives a save and a reopen.
    video->m_uniqueID = qm::archive::decodeText(coder, QStringLiteral("uniqueID"), owner);
    return video;
}

void QMYTVideo::registerArchiveClass()
{
    // std::call_once makes a second call, from any thread, a no-op, so each class name is
    // registered only once.
    static std::once_flag once;
    std::call_once(once, [] {
        dw::KeyedUnarchiver::registerClass(
            QStringLiteral("QMYTVideo"),
            [](dw::KeyedUnarchiver& coder) -> dw::ArchivedObjectPtr { return decodeWithCoder(coder); });
        dw::KeyedUnarchiver::registerClass(
            QStringLiteral("QMYTMedia"),
            [](dw::KeyedUnarchiver& coder) -> dw::ArchivedObjectPtr { return QMYTMedia::decodeWithCoder(coder); });
    });
}

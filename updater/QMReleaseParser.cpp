/*
 * Walks the feed with a streaming XML reader, keeping a stack of open element names and the text
 * gathered since the last tag. Each release's fields are filled in as its child elements close.
 * Start tags enforce the depth and release-count bounds and append a new release. End tags pass
 * the gathered text to endElement, which writes it into the last release, and CDATA inside Changes
 * or UpdateConditions becomes the notes. Crossing a bound clears everything read so far and ends
 * the loop. Titles are generated once, after the walk.
 */
#include "updater/QMReleaseParser.h"

#include "platform/core/Localization.h"

#include <QStringList>
#include <QXmlStreamReader>

namespace {

QDateTime dateFromFeedText(const QString& text)
{
    const QString trimmed = text.trimmed();
    // Formats are tried in turn and the first valid one wins. The patterns below cover feed text
    // the built-in formats reject. Text matching none leaves the release's date invalid.
    for (const Qt::DateFormat format : {Qt::ISODate, Qt::RFC2822Date, Qt::TextDate}) {
        QDateTime date = QDateTime::fromString(trimmed, format);
        if (date.isValid())
            return date;
    }
    for (const QString& pattern : {QStringLiteral("yyyy-MM-dd HH:mm:ss"), QStringLiteral("yyyy-MM-dd"),
                                   QStringLiteral("MMMM d, yyyy"), QStringLiteral("d MMMM yyyy")}) {
        QDateTime date = QDateTime::fromString(trimmed, pattern);
        if (date.isValid())
            return date;
    }
    return {};
}

} // namespace

QMReleaseParser::QMReleaseParser(QByteArray releaseData) : m_releaseData(std::move(releaseData)) {}

void QMReleaseParser::parse()
{
    QXmlStreamReader reader(m_releaseData);
    QStringList open;
    const auto refuse = [&](const QString& reason) {
        m_error = reason;
        m_releases.clear();
        m_applicationName.clear();
    };
    // The loop also stops as soon as refuse() sets an error.
    while (!reader.atEnd() && m_error.isEmpty()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            const QStringView name = reader.name();
            // Clearing at every start tag means an element's text is only what follows its last
            // start or end tag. For <Version>1.2</Version>, the end tag sees exactly "1.2".
            m_currentCharacters.clear();
            // open holds the enclosing elements. With 64 already open, the 65th nested element is
            // refused.
            if (open.size() >= kMaximumDepth) {
                refuse(dw::localized("The feed nests deeper than %1 elements.").arg(kMaximumDepth));
                break;
            }
            if (name == u"Releases") {
                m_insideReleases = true;
            } else if (name == u"Release") {
                // The 1001st Release is refused, so at most 1000 releases are ever kept.
                if (m_releases.size() >= kMaximumReleases) {
                    refuse(dw::localized("The feed names more than %1 releases.").arg(kMaximumReleases));
                    break;
                }
                QMRelease release;
                release.applicationName = m_applicationName;
                m_releases.append(release);
                // A Release outside Releases is still appended but marked, so its children are
                // ignored. The flag describes only the last release opened.
                m_currentReleaseInside = m_insideReleases;
            }
            open.append(name.toString());
            break;
        }
        case QXmlStreamReader::EndElement:
            // The name is checked at its end tag, when its whole text is known; 257 characters or
            // more refuses the feed.
            if (reader.name() == u"AppName" && m_currentCharacters.size() > kMaximumApplicationNameLength) {
                refuse(dw::localized("The program’s name in the feed is longer than %1 characters.")
                           .arg(kMaximumApplicationNameLength));
                break;
            }
            // endElement must run before the text is cleared, because it reads
            // m_currentCharacters.
            endElement(reader.name());
            m_currentCharacters.clear();
            if (!open.isEmpty())
                open.removeLast();
            break;
        case QXmlStreamReader::Characters:
            // Only CDATA sets the notes, and each CDATA section replaces them, so with several
            // sections the last one wins. Plain text in Changes is ignored here.
            if (reader.isCDATA() && !open.isEmpty() && !m_releases.isEmpty() && m_currentReleaseInside) {
                if (open.last() == u"Changes")
                    m_releases.last().releaseNotes = reader.text().toUtf8();
                else if (open.last() == u"UpdateConditions")
                    m_releases.last().updateConditions = reader.text().toUtf8();
            }
            // CDATA text is also gathered, so endElement sees it too.
            m_currentCharacters += reader.text();
            break;
        default:
            break;
        }
    }
    // After a refusal the list is empty and no titles are made.
    for (QMRelease& release : m_releases)
        release.generateTitle();
}

void QMReleaseParser::endElement(QStringView name)
{
    if (name == u"Releases") {
        m_insideReleases = false;
        return;
    }
    if (name == u"AppName") {
        m_applicationName = m_currentCharacters;
        return;
    }
    // Release fields count only inside Releases and only for a release that was itself opened
    // there.
    if (!m_insideReleases || m_releases.isEmpty() || !m_currentReleaseInside)
        return;
    QMRelease& release = m_releases.last();
    const QString& text = m_currentCharacters;
    // Versions are kept untrimmed. DownloadLink, MinSystemVersion, SHA256 and Signature are
    // trimmed, and SHA256 is also lowercased. IsBeta and ShowOnWebsite are true only for exactly
    // "YES", so "yes" gives false.
    if (name == u"Version")
        release.versionString = text;
    else if (name == u"BundleVersion")
        release.bundleVersion = text;
    else if (name == u"Date")
        release.date = dateFromFeedText(text);
    else if (name == u"DownloadLink")
        release.fileURL = QUrl(text.trimmed());
    else if (name == u"IsBeta")
        release.isBeta = text == u"YES";
    else if (name == u"ShowOnWebsite")
        release.showOnWebsite = text == u"YES";
    else if (name == u"MinSystemVersion")
        release.minSystemVersion = text.trimmed();
    else if (name == u"SHA256")
        release.SHA256Sum = text.trimmed().toLower();
    else if (name == u"Signature")
        release.signature = text.trimmed();
}

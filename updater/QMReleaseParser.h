#pragma once
// Reads the update feed: a "Releases" list of "Release" elements.
//
// The reader loads no external entity and touches no network (an entity it cannot resolve is an
// error); damaged XML gives the releases read up to the damage. A feed from outside is bounded in
// what it makes of its bytes, not only in its bytes: one that names more releases than any feed
// has, nests deeper than any feed does or gives the program a name longer than any program's is
// refused whole (error() says why), so a few megabytes of repeated elements never become a list
// of millions of releases, each with a title of its own. Any thread; one parser per feed.
//
//     QMReleaseParser parser(feedBytes);
//     parser.parse();
//     const QList<QMRelease> releases = parser.parsedReleases();

#include "updater/QMRelease.h"

#include <QByteArray>
#include <QList>

class QMReleaseParser
{
public:
    explicit QMReleaseParser(QByteArray releaseData);

    // A feed names a few dozen releases in a few levels of elements.
    static constexpr qsizetype kMaximumReleases = 1000;
    static constexpr qsizetype kMaximumDepth = 64;
    static constexpr qsizetype kMaximumApplicationNameLength = 256;

    void parse();
    // Empty unless the feed was refused for a bound above; then no release is kept.
    const QString& error() const { return m_error; }
    QList<QMRelease> parsedReleases() const { return m_releases; }
    // The last release read; null when none.
    const QMRelease* lastRelease() const { return m_releases.isEmpty() ? nullptr : &m_releases.last(); }
    QString applicationName() const { return m_applicationName; }

private:
    void endElement(QStringView name);

    QByteArray m_releaseData;
    QString m_currentCharacters;
    QList<QMRelease> m_releases;
    QString m_applicationName;
    QString m_error;
    bool m_insideReleases = false;
    bool m_currentReleaseInside = false; // the last release opened inside "Releases"
};

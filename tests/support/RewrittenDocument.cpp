#include "tests/support/RewrittenDocument.h"
#include "tests/support/EventGuard.h"

#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

namespace dw::test {

namespace {

// Reads the keyed archive, puts "$null" first and every other object in the reverse order with
// each reference renumbered, and writes it back. An XML property list has no references of its own
// kind: there they are the {"CF$UID": n} dictionaries keyed archives use.
const char* const kRewriter = R"(
import plistlib, sys
path, form = sys.argv[1], sys.argv[2]
with open(path, 'rb') as f:
    archive = plistlib.load(f)
objects = archive['$objects']
order = [0] + list(range(len(objects) - 1, 0, -1))
moved = {old: new for new, old in enumerate(order)}
def renumbered(value):
    if isinstance(value, plistlib.UID):
        return {'CF$UID': moved[value.data]} if form == 'xml' else plistlib.UID(moved[value.data])
    if isinstance(value, dict):
        return {key: renumbered(element) for key, element in value.items()}
    if isinstance(value, list):
        return [renumbered(element) for element in value]
    return value
archive['$objects'] = [renumbered(objects[index]) for index in order]
archive['$top'] = renumbered(archive['$top'])
with open(path, 'wb') as f:
    plistlib.dump(archive, f, fmt=plistlib.FMT_XML if form == 'xml' else plistlib.FMT_BINARY, sort_keys=True)
)";

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

bool rewriteInOtherBytes(const QString& path, RewrittenAs format)
{
    const QByteArray before = bytesOf(path);
    QProcess python;
    python.start(QStringLiteral(DW_PYTHON),
                 {QStringLiteral("-c"), QString::fromUtf8(kRewriter), path,
                  format == RewrittenAs::Xml ? QStringLiteral("xml") : QStringLiteral("binary")});
    if (!python.waitForFinished(kEventGuardMilliseconds) || python.exitStatus() != QProcess::NormalExit ||
        python.exitCode() != 0) {
        ADD_FAILURE() << "the document was not rewritten: " << python.readAllStandardError().toStdString();
        return false;
    }
    const QByteArray after = bytesOf(path);
    if (after.isEmpty() || after == before) {
        ADD_FAILURE() << "the rewritten document has the bytes it had";
        return false;
    }
    return true;
}

} // namespace dw::test

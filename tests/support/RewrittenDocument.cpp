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

// Finds the listing's object, names a new unique ID in it, drops its identity and points its
// description's RTF at the RTF the older release's writer makes of the text.
const char* const kOlderReleaseSave = R"(
import plistlib, sys, uuid
path, text = sys.argv[1], sys.argv[2]
with open(path, 'rb') as f:
    archive = plistlib.load(f)
# References as a binary property list holds them, whichever form the file was in.
def binary(value):
    if isinstance(value, dict) and list(value) == ['CF$UID']:
        return plistlib.UID(value['CF$UID'])
    if isinstance(value, dict):
        return {key: binary(element) for key, element in value.items()}
    if isinstance(value, list):
        return [binary(element) for element in value]
    return value
archive = binary(archive)
objects = archive['$objects']
def uid(value):
    return value.data if isinstance(value, plistlib.UID) else None
def added(value):
    objects.append(value)
    return plistlib.UID(len(objects) - 1)
items = [o for o in objects if isinstance(o, dict) and uid(o.get('$class')) is not None
         and objects[uid(o['$class'])].get('$classname') == 'QMEbayItem']
if not items:
    sys.exit('no listing in the document')
escaped = text.replace('\\', '\\\\').replace('{', '\\{').replace('}', '\\}').replace('\n', '\\\n')
rtf = ('{\\rtf1\\ansi\\ansicpg1252\\cocoartf1038\\cocoasubrtf360\n'
       '{\\fonttbl\\f0\\fswiss\\fcharset0 Helvetica;}\n'
       '{\\colortbl;\\red255\\green255\\blue255;}\n'
       '\\pard\\tx560\\tx1120\\tx1680\\tx2240\\ql\\qnatural\\pardirnatural\n\n'
       '\\f0\\fs24 \\cf0 ' + escaped + '}').encode('latin-1')
for item in items:
    item.pop('listingIdentity', None)
    item['uniqueID'] = added(str(uuid.uuid4()).upper())
    old = objects[uid(item['itemDescriptionRTFData'])]
    item['itemDescriptionRTFData'] = added(rtf if isinstance(old, bytes) else dict(old, **{'NS.bytes': rtf}))
with open(path, 'wb') as f:
    plistlib.dump(archive, f, fmt=plistlib.FMT_BINARY)
)";

// Runs the script on the document; false, with a test failure, when it failed or left its bytes.
bool runOnDocument(const char* script, const QString& path, const QString& argument)
{
    QFile file(path);
    const QByteArray before = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    file.close();
    QProcess python;
    python.start(QStringLiteral(DW_PYTHON), {QStringLiteral("-c"), QString::fromUtf8(script), path, argument});
    if (!python.waitForFinished(kEventGuardMilliseconds) || python.exitStatus() != QProcess::NormalExit ||
        python.exitCode() != 0) {
        ADD_FAILURE() << "the document was not rewritten: " << python.readAllStandardError().toStdString();
        return false;
    }
    const QByteArray after = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    if (after.isEmpty() || after == before) {
        ADD_FAILURE() << "the rewritten document has the bytes it had";
        return false;
    }
    return true;
}

} // namespace

bool rewriteInOtherBytes(const QString& path, RewrittenAs format)
{
    return runOnDocument(kRewriter, path,
                         format == RewrittenAs::Xml ? QStringLiteral("xml") : QStringLiteral("binary"));
}

bool saveAsAnOlderRelease(const QString& path, const QString& description)
{
    return runOnDocument(kOlderReleaseSave, path, description);
}

} // namespace dw::test

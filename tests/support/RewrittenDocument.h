#pragma once
// A listing document written again, with the same archive in other bytes, by another program's
// property-list writer (Python's plistlib), as a seller's tool may rewrite it: as XML or binary,
// every dictionary's keys in the order of their names, and the archive's objects in the reverse
// order, each reference numbered again. What the archive holds stays exactly as it was.
//
//     ASSERT_TRUE(dw::test::rewriteInOtherBytes(path, dw::test::RewrittenAs::Xml));
//     ASSERT_TRUE(dw::test::saveAsAnOlderRelease(path, QStringLiteral("Solid brass.")));

#include <QString>

namespace dw::test {

enum class RewrittenAs { Xml, Binary };

// False, with a test failure naming why, when the file could not be rewritten, or its bytes came
// out the same.
[[nodiscard]] bool rewriteInOtherBytes(const QString& path, RewrittenAs format);

// The document as an older release saves the listing it read from it: with the unique ID that
// release gave it at its read (none of this release's identity), and the description, whose text
// is `description`, in the RTF that release's writer makes (another header, font and colour
// table). False, with a test failure, when the file could not be written so.
[[nodiscard]] bool saveAsAnOlderRelease(const QString& path, const QString& description);

} // namespace dw::test

#pragma once
// A listing document written again, with the same archive in other bytes, by another program's
// property-list writer (Python's plistlib), as a seller's tool may rewrite it: as XML or binary,
// every dictionary's keys in the order of their names, and the archive's objects in the reverse
// order, each reference numbered again. What the archive holds stays exactly as it was.
//
//     ASSERT_TRUE(dw::test::rewriteInOtherBytes(path, dw::test::RewrittenAs::Xml));

#include <QString>

namespace dw::test {

enum class RewrittenAs { Xml, Binary };

// False, with a test failure naming why, when the file could not be rewritten, or its bytes came
// out the same.
[[nodiscard]] bool rewriteInOtherBytes(const QString& path, RewrittenAs format);

} // namespace dw::test

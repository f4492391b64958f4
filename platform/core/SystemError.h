#pragma once
// The one place where a system call's failure (errno) becomes words for the seller. The causes a
// seller can act on are named plainly (a read-only file system, a full disk, a file system without
// locks, a permission the user lacks); any other is the system's own description. Any thread.
//
//     if (::open(path, O_WRONLY | O_CREAT, 0600) < 0)
//         *error = QStringLiteral("cannot write %1: %2").arg(name, dw::systemErrorText(errno));

#include <QString>

namespace dw {

QString systemErrorText(int error);

} // namespace dw

// What nearly every test source includes besides the libraries' common headers: the test framework
// and Qt's test helpers, compiled once for all test code (cmake/DWTargets.cmake). Not <QTest> itself:
// what it declares depends on the Qt modules that each test binary links (QT_GUI_LIB and its
// siblings), so a header that every test binary shares cannot hold it.
#pragma once

#include "Precompiled.h"

#include <gtest/gtest.h>

#if __has_include(<QSignalSpy>)
#include <QSignalSpy>
#include <QTemporaryDir>
#endif

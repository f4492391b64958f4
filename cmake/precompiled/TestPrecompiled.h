// What nearly every test source includes besides the libraries' common headers: the test framework
// and Qt's test helpers, compiled once per test target (cmake/DWTargets.cmake).
#pragma once

#include "Precompiled.h"

#include <gtest/gtest.h>

#if __has_include(<QTest>)
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#endif

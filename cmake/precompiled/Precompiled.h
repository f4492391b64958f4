// The library headers that most of our sources include, compiled once per target rather than once per
// source (cmake/DWTargets.cmake). Only headers from outside the project: a change of ours never
// rebuilds a precompiled header. Each group is taken only where the target's include path has it, so
// a target that does not link Qt Widgets compiles no widget header. A source must still include what
// it uses: scripts/tidy checks every source without these headers.
#pragma once

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#if __has_include(<QString>)
#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>
#endif

#if __has_include(<QImage>)
#include <QColor>
#include <QImage>
#include <QPainter>
#endif

#if __has_include(<QWidget>)
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>
#endif

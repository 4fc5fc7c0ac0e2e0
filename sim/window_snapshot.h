#pragma once

#include <QImage>
#include <QList>

class QWidget;

// One picture of several top-level windows as they stand on the screen, each
// under a plain title bar, so that it reads the same with or without a
// window manager.
QImage snapshotOfWindows(const QList<QWidget *> &windows);

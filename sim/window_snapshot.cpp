/*
 * Paints several widgets into one image. The canvas is sized to cover every window, a drawn title
 * bar above each and a margin; then each bar and the widget's own grab are painted at its screen
 * position.
 */
#include "sim/window_snapshot.h"

#include <QPainter>
#include <QWidget>

namespace {
constexpr int TitleBarHeight = 26;
constexpr int Margin = 16;
} // namespace

QImage snapshotOfWindows(const QList<QWidget *> &windows)
{
    QRect area;
    for (const QWidget *window : windows)
        area |= QRect(window->pos(), window->size()).adjusted(0, -TitleBarHeight, 0, 0);
    area.adjust(-Margin, -Margin, Margin, Margin);

    QImage image(area.size(), QImage::Format_RGB32);
    image.fill(QColor(0x5b, 0x6e, 0x7e));
    QPainter painter(&image);
    // Example: one 400x300 window at (100,200) gives an area at (84,158), 432x358 in size; the
    // translation puts (84,158) at pixel (0,0).
    painter.translate(-area.topLeft());
    for (QWidget *window : windows) {
        const QRect titleBar(window->pos() - QPoint(0, TitleBarHeight), QSize(window->width(), TitleBarHeight));
        painter.fillRect(titleBar, QColor(0x2d, 0x37, 0x40));
        painter.setPen(Qt::white);
        painter.drawText(titleBar.adjusted(10, 0, -10, 0), Qt::AlignVCenter | Qt::AlignLeft, window->windowTitle());
        painter.drawPixmap(window->pos(), window->grab());
    }
    return image;
}

// SPDX-License-Identifier: MIT
// Renders the application icon's SVG into the PNG sizes of the hicolor theme, at build time, so
// that the PNG icons always match the drawing.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTextStream>

int main(int argc, char *argv[])
{
    const QGuiApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 4) {
        QTextStream(stderr) << "usage: render-icon <icon.svg> <size> <icon.png>" << Qt::endl;
        return 2;
    }
    QSvgRenderer renderer(arguments.at(1));
    bool sizeIsNumber = false;
    const int size = arguments.at(2).toInt(&sizeIsNumber);
    if (!renderer.isValid() || !sizeIsNumber || size <= 0) {
        QTextStream(stderr) << "render-icon: cannot render " << arguments.at(1) << " at " << arguments.at(2)
                            << Qt::endl;
        return 1;
    }
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    renderer.render(&painter, QRectF(0, 0, size, size));
    painter.end();
    if (!image.save(arguments.at(3), "PNG")) {
        QTextStream(stderr) << "render-icon: cannot write " << arguments.at(3) << Qt::endl;
        return 1;
    }
    return 0;
}

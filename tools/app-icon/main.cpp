// Writes the program's icon as the hicolor theme expects it:
// kv4730-app-icon OUTDIR SIZE... makes OUTDIR/<SIZE>x<SIZE>/apps/kv4730-tool.png for each size;
// and as Windows wants it in the program's resources:
// kv4730-app-icon --ico FILE SIZE... makes one icon file with the picture at every size; and
// kv4730-app-icon --installer-picture FILE makes the picture of the installer's welcome and finish
// pages (164 x 314 pixels, 24-bit BMP, as NSIS's Modern UI takes it).

#include "ico_file.h"

#include "app/lamp_pictures.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QSaveFile>

#include <cstdio>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 2 && args.first() == QLatin1String("--installer-picture")) {
        // The sun over a sky that fades from noon blue to the white of the page beside it.
        QImage picture(164, 314, QImage::Format_RGB32);
        QPainter painter(&picture);
        QLinearGradient sky(0, 0, 0, picture.height());
        sky.setColorAt(0, QColor(0x2b, 0x6c, 0xb0));
        sky.setColorAt(1, Qt::white);
        painter.fillRect(picture.rect(), sky);
        const QImage sun = sunPicture(128);
        painter.drawImage((picture.width() - sun.width()) / 2, 40, sun);
        painter.end();
        if (!picture.save(args.at(1), "BMP")) {
            std::fprintf(stderr, "kv4730-app-icon: cannot write %s\n", qPrintable(args.at(1)));
            return 1;
        }
        return 0;
    }
    const bool ico = !args.isEmpty() && args.first() == QLatin1String("--ico");
    const QStringList rest = ico ? args.mid(1) : args;
    if (rest.size() < 2) {
        std::fputs("usage: kv4730-app-icon OUTDIR SIZE...\n"
                   "       kv4730-app-icon --ico FILE SIZE...\n"
                   "       kv4730-app-icon --installer-picture FILE\n", stderr);
        return 2;
    }
    QList<int> sizes;
    for (const QString &text : rest.mid(1)) {
        bool isNumber = false;
        const int size = text.toInt(&isNumber);
        // An icon file's entry is at most 256 pixels wide.
        if (!isNumber || size < 1 || size > (ico ? 256 : 1024)) {
            std::fprintf(stderr, "kv4730-app-icon: %s is not an icon size\n", qPrintable(text));
            return 2;
        }
        sizes += size;
    }
    if (ico) {
        QList<QImage> pictures;
        for (int size : sizes)
            pictures += sunPicture(size);
        const QByteArray bytes = icoFile(pictures);
        QSaveFile file(rest.first());
        if (bytes.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
            std::fprintf(stderr, "kv4730-app-icon: cannot write %s\n", qPrintable(rest.first()));
            return 1;
        }
        return 0;
    }
    const QDir out(rest.first());
    for (int size : sizes) {
        const QString dir = out.filePath(QStringLiteral("%1x%1/apps").arg(size));
        const QString file = dir + QStringLiteral("/kv4730-tool.png");
        if (!QDir().mkpath(dir) || !sunPicture(size).save(file, "PNG")) {
            std::fprintf(stderr, "kv4730-app-icon: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}

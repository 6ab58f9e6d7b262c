// Writes the program's icon as the hicolor theme expects it:
// kv4730-app-icon OUTDIR SIZE... makes OUTDIR/<SIZE>x<SIZE>/apps/kv4730-tool.png for each size;
// and as Windows wants it in the program's resources:
// kv4730-app-icon --ico FILE SIZE... makes one icon file with the picture at every size.

#include "ico_file.h"

#include "app/lamp_pictures.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QSaveFile>

#include <cstdio>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const bool ico = !args.isEmpty() && args.first() == QLatin1String("--ico");
    const QStringList rest = ico ? args.mid(1) : args;
    if (rest.size() < 2) {
        std::fputs("usage: kv4730-app-icon OUTDIR SIZE...\n"
                   "       kv4730-app-icon --ico FILE SIZE...\n", stderr);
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

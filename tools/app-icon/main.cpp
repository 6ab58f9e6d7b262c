// Writes the program's icon as the hicolor theme expects it:
// kv4730-app-icon OUTDIR SIZE... makes OUTDIR/<SIZE>x<SIZE>/apps/kv4730-tool.png for each size.

#include "app/lamp_pictures.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>

#include <cstdio>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 2) {
        std::fputs("usage: kv4730-app-icon OUTDIR SIZE...\n", stderr);
        return 2;
    }
    const QDir out(args.first());
    for (const QString &text : args.mid(1)) {
        bool isNumber = false;
        const int size = text.toInt(&isNumber);
        if (!isNumber || size < 1 || size > 1024) {
            std::fprintf(stderr, "kv4730-app-icon: %s is not an icon size\n", qPrintable(text));
            return 2;
        }
        const QString dir = out.filePath(QStringLiteral("%1x%1/apps").arg(size));
        const QString file = dir + QStringLiteral("/kv4730-tool.png");
        if (!QDir().mkpath(dir) || !sunPicture(size).save(file, "PNG")) {
            std::fprintf(stderr, "kv4730-app-icon: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}

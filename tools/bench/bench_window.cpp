#include "bench_window.h"

#include <QDir>
#include <QFile>

bool writeCommSet(const QString &dir, QString *error)
{
    QFile commSet(QDir(dir).filePath(QStringLiteral("comm.set")));
    if (commSet.open(QIODevice::WriteOnly) && commSet.write("4,9600\r\n") == 8 && commSet.flush())
        return true;
    *error = QStringLiteral("cannot write %1").arg(commSet.fileName());
    return false;
}

std::unique_ptr<BenchWindow> startBenchWindow(const QString &dir, QString *error)
{
    if (!writeCommSet(dir, error))
        return nullptr;
    auto bench = std::make_unique<BenchWindow>(dir);
    if (!bench->comm.PortOpen()) {
        *error = QStringLiteral("the program did not open COM4 at start-up (boxes: %1)").arg(bench->boxes.texts());
        return nullptr;
    }
    return bench;
}

/*
 * Runs the end-to-end suites in turn under one QApplication, handing each the same command line,
 * from which runSuite() decides whether the suite runs or counts as passed.
 */
#include "e2e_suites.h"

#include <QApplication>
#include <QMetaMethod>
#include <QTest>

int runSuite(QObject &suite, int argc, char **argv)
{
    bool namesFunctions = false;
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (argument.startsWith('-'))
            return QTest::qExec(&suite, argc, argv); // options: leave the reading to QTest
        namesFunctions = true;
        const qsizetype tag = argument.indexOf(':');
        const QByteArray function = tag < 0 ? argument : argument.left(tag);
        const QMetaObject *meta = suite.metaObject();
        // Starts at methodOffset(), so a name inherited from QObject, such as deleteLater, does
        // not count as the suite's own.
        for (int m = meta->methodOffset(); m < meta->methodCount(); ++m) {
            if (meta->method(m).name() == function)
                return QTest::qExec(&suite, argc, argv);
        }
    }
    return namesFunctions ? 0 : QTest::qExec(&suite, argc, argv);
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    int status = runSensorSessionTests(argc, argv);
    // Or-ing keeps an earlier failure nonzero while the later suites still run.
    status |= runLibmodbusServerTests(argc, argv);
    status |= runFaultyBusTests(argc, argv);
    status |= runBusPeersTests(argc, argv);
    return status;
}

// --log-frames on a real line: the window offscreen on a pseudo-terminal, the virtual sensor
// at the far end, the log read back while the program still runs.

#include "app/frame_log.h"
#include "serial_window.h"
#include "support/sensor_process.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

QStringList linesOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(file.readAll());
    if (!text.endsWith(u'\n'))
        return {QStringLiteral("(last line unfinished) ") + text};
    text.chop(1);
    return text.split(u'\n');
}

// The time, then what happened: "2026-12-31T09:30:18.123+08:00 TX 01 03 …".
const QRegularExpression kLine(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d (.*)$)"));

QString what(const QString &line)
{
    const QRegularExpressionMatch m = kLine.match(line);
    return m.hasMatch() ? m.captured(1) : QStringLiteral("(no time) ") + line;
}

} // namespace

class TestFrameLog : public QObject
{
    Q_OBJECT

private slots:
    void everyFrameAndEventLineByLine()
    {
        QTemporaryDir dir;
        SensorProcess sensor(dir.path(), 4);
        QVERIFY2(sensor.start({QStringLiteral("--lux"), QStringLiteral("500")}), sensor.log().constData());
        SerialWindow window(dir.path());
        QVERIFY(window.writeCommSet("4,9600\r\n"));

        const QString path = dir.filePath(QStringLiteral("frames.log"));
        {
            QFile earlier(path);
            QVERIFY(earlier.open(QIODevice::WriteOnly));
            earlier.write("an earlier run\n");
        }
        FrameLog log;
        QString error;
        QVERIFY2(log.open(path, &error), qPrintable(error));
        window.load();
        log.attach(*window.comm);
        Ui::frmMain &ui = window.ui();

        ui.comDoOnce->click();
        QTRY_COMPARE(window.receiveEvents(), 1);
        // In the file while the program runs: each line is written as it happens.
        QStringList lines = linesOf(path);
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[0], QStringLiteral("an earlier run"));
        QCOMPARE(what(lines[1]), QStringLiteral("TX 01 03 00 00 00 01 84 0A "));
        QCOMPARE(what(lines[2]), QStringLiteral("RX 01 03 02 01 F4 B8 53"));

        // An interval of 0 is refused with a 5-byte exception, shorter than the 6 bytes armed:
        // it waits unread until the next request's flush drops it.
        ui.txtsetValue_2->setText(QStringLiteral("0"));
        ui.cmdSet_2->click();
        QTRY_COMPARE(window.comm->InBufferCount(), 5);
        ui.comDoOnce->click();
        QTRY_COMPARE(window.receiveEvents(), 2);

        QVERIFY(sensor.stop());
        QTRY_COMPARE(window.otherEvents(), 1);

        lines = linesOf(path);
        QStringList events;
        for (qsizetype i = 1; i < lines.size(); ++i)
            events << what(lines[i]).section(u' ', 0, 0);
        QCOMPARE(events, (QStringList{"TX", "RX", "TX", "DROP", "TX", "RX", "EVENT"}));
        QVERIFY2(what(lines[3]).startsWith(QStringLiteral("TX 01 06 0A 06 00 00 ")), qPrintable(lines[3]));
        QVERIFY2(what(lines[4]).startsWith(QStringLiteral("DROP 01 86 ")), qPrintable(lines[4]));
        QCOMPARE(what(lines[4]).size(), qsizetype(4 + 5 * 3));
        QCOMPARE(what(lines[7]), QStringLiteral("EVENT 5 line lost"));
        // The lines are in the order of their times.
        for (qsizetype i = 2; i < lines.size(); ++i)
            QVERIFY(lines[i].left(23) >= lines[i - 1].left(23));
    }

    void aFileThatCannotBeOpened()
    {
        QTemporaryDir dir;
        FrameLog log;
        QString error;
        // A folder is no file to append to.
        QVERIFY(!log.open(dir.path(), &error));
        QVERIFY(!error.isEmpty());
    }
};

QTEST_MAIN(TestFrameLog)
#include "tst_frame_log.moc"

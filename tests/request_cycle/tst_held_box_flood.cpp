// The real window on the real serial control, a pseudo-terminal playing the line: a message
// box held open while the line streams megabytes costs the window one bounded read.

#include "app/main_window.h"
#include "serial/qt_comm_control.h"
#include "support/byte_values.h"
#include "support/pty_pair.h"
#include "support/recording_prompter.h"
#include "ui_mainwindow.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

class TestHeldBoxFlood : public QObject
{
    Q_OBJECT

private slots:
    void streamDuringABoxIsCappedAndReplayedOnce()
    {
        QTemporaryDir dir;
        PtyPair line;
        QVERIFY(dir.isValid() && line.isOpen());
        QVERIFY(QFile::link(line.slavePath(), dir.filePath(QStringLiteral("COM4"))));
        QFile commSet(dir.filePath(QStringLiteral("comm.set")));
        QVERIFY(commSet.open(QIODevice::WriteOnly) && commSet.write("4,9600\r\n") == 8);
        commSet.close();

        QtCommControl comm(dir.path());
        RecordingPrompter prompter;
        MainWindow window(comm, prompter, dir.path());
        Ui::frmMain &ui = window.ui();
        QVERIFY(comm.PortOpen());
        QCOMPARE(comm.RThreshold(), 11);

        QList<int> raised;
        int largest = 0;
        connect(&comm, &CommControl::OnComm, this, [&] {
            raised.append(comm.CommEvent());
            largest = std::max(largest, comm.InBufferCount());
        });

        constexpr qint64 kStream = 4 * 1024 * 1024;
        const QByteArray pattern = allByteValues();
        qint64 streamed = 0;
        int bufferedAtClose = 0;
        prompter.onShow = [&] {
            streamed = line.stream(kStream, pattern);
            bufferedAtClose = comm.InBufferCount();
        };
        ui.txtStationID->setText(QStringLiteral("abc"));
        ui.txtState->setPlainText(QStringLiteral(" 01"));
        ui.comDoOnce->click();

        QCOMPARE(prompter.boxes.size(), 1);
        QCOMPARE(streamed, kStream);
        QCOMPARE(bufferedAtClose, CommControl::kInBufferSize);
        QVERIFY(largest <= CommControl::kInBufferSize);
        // The first bytes were kept; the rest of the run of dropped bytes raised one event.
        QCOMPARE(raised.first(), int(CommControl::comEvReceive));
        QCOMPARE(raised.count(CommControl::comEventRxOver), 1);
        // The replay read what the buffer held, and counted both events.
        const QByteArray kept = pattern.repeated(CommControl::kInBufferSize / pattern.size());
        QCOMPARE(ui.txtState->toPlainText(), QString::fromLatin1(" " + kept.toHex(' ').toUpper()));
        QCOMPARE(ui.txtState->toPlainText().size(), 3 * CommControl::kInBufferSize);
        QCOMPARE(window.state().EventCount, 2);
        QCOMPARE(ui.lblErrCounter->text(), QStringLiteral("2"));
        QCOMPARE(comm.InBufferCount(), 0);

        // The port reads on: a reply that comes now is shown as it is.
        QVERIFY(line.write(QByteArray::fromHex("0103020064B9AF0102030405")));
        QTRY_VERIFY(ui.txtState->toPlainText().endsWith(QStringLiteral(" 01 02 03 04 05")));
    }
};

QTEST_MAIN(TestHeldBoxFlood)
#include "tst_held_box_flood.moc"

// What a line at a distance is made of, byte for byte: the --port URLs and COMn files, RFC 2217's
// telnet data and its rate answer, and Modbus TCP's MBAP framing.

#include "modbus/mbap_frame.h"
#include "modbus/request_frame.h"
#include "serial/line_url.h"
#include "serial/telnet_com_port.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Feeds fixed texts and bytes to the parsers and framers and compares the results exactly, with no
// socket or port opened. The _data slots fill tables whose rows Qt Test hands one at a time to the
// slot of the same name, so a new case there is a new row. The file cases use a temporary
// directory in place of the program's own. Outgoing frames and incoming bytes are checked apart,
// with expected bytes written out rather than computed.
class TestLineFraming : public QObject
{
    Q_OBJECT

private slots:
    void urls_data()
    {
        QTest::addColumn<QString>("text");
        // One column serves both outcomes: an accepted URL must equal it, and a refused one must
        // give a message starting with it, so a wrong outcome fails either way.
        QTest::addColumn<QString>("parsed"); // kind host port, or the start of the message
        QTest::newRow("tcp://ds1:4001") << "tcp://ds1:4001" << "tcp ds1 4001";
        QTest::newRow("rfc2217://[::1]:4002") << "rfc2217://[::1]:4002" << "rfc2217 ::1 4002";
        // Only this scheme is shown with a default port; the next row refuses tcp without one.
        QTest::newRow("modbus-tcp://gw: port 502") << "modbus-tcp://gw" << "modbus-tcp gw 502";
        QTest::newRow("tcp://ds1: no port") << "tcp://ds1" << "tcp://ds1: the port is missing";
        QTest::newRow("tcp://ds1:0") << "tcp://ds1:0" << "tcp://ds1:0: the port is none";
        QTest::newRow("tcp://ds1:4001/x: a path") << "tcp://ds1:4001/x" << "tcp://ds1:4001/x: give it as tcp://HOST:PORT";
        QTest::newRow("tcp://u@ds1:4001: a login") << "tcp://u@ds1:4001" << "tcp://u@ds1:4001: give it as";
        QTest::newRow("http://ds1: no line") << "http://ds1" << "http://ds1: not a line";
    }

    void urls()
    {
        QFETCH(QString, text);
        QFETCH(QString, parsed);
        QString error;
        const std::optional<LineUrl> url = parseLineUrl(text, &error);
        if (!url) {
            QVERIFY2(error.startsWith(parsed), qPrintable(error));
            return;
        }
        // Indexed by the numeric value of the kind, so the order here must follow the enumerators;
        // reordering them breaks the test.
        const char *kinds[] = {"tcp", "rfc2217", "modbus-tcp"};
        QCOMPARE(QStringLiteral("%1 %2 %3").arg(kinds[int(url->kind)], url->host).arg(url->port), parsed);
    }

    // Only a plain file of one URL line makes a port a network line; a device link stays one.
    void comFiles()
    {
        QTemporaryDir dir;
        // QVERIFY in a lambda returns from the lambda alone, so a failed open is recorded but
        // comFiles goes on. The QFile closes as it leaves, which flushes the bytes before
        // networkPort reads them.
        const auto write = [&](const char *name, const QByteArray &bytes) {
            QFile f(dir.filePath(QString::fromLatin1(name)));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        };
        write("COM5", "tcp://ds1:4001\n");
        write("COM6", "tcp://ds1:4001\ntcp://ds2:4001\n");
        write("COM7", "tcp://ds1\n");
        QVERIFY(QFile::link(QStringLiteral("/dev/null"), dir.filePath(QStringLiteral("COM8"))));
        QString error;
        QCOMPARE(networkPort(5, dir.path(), &error)->text, QStringLiteral("tcp://ds1:4001"));
        QVERIFY(!networkPort(6, dir.path(), &error) && error.isEmpty());
        // A single-line file with a bad URL is reported, while the two-line COM6 is passed over
        // silently.
        QVERIFY(!networkPort(7, dir.path(), &error) && error.contains("the port is missing"));
        // The message from COM7 would otherwise still be here and fail the next two emptiness
        // checks.
        error.clear();
        QVERIFY(!networkPort(8, dir.path(), &error) && error.isEmpty());
        QVERIFY(!networkPort(9, dir.path(), &error) && error.isEmpty());
    }

    void telnet_data()
    {
        QTest::addColumn<QByteArrayList>("pieces"); // as the connection hands them over
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("answered");
        QTest::addColumn<int>("confirmedBaud"); // 0: none
        QTest::newRow("01 03 02 FF FF: 0xFF doubled")
            << QByteArrayList{QByteArray::fromHex("010302FFFFFFFF")} << QByteArray::fromHex("010302FFFF") << QByteArray() << 0;
        // The first piece ends on a lone FF, which could begin a command or a doubled byte, so the
        // decoder has to carry that state into the next call.
        QTest::newRow("FF | FF: a doubled 0xFF cut between reads")
            << QByteArrayList{QByteArray::fromHex("01FF"), QByteArray::fromHex("FF02")} << QByteArray::fromHex("01FF02") << QByteArray()
            << 0;
        // The 01 after FF FB is the option number, not data; the answer FF FE 01 is DONT ECHO.
        QTest::newRow("FF FB 01: WILL ECHO refused, data around it")
            << QByteArrayList{QByteArray::fromHex("01FFFB0102")} << QByteArray::fromHex("0102") << QByteArray::fromHex("FFFE01") << 0;
        QTest::newRow("FF FD 18: DO TERMINAL-TYPE refused")
            << QByteArrayList{QByteArray::fromHex("FFFD18")} << QByteArray() << QByteArray::fromHex("FFFC18") << 0;
        // 2C is the COM port option and 65 is 101, the server's answer to SET-BAUDRATE (1 plus
        // 100). The value is four bytes, high byte first: 0x2580 is 9600. The cut falls between
        // command and value.
        QTest::newRow("FF FA 2C 65 00 00 25 80 FF F0: the rate 9600 taken")
            << QByteArrayList{QByteArray::fromHex("FFFA2C65"), QByteArray::fromHex("00002580FFF0")} << QByteArray() << QByteArray()
            << 9600;
        QTest::newRow("FF FA 2C 6B 30 FF F0 01: a modem-state notice, then data")
            << QByteArrayList{QByteArray::fromHex("FFFA2C6B30FFF001")} << QByteArray::fromHex("01") << QByteArray() << 0;
    }

    void telnet()
    {
        QFETCH(QByteArrayList, pieces);
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, answered);
        QFETCH(int, confirmedBaud);
        // One decoder takes all pieces of a row; a fresh one per piece would lose a sequence cut
        // between reads.
        TelnetComPort telnet;
        QByteArray got, reply;
        for (const QByteArray &piece : pieces)
            got += telnet.take(piece, &reply);
        QCOMPARE(got.toHex(' '), data.toHex(' '));
        QCOMPARE(reply.toHex(' '), answered.toHex(' '));
        QCOMPARE(telnet.confirmedBaudRate().value_or(0), confirmedBaud);
    }

    void telnetOut()
    {
        QCOMPARE(TelnetComPort::escape(QByteArray::fromHex("01FF02")).toHex(' '), QByteArray("01 ff ff 02"));
        // SET-BAUDRATE 9600, SET-DATASIZE 8, SET-PARITY NONE, SET-STOPSIZE 1.
        QCOMPARE(TelnetComPort::lineSettings(9600).toHex(' '),
                 QByteArray("ff fa 2c 01 00 00 25 80 ff f0 ff fa 2c 02 08 ff f0 ff fa 2c 03 01 ff f0 ff fa 2c 04 01 ff f0"));
    }

    void mbap()
    {
        const RequestFrame request = MeasurementRequest(5, 3, 0, 1);
        // The length field 00 06 counts the unit byte and the five after it, and no CRC follows.
        const std::vector<std::uint8_t> frame = mbapFrame(requestUnit(request), 0x1234);
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(frame.data()), qsizetype(frame.size())).toHex(' '),
                 QByteArray("12 34 00 00 00 06 05 03 00 00 00 01"));
        // The reply 12 34 00 00 00 05 05 03 02 01 F4 in RTU framing: its CRC added.
        const QByteArray reply = QByteArray::fromHex("123400000005050302 01F4");
        // A view into reply, not a copy, so reply must stay alive and unchanged while bytes is
        // used.
        const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t *>(reply.constData()), std::size_t(reply.size()));
        const std::optional<MbapHead> head = mbapHead(bytes);
        QVERIFY(head && mbapLengthPossible(*head));
        QCOMPARE(head->transaction, 0x1234);
        QCOMPARE(head->unit, 5);
        // The whole frame, not the field's value: 6 bytes up to the end of the length field plus
        // the 5 it announces.
        QCOMPARE(head->length, std::size_t(11));
        // The first six bytes go, unit to data stay, and the CRC is appended low byte first, as
        // RTU sends it.
        const std::vector<std::uint8_t> rtu = rtuFromMbap(bytes);
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(rtu.data()), qsizetype(rtu.size())).toHex(' '), QByteArray("05 03 02 01 f4 49 93"));
        // Six bytes end just before the unit, so there is no head yet.
        QVERIFY(!mbapHead(bytes.first(6)));
        // Bytes three and four are 00 01 where Modbus TCP has 00 00. A head is still returned; it
        // is mbapLengthPossible that turns it down.
        const QByteArray outOfStep = QByteArray::fromHex("00010001000605030000");
        QVERIFY(!mbapLengthPossible(*mbapHead({reinterpret_cast<const std::uint8_t *>(outOfStep.constData()), 10})));
    }
};

QTEST_APPLESS_MAIN(TestLineFraming)
#include "tst_line_framing.moc"

// Our CRC-16 against an independent implementation: libmodbus closes every RTU frame it sends
// with its own CRC, so the bytes it puts on a pseudo-terminal carry the CRC our Crc16 must give.

#include "modbus/crc16.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QTest>

#include <modbus.h>

#include <array>
#include <cstdint>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <random>
#include <termios.h>
#include <unistd.h>

namespace {

using Prefix = std::array<std::uint8_t, 6>;

QByteArray hexOf(const std::uint8_t *bytes, int count)
{
    return QByteArray(reinterpret_cast<const char *>(bytes), count).toHex(' ').toUpper();
}

} // namespace

class TestLibmodbusCrc : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void knownFramesMatchLibmodbus_data();
    void knownFramesMatchLibmodbus();
    void randomPrefixesMatchLibmodbus();

private:
    // Has libmodbus send the six bytes and returns the eight that came out on the far side.
    QByteArray sentByLibmodbus(const Prefix &prefix);

    int m_master = -1;
    modbus_t *m_context = nullptr;
};

void TestLibmodbusCrc::init()
{
    int slave = -1;
    char name[256] = {};
    QCOMPARE(openpty(&m_master, &slave, name, nullptr, nullptr), 0);
    m_context = modbus_new_rtu(name, 9600, 'N', 8, 1);
    QVERIFY(m_context);
    QCOMPARE(modbus_connect(m_context), 0);
    // libmodbus holds the terminal open from here; the test reads only the master side.
    close(slave);
}

void TestLibmodbusCrc::cleanup()
{
    if (m_context) {
        modbus_close(m_context);
        modbus_free(m_context);
        m_context = nullptr;
    }
    if (m_master >= 0)
        close(m_master);
    m_master = -1;
}

QByteArray TestLibmodbusCrc::sentByLibmodbus(const Prefix &prefix)
{
    // libmodbus takes station and function, then the data bytes: here the four that follow.
    if (modbus_send_raw_request(m_context, prefix.data(), int(prefix.size())) != 8)
        return {};
    QByteArray received;
    const QDeadlineTimer deadline(2000);
    while (received.size() < 8 && !deadline.hasExpired()) {
        pollfd p{m_master, POLLIN, 0};
        if (poll(&p, 1, int(deadline.remainingTime())) <= 0)
            break;
        char buffer[16];
        const ssize_t n = read(m_master, buffer, size_t(8 - received.size()));
        if (n <= 0)
            break;
        received.append(buffer, n);
    }
    return received;
}

void TestLibmodbusCrc::knownFramesMatchLibmodbus_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::newRow("010300000001840A") << QByteArray::fromHex("010300000001840A");
    QTest::newRow("FA250200000199FE") << QByteArray::fromHex("FA250200000199FE");
    QTest::newRow("01060B0000020A2F") << QByteArray::fromHex("01060B0000020A2F");
    QTest::newRow("02060A042710D1DC") << QByteArray::fromHex("02060A042710D1DC");
}

void TestLibmodbusCrc::knownFramesMatchLibmodbus()
{
    QFETCH(QByteArray, frame);
    Prefix prefix{};
    std::copy_n(reinterpret_cast<const std::uint8_t *>(frame.constData()), 6, prefix.begin());
    QCOMPARE(sentByLibmodbus(prefix).toHex(' '), frame.toHex(' '));
}

void TestLibmodbusCrc::randomPrefixesMatchLibmodbus()
{
    std::mt19937 random(4730);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int i = 0; i < 300; ++i) {
        Prefix prefix{};
        for (auto &b : prefix)
            b = static_cast<std::uint8_t>(byte(random));
        const QByteArray sent = sentByLibmodbus(prefix);
        QVERIFY2(sent.size() == 8, qPrintable("libmodbus sent " + sent.toHex(' ')));

        CrcBytes crc;
        Crc16(prefix, 5, crc);
        QVERIFY(crc.HiByte.has_value());
        const std::uint8_t ours[2] = {static_cast<std::uint8_t>(*crc.HiByte), crc.LoByte};
        QVERIFY2(sent.mid(6) == QByteArray(reinterpret_cast<const char *>(ours), 2),
                 qPrintable(QStringLiteral("%1: libmodbus %2, Crc16 %3")
                                .arg(hexOf(prefix.data(), 6), sent.mid(6).toHex(' ').toUpper(),
                                     hexOf(ours, 2))));
        QCOMPARE(sent.left(6), QByteArray(reinterpret_cast<const char *>(prefix.data()), 6));
    }
}

QTEST_GUILESS_MAIN(TestLibmodbusCrc)
#include "tst_libmodbus_crc.moc"

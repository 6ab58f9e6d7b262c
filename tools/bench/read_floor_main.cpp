// kv4730-read-floor DEVICE: the least this toolkit needs for a one-shot read, the reference of
// kv4730-cli read's CPU: Qt Core and Qt Serial Port, the port opened at 9600 baud, one request
// (station 1, register 0), one reply of 7 bytes, its register printed. No checks.

#include <QCoreApplication>
#include <QSerialPort>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    QSerialPort port(QString::fromLocal8Bit(argv[1]));
    port.setBaudRate(9600);
    if (!port.open(QIODevice::ReadWrite))
        return 1;
    port.write(QByteArray::fromHex("010300000001840A"));
    port.waitForBytesWritten(1000);
    QByteArray reply;
    while (reply.size() < 7 && port.waitForReadyRead(1000))
        reply += port.readAll();
    if (reply.size() < 7)
        return 1;
    std::printf("%d\n", (quint8(reply[3]) << 8) | quint8(reply[4]));
    return 0;
}

#include "serial/qt_comm_control.h"

#include "serial/line_settings.h"
#include "serial/line_url.h"
#include "serial/port_naming.h"
#ifdef KV4730_NETWORK_LINES
#include "serial/modbus_tcp_link.h"
#include "serial/network_link.h"
#else
// A build without Qt Network has no network lines: the control never makes one.
class NetworkLink
{
};
class ModbusTcpFraming
{
};
#endif

#include <QMetaObject>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace {

// Counts one of our own calls into the port for as long as it runs.
class CallScope
{
public:
    explicit CallScope(int &depth)
        : m_depth(depth)
    {
        ++m_depth;
    }
    ~CallScope() { --m_depth; }
    CallScope(const CallScope &) = delete;
    CallScope &operator=(const CallScope &) = delete;

private:
    int &m_depth;
};

} // namespace

QtCommControl::QtCommControl(const QString &programDir, QObject *parent)
    : CommControl(parent)
    , m_programDir(programDir)
{
    connect(&m_port, &QSerialPort::readyRead, this, &QtCommControl::readArrived);
    connect(&m_port, &QSerialPort::errorOccurred, this, &QtCommControl::errorReported);
}

QtCommControl::~QtCommControl()
{
    // Closing here, while this object is still whole, keeps the port's last signals away
    // from a half-destroyed control.
    m_port.disconnect(this);
    m_port.close();
    m_network.reset();
}

bool QtCommControl::openNetwork(std::int16_t port, qint32 baudRate)
{
    m_network.reset();
    m_gateway.reset();
    const std::optional<LineUrl> url = networkPort(port, m_programDir);
    if (!url)
        return false;
#ifdef KV4730_NETWORK_LINES
    // The window speaks RTU frames; to a gateway they go in Modbus TCP framing.
    if (url->kind == LineUrl::Kind::ModbusTcp)
        m_gateway = std::make_unique<ModbusTcpFraming>();
    // An open runs on the window's thread: a device server that is not there costs 3 s.
    constexpr int ConnectMs = 3000;
    auto network = std::make_unique<NetworkLink>(*url, baudRate, ConnectMs);
    QString detail;
    if (network->open(&detail) != NetworkLink::OpenFailure::None)
        return true;
    connect(&network->socket(), &QTcpSocket::readyRead, this, &QtCommControl::networkArrived);
    connect(&network->socket(), &QTcpSocket::disconnected, this, [this, open = m_openCount] {
        if (open == m_openCount && !m_lineLost) {
            m_lineLost = true;
            lineLost();
        }
    });
    m_network = std::move(network);
    // What came with the connection is the line's.
    QMetaObject::invokeMethod(this, &QtCommControl::networkArrived, Qt::QueuedConnection);
#else
    Q_UNUSED(baudRate)
#endif
    return true;
}

void QtCommControl::networkArrived()
{
#ifdef KV4730_NETWORK_LINES
    if (!m_network)
        return;
    QByteArray bytes = m_network->takeArrived();
    if (m_gateway)
        bytes = m_gateway->take(bytes).replies;
    if (!bytes.isEmpty())
        bytesArrived(bytes);
#endif
}

bool QtCommControl::openDevice(std::int16_t port, qint32 baudRate)
{
    // A COMn file that holds a URL makes the port that network line; it is open when the
    // connection is made.
    ++m_openCount;
    m_lineLost = false;
    if (openNetwork(port, baudRate))
        return m_network != nullptr;
    const QString device = portDeviceName(port, m_programDir);
    if (device.isEmpty())
        return false;

    CallScope scope(m_callDepth);
    m_wakeCount = 0;
    m_port.clearError();
    setUpSensorLine(m_port, device, baudRate);
    // QSerialPort locks the port (a lock file and TIOCEXCL), so a port in use fails here; the
    // flock refuses it to root as well.
    if (!m_port.open(QIODevice::ReadWrite))
        return false;
    if (!lockOpenLine(m_port)) {
        m_port.close();
        return false;
    }
    return true;
}

void QtCommControl::closeDevice()
{
    CallScope scope(m_callDepth);
    m_port.close();
    m_network.reset();
    m_gateway.reset();
}

bool QtCommControl::isDeviceOpen() const
{
#ifdef KV4730_NETWORK_LINES
    if (m_network)
        return m_network->socket().state() == QAbstractSocket::ConnectedState;
#endif
    return m_port.isOpen();
}

bool QtCommControl::applyBaudRate(qint32 baudRate)
{
#ifdef KV4730_NETWORK_LINES
    // RFC 2217 sets the rate on the device server; a raw one keeps the rate it was given.
    if (m_network)
        return !m_network->url().setsRate() || m_network->setBaudRate(baudRate);
#endif
    CallScope scope(m_callDepth);
    return m_port.setBaudRate(baudRate);
}

void QtCommControl::writeDevice(const QByteArray &bytes)
{
#ifdef KV4730_NETWORK_LINES
    if (m_network)
        return m_network->send(m_gateway ? m_gateway->request(bytes) : bytes);
#endif
    CallScope scope(m_callDepth);
    m_port.write(bytes);
    // QSerialPort would otherwise hold the bytes until the event loop next runs; a request
    // belongs on the line when Output returns, even if the port is closed right after.
    m_port.flush();
}

void QtCommControl::discardDeviceOutput()
{
    if (m_network)
        return; // what was handed to the connection is on its way
    // Start-up empties the buffers before any port is open: nothing to clear then.
    if (!m_port.isOpen())
        return;
    CallScope scope(m_callDepth);
    m_port.clear(QSerialPort::Output);
}

void QtCommControl::discardDeviceInput()
{
#ifdef KV4730_NETWORK_LINES
    if (m_network) {
        const QByteArray dropped = m_network->takeArrived();
        if (m_gateway)
            m_gateway->take(dropped);
        return;
    }
#endif
    // Start-up empties the buffers before any port is open: nothing to clear then.
    if (!m_port.isOpen())
        return;
    CallScope scope(m_callDepth);
    m_port.clear(QSerialPort::Input);
}

void QtCommControl::setDeviceWakeCount(int bytes)
{
    if (m_network)
        return; // a connection hands over what came; there is no tty to hold it
#ifdef Q_OS_UNIX
    // VMIN: the tty reports itself readable once this many bytes wait. VTIME stays 0 and the
    // descriptor non-blocking, so a read never waits for them. A cc_t holds at most 255.
    const int count = std::clamp(bytes, 1, 255);
    termios settings{};
    if (count == m_wakeCount || ::tcgetattr(m_port.handle(), &settings) != 0)
        return;
    settings.c_cc[VMIN] = cc_t(count);
    if (::tcsetattr(m_port.handle(), TCSANOW, &settings) == 0)
        m_wakeCount = count;
#else
    Q_UNUSED(bytes)
#endif
}

qsizetype QtCommControl::deviceHeldCount() const
{
    if (m_network)
        return 0;
    int unread = 0;
#ifdef Q_OS_UNIX
    if (::ioctl(m_port.handle(), FIONREAD, &unread) != 0)
        unread = 0;
#endif
    return m_port.bytesAvailable() + unread;
}

QByteArray QtCommControl::takeDeviceHeld(qsizetype most)
{
    if (m_network)
        return {};
    QByteArray held = m_port.read(most);
#ifdef Q_OS_UNIX
    // QSerialPort reads only when the tty reports itself readable: what it holds below VMIN is
    // read here.
    int unread = 0;
    if (held.size() < most && ::ioctl(m_port.handle(), FIONREAD, &unread) == 0 && unread > 0) {
        const qsizetype at = held.size();
        held.resize(at + std::min<qsizetype>(unread, most - at));
        const ssize_t n = ::read(m_port.handle(), held.data() + at, size_t(held.size() - at));
        held.resize(at + std::max<qsizetype>(n, 0));
    }
#endif
    return held;
}

void QtCommControl::readArrived()
{
    bytesArrived(m_port.readAll());
    // A handler of those bytes that ran an event loop of its own let QSerialPort read on
    // without a readyRead (it never raises one inside another), possibly until its buffer was
    // full and it stopped reading: take what it holds from the event loop, which also makes
    // it read again.
    if (m_port.isOpen() && m_port.bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &QtCommControl::readArrived, Qt::QueuedConnection);
}

void QtCommControl::errorReported(QSerialPort::SerialPortError error)
{
    if (error == QSerialPort::NoError || m_lineLost)
        return;

    if (meansLineLoss(error)) {
        m_lineLost = true;
        if (m_callDepth > 0) {
            // Inside one of our own calls (a write that found the line gone): finish that
            // call first, then close and report from the event loop.
            QMetaObject::invokeMethod(
                this,
                [this, open = m_openCount] {
                    if (open == m_openCount && m_port.isOpen())
                        lineLost();
                },
                Qt::QueuedConnection);
        } else {
            lineLost();
        }
        return;
    }

    // Errors of our own calls (open, settings, clear) are answered by those calls: a failed
    // open leaves PortOpen false. Only an error the port reports by itself is an event.
    if (m_callDepth == 0 && m_port.isOpen())
        raiseEvent(comEventFrame);
}

void QtCommControl::lineLost()
{
    // Qt 6.4 keeps reporting the error for as long as the descriptor stays open: close first.
    if (m_port.isOpen())
        m_port.close();
    // Ended from the event loop: this may run inside the connection's own signal.
    if (m_network) {
        QMetaObject::invokeMethod(
            this, [gone = std::shared_ptr<NetworkLink>(m_network.release())] {}, Qt::QueuedConnection);
    }
    raiseEvent(comEvCD);
}

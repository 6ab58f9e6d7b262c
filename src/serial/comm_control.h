#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <cstdint>

// The serial communications control the window talks to. This base keeps what both forms
// share (the receive buffer, the thresholds, the line settings, the event kind); a form
// supplies the device: QtCommControl a real port, FakeCommControl a recorder for tests.
class CommControl : public QObject
{
    Q_OBJECT

public:
    // Values of CommEvent: the event numbers of the serial-control interface that the handlers
    // test.
    enum EventKind : int {
        comEvReceive = 2,  // at least RThreshold bytes are buffered
        comEvCD = 5,       // the line went away (hang-up, adapter unplugged)
        comEventBreak = 1001,
        comEventFrame = 1004,
        comEventOverrun = 1006,
        comEventRxOver = 1008, // the input buffer was full: bytes were dropped
        comEventRxParity = 1009,
        comEventTxFull = 1010,
    };

    // The input buffer holds this many bytes; what arrives while it is full is dropped. The
    // longest reply awaited is 53 bytes (5 + 2 x 24 registers), so the bound never touches a
    // reply; it is the 4096 bytes the Linux tty layer itself holds for a reader that is busy,
    // so a burst that the kernel would keep for a program inside a message box is kept here
    // too. And it bounds the work of the handler that reads it: 12288 characters of text.
    static constexpr int kInBufferSize = 4096;

    explicit CommControl(QObject *parent = nullptr);

    // Port n is the port named "COMn". Refused while the port is open.
    void setCommPort(std::int16_t n);
    std::int16_t CommPort() const { return m_commPort; }

    // "baud,N,8,1". Returns false (and keeps the old settings) for text it cannot apply.
    bool setSettings(const QString &settings);
    QString Settings() const;
    qint32 baudRate() const { return m_baudRate; }

    // True opens, false closes. Opening fails quietly: PortOpen() then reads false.
    void setPortOpen(bool open);
    bool PortOpen() const { return isDeviceOpen(); }

    void setInBufferCount(int count); // only 0: drop the bytes not yet read
    int InBufferCount() const;
    void setOutBufferCount(int count); // only 0: drop the bytes not yet sent
    void setInputLen(int length);
    int InputLen() const { return m_inputLen; }
    void setInputMode(int mode);
    int InputMode() const { return m_inputMode; }
    void setRThreshold(int n);
    int RThreshold() const { return m_rThreshold; }
    void setSThreshold(int n);
    int SThreshold() const { return m_sThreshold; }

    void Output(const QByteArray &bytes);
    // Every buffered byte (or the first InputLen of them), removed from the buffer.
    QByteArray Input();

    int CommEvent() const { return m_commEvent; }

    // Would a receive event be raised now? (Used to replay an event that had to wait.)
    bool receiveEventDue() const;

signals:
    void OnComm();
    // For an observer of the line (the frame log): bytes handed to the device by Output(),
    // bytes taken by Input() (when there were any), and bytes dropped unread by
    // InBufferCount := 0.
    void bytesSent(const QByteArray &bytes);
    void bytesRead(const QByteArray &bytes);
    void bytesDropped(const QByteArray &bytes);

protected:
    // What a form must provide.
    virtual bool openDevice(std::int16_t port, qint32 baudRate) = 0;
    virtual void closeDevice() = 0;
    virtual bool isDeviceOpen() const = 0;
    // False when the open port refuses the rate; the old rate then stays.
    virtual bool applyBaudRate(qint32 baudRate) = 0;
    virtual void writeDevice(const QByteArray &bytes) = 0;
    virtual void discardDeviceOutput() = 0;
    virtual void discardDeviceInput() = 0;
    // A device may keep arriving bytes to itself until as many are there as the next receive
    // event needs, so that a reply that comes a byte at a time wakes the program once; the
    // control tells it that count whenever it changes. The bytes it keeps count as received:
    // the control takes them (up to `most`) before it reads or empties its buffer.
    virtual void setDeviceWakeCount(int bytes) { Q_UNUSED(bytes) }
    virtual qsizetype deviceHeldCount() const { return 0; }
    virtual QByteArray takeDeviceHeld(qsizetype most)
    {
        Q_UNUSED(most)
        return {};
    }

    // Called by a form: bytes came off the line. What does not fit is dropped, with one
    // comEventRxOver for each run of dropped bytes.
    void bytesArrived(const QByteArray &bytes);
    // Called by a form: an event of another kind.
    void raiseEvent(int kind);

private:
    void takeHeldBytes();
    void updateWakeCount();

    std::int16_t m_commPort = 1;
    qint32 m_baudRate = 9600;
    QByteArray m_inBuffer;
    int m_inputLen = 0;
    int m_inputMode = 0;
    int m_rThreshold = 0;
    int m_sThreshold = 0;
    int m_commEvent = 0;
    // Bytes have been dropped since the buffer last took one: the run's event is raised.
    bool m_droppingBytes = false;
    // Set while bytesArrived hands bytes on: what the device holds then came after the rest
    // of them, and waits its turn.
    bool m_delivering = false;
};

#pragma once

#include <QLabel>
#include <QPlainTextEdit>
#include <QSerialPort>
#include <QTimer>
#include <QWidget>

// The least the toolkit itself needs for what a polling tick of the window shows: a
// QSerialPort on the sensor, a 50 ms QTimer, the reply's value set into a QLabel, and both
// frames' hex in a QPlainTextEdit cleared each tick. The label and the box have the size,
// place and font of the window's lux box and txtState. No checks, no state: the reference the
// window's tick is measured against.
class FloorProgram : public QWidget
{
public:
    explicit FloorProgram(const QString &device);

    bool isOpen() const { return m_port.isOpen(); }
    QTimer &timer() { return m_timer; }
    int replies() const { return m_replies; }

private:
    void tick();
    void readReply();

    QSerialPort m_port;
    QTimer m_timer;
    QLabel m_value;
    QPlainTextEdit m_frames;
    QByteArray m_reply;
    int m_replies = 0;
};

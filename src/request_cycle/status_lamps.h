#pragma once

class QWidget;

// The three lamps lie stacked at one place; the one raised last is the one seen.
class StatusLamps
{
public:
    enum Lamp { Red, Yellow, Green };

    StatusLamps(QWidget *imgNotConnected, QWidget *ImgYellow, QWidget *imgConnected);

    void raise(Lamp lamp);
    Lamp top() const { return m_top; }

private:
    QWidget *m_lamps[3];
    Lamp m_top = Green; // stacked red, yellow, green: green is on top at first
};

/*
 * Repeats the measurement query on a timer and can instead set the receiver up for frames the
 * sensor sends unasked. Each tick repairs the data length box, advances the counter and runs one
 * query while PortReady holds. The count lives in the label's text alone, where a text that is no
 * number counts as 0.
 */
#include "operations/polling_loop.h"

#include "modbus/number_text.h"
#include "operations/measurement_query.h"
#include "operations/messages.h"
#include "operations/prompter.h"
#include "serial/comm_control.h"

#include <QLabel>
#include <QLineEdit>
#include <QTimer>

namespace {

constexpr std::int64_t kShortestInterval = 50;
constexpr std::int64_t kLongestInterval = 60000;
constexpr std::int64_t kCounterWrap = 65535;

std::int64_t counterValue(const QLabel *counter)
{
    return roundDown(readNumber(counter->text().toStdString()).value_or(0));
}

} // namespace

void PollingLoop::start()
{
    const Controls &ui = m_context.ui;
    ui.PictureShow->setVisible(true);
    ui.lblCounter->setText(QStringLiteral("1"));
    m_context.state.EventCount = 1;
    ui.lblErrCounter->setText(QStringLiteral("1"));

    // A refused entry returns with the counters already reset and the timer untouched, so a
    // running loop goes on at its old interval.
    const std::optional<double> interval = readNumber(ui.txtTimerSet->text().toStdString());
    if (!interval)
        return m_context.prompter.message(Messages::shown(Messages::IntervalNotNumber));
    const std::int64_t whole = roundDown(*interval);
    if (whole > kLongestInterval || whole < kShortestInterval)
        return m_context.prompter.message(Messages::shown(Messages::IntervalRange));

    // The interval is the entry rounded to nearest (60000.6 gives 60001), not the whole part
    // that was checked.
    m_timer.start(int(roundHalfEven(*interval)));
}

void PollingLoop::tick()
{
    const Controls &ui = m_context.ui;
    if (!readNumber(ui.txtDataLength->text().toStdString()))
        ui.txtDataLength->setText(QStringLiteral("1"));
    // A shown 65535 still advances to 65536; the tick after that resets it to 0 and, with the port
    // ready, shows 1.
    if (counterValue(ui.lblCounter) > kCounterWrap)
        ui.lblCounter->setText(QStringLiteral("0"));
    // The timer keeps running, so queries resume by themselves once PortReady is set again.
    if (!m_context.state.PortReady)
        return;
    ui.lblCounter->setText(QString::number(counterValue(ui.lblCounter) + 1));
    m_query.run();
}

void PollingLoop::stop()
{
    m_context.ui.PictureShow->setVisible(true);
    m_timer.stop();
}

void PollingLoop::activeUpload()
{
    // The sensor's unasked frames are 11 bytes: three registers as a read reply.
    m_context.comm.setInBufferCount(0);
    m_context.comm.setInputLen(0);
    m_context.comm.setInputMode(1);
    // Three header bytes, six data bytes and two CRC bytes make 11, so the receive event waits for
    // a full frame.
    m_context.comm.setRThreshold(11);
    m_context.state.WholeReply = 11;
    m_context.state.CmdKind = MeasurementReply;
}

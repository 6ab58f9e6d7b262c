/*
 * Small steps from which a request is built: emptying and arming the control, showing the frame
 * and sending it.
 */
#include "request_cycle/receiver.h"

#include "serial/comm_control.h"
#include "serial/frame_text.h"

#include <QLineEdit>

void FlushReceiver(CommControl &comm)
{
    comm.setInBufferCount(0);
    // 0 makes Input take the whole buffer.
    comm.setInputLen(0);
    comm.setInputMode(1);
    // With a threshold of 0 no receive event is due, however many bytes arrive.
    comm.setRThreshold(0);
}

void ArmReceiver(CommControl &comm, int n)
{
    comm.setRThreshold(n);
}

void EchoFrame(ExchangeState &state, QLineEdit *txtCommand, const RequestFrame &frame)
{
    state.HiByte = frame[6];
    state.LoByte = frame[7];
    state.CmdText = SentFrameText(frame);
    txtCommand->setText(state.CmdText);
}

void SendFrame(CommControl &comm, const RequestFrame &frame)
{
    comm.Output(frameBytes(frame));
}

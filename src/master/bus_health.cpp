#include "master/bus_health.h"

void BusHealth::record(int station, AttemptOutcome outcome, qint64 replyNs)
{
    StationRecord &h = m_stations[station];
    ++h.sent;
    switch (outcome) {
    case AttemptOutcome::Answer:
        ++h.answered;
        h.replyTimes.add(replyNs);
        break;
    case AttemptOutcome::Exception:
        ++h.exceptions;
        h.replyTimes.add(replyNs);
        break;
    case AttemptOutcome::NoReply:
        ++h.noReply;
        break;
    case AttemptOutcome::CrcError:
        ++h.crcErrors;
        break;
    case AttemptOutcome::Malformed:
        ++h.malformed;
        break;
    }
}

void BusHealth::dropped(int station, qint64 bytes)
{
    if (bytes > 0)
        m_stations[station].droppedLateBytes += bytes;
}

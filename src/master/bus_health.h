#pragma once

#include "master/outcome_counts.h"
#include "master/reply_time_stats.h"

#include <QtGlobal>

#include <map>
#include <set>
#include <utility>
#include <vector>

// Per station, every request sent and what came of it. Late bytes are those that came after a
// request was given up, dropped before the next one.
struct StationRecord
{
    OutcomeCounts outcomes;
    qint64 droppedLateBytes = 0;
    qint64 echoes = 0; // requests the adapter handed back before the reply
    ReplyTimeStats replyTimes; // of answers and exception replies, request handed over to last byte
    // From the end of the request to the reply's first byte: of answers and exception replies,
    // and of whole replies that came after their request was given up.
    ReplyTimeStats turnarounds;
};

class BusHealth
{
public:
    void record(int station, AttemptOutcome outcome, qint64 replyNs = 0, qint64 turnaroundNs = -1);
    void dropped(int station, qint64 bytes);
    void lateReply(int station, qint64 turnaroundNs) { m_stations[station].turnarounds.add(turnaroundNs); }
    void echo(int station) { ++m_stations[station].echoes; }

    const std::map<int, StationRecord> &stations() const { return m_stations; }
    bool empty() const { return m_stations.empty(); }

    // From now on each reply time recorded is also kept, per station, until taken: a watch
    // hands them to a histogram after every exchange, so a reading's exporter observes the
    // very times the table sums up. So are the stations whose counts or reply times changed,
    // so that the hand-over after an exchange visits those (one or two) rather than the bus.
    void keepReplyTimes() { m_keepReplyTimes = true; }
    std::vector<qint64> takeReplyTimes(int station);
    std::set<int> takeChangedStations() { return std::exchange(m_changed, {}); }

private:
    void addReplyTime(int station, StationRecord &record, qint64 replyNs);

    std::map<int, StationRecord> m_stations;
    std::map<int, std::vector<qint64>> m_untakenReplyNs;
    std::set<int> m_changed;
    bool m_keepReplyTimes = false;
};

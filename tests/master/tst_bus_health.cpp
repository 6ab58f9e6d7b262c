/*
 * Checks the parts that plan and tally polling of a bus: parsing station and rate lists, deciding
 * which stations a round asks, and counting outcomes and reply times. The list tests are table
 * driven: each _data slot fills rows that the slot of the same name compares with the parsed value
 * and its error text. The schedule test plays the line itself, asking for a round and then
 * reporting an answer or a miss for each station that was due. The statistics tests feed known
 * samples and compare the totals and percentiles with values worked out independently.
 */
#include "master/bus_health.h"
#include "master/bus_rates.h"
#include "master/station_list.h"
#include "master/station_schedule.h"

#include <QTest>

#include <algorithm>
#include <random>

using Stations = std::vector<int>;
using Rates = std::vector<qint32>;

class TestBusHealth : public QObject
{
    Q_OBJECT

private slots:
    // The refused rows leave the stations column empty as a filler: the test compares stations in
    // valid rows and looks at the error text in the others.
    void stationList_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<Stations>("stations");
        QTest::newRow("1,5,12-14") << "1,5,12-14" << true << Stations{1, 5, 12, 13, 14};
        QTest::newRow("order kept, repeats dropped") << "9, 3,9,2-4" << true << Stations{9, 3, 2, 4};
        QTest::newRow("247") << "247" << true << Stations{247};
        QTest::newRow("0") << "0" << false << Stations{};
        QTest::newRow("248") << "1,248" << false << Stations{};
        QTest::newRow("250-260") << "250-260" << false << Stations{};
        QTest::newRow("backwards") << "14-12" << false << Stations{};
        QTest::newRow("empty item") << "1,,2" << false << Stations{};
        QTest::newRow("empty") << "" << false << Stations{};
        QTest::newRow("hex") << "0x10" << false << Stations{};
        QTest::newRow("sign") << "-3" << false << Stations{};
        QTest::newRow("decimal") << "1.5" << false << Stations{};
    }
    void stationList()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(Stations, stations);
        QString error;
        const auto parsed = parseStationList(text, 247, &error);
        QCOMPARE(parsed.has_value(), valid);
        // A refusal must quote the whole text, so "1,248" has to appear in full and not just the
        // 248. Empty text is contained in any string and would prove nothing, so that row looks
        // for the words "station list" instead.
        if (valid)
            QCOMPARE(*parsed, stations);
        else
            QVERIFY(error.contains(text.isEmpty() ? QStringLiteral("station list") : text));
    }

    void rateList_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Rates>("rates"); // empty: refused
        QTest::newRow("all") << "all" << Rates{4800, 9600, 14400, 19200};
        QTest::newRow("9600,115200") << "9600,115200" << Rates{9600, 115200};
        QTest::newRow("repeat") << "9600,9600" << Rates{9600};
        QTest::newRow("299") << "299" << Rates{};
        QTest::newRow("230400") << "230400" << Rates{};
        QTest::newRow("ALL") << "ALL" << Rates{};
        QTest::newRow("9600,") << "9600," << Rates{};
    }
    void rateList()
    {
        QFETCH(QString, text);
        QFETCH(Rates, rates);
        QString error;
        const auto parsed = parseRateList(text, &error);
        // A refusal is folded into an empty list so that one column serves both cases. The error
        // check below then ties the two together: a row with rates must leave the error empty, a
        // row without them must fill it.
        QCOMPARE(parsed.value_or(Rates{}), rates);
        QCOMPARE(error.isEmpty(), !rates.empty());
    }

    // Three misses in a row put a station back to every tenth round; an answer takes it back
    // into every round. The others are asked in every round throughout.
    void scheduleBacksOffASilentStation()
    {
        StationSchedule schedule({1, 2});
        QString asked; // one letter per round for station 2: x asked, . skipped
        int answersFrom = 30;
        int backOffs = 0, returns = 0;
        for (int round = 0; round < 40; ++round) {
            const std::vector<int> due = schedule.nextRound();
            QVERIFY(std::find(due.begin(), due.end(), 1) != due.end());
            schedule.answered(1);
            const bool two = std::find(due.begin(), due.end(), 2) != due.end();
            asked += two ? u'x' : u'.';
            if (!two)
                continue;
            // Both calls return true just when the station changes state, so the sums count
            // changes and not misses or answers. A skipped round reports nothing for station 2.
            if (round >= answersFrom)
                returns += schedule.answered(2);
            else
                backOffs += schedule.missed(2);
        }
        // Rounds 0 to 2 are missed, so 3 to 11 are skipped and the station is tried again at 12,
        // 22 and 32. Answers begin at round 30, inside a skipped stretch, so the first one is
        // heard at 32 and the station is asked in each round from there to 39.
        QCOMPARE(asked, QStringLiteral("xxx.........x.........x.........xxxxxxxx"));
        QCOMPARE(backOffs, 1);
        QCOMPARE(returns, 1);
        QVERIFY(!schedule.backedOff(2));
    }

    void healthCountsEveryOutcome()
    {
        BusHealth health;
        health.record(3, AttemptOutcome::Answer, 5'000'000);
        health.record(3, AttemptOutcome::Exception, 7'000'000);
        health.record(3, AttemptOutcome::NoReply);
        health.record(3, AttemptOutcome::CrcError);
        health.record(3, AttemptOutcome::Malformed);
        health.dropped(3, 7);
        health.dropped(3, 0);
        const StationRecord &h = health.stations().at(3);
        QCOMPARE(h.outcomes.sent(), 5);
        // Each outcome was recorded once, so a count landing under the wrong outcome shows up here
        // even though the sum of 5 would still be right.
        for (const OutcomeName &name : OutcomeNames)
            QCOMPARE(h.outcomes[name.outcome], 1);
        QCOMPARE(h.droppedLateBytes, 7);
        // Just the answer and the exception were recorded with a time. The three failures must not
        // enter the reply times, or the count would be 5 and the minimum could be wrong.
        QCOMPARE(h.replyTimes.count(), 2);
        QCOMPARE(h.replyTimes.minimumNs(), 5'000'000);
        QCOMPARE(h.replyTimes.maximumNs(), 7'000'000);
        QCOMPARE(health.stations().size(), size_t(1));
    }

    // Against the exact order statistics of a skewed sample, spread over six decades.
    void replyTimePercentiles()
    {
        std::mt19937 random(4730);
        std::lognormal_distribution<double> spread(std::log(3e6), 1.2);
        std::vector<qint64> times;
        ReplyTimeStats stats;
        for (int i = 0; i < 200000; ++i) {
            const qint64 ns = qint64(spread(random)) + (i % 1000 == 0 ? 20 : 0);
            times.push_back(ns);
            stats.add(ns);
        }
        std::sort(times.begin(), times.end());
        QCOMPARE(stats.minimumNs(), times.front());
        QCOMPARE(stats.maximumNs(), times.back());
        for (const double p : {0.5, 0.95}) {
            // Nearest rank, counted from 1 and turned into an index: for p = 0.5 and 200000 times
            // the rank is 100000, index 99999. The times must be sorted before this.
            const qint64 exact = times[size_t(std::ceil(p * double(times.size()))) - 1];
            const double error = std::abs(double(stats.percentileNs(p) - exact)) / double(exact);
            QVERIFY2(error < 0.01, qPrintable(QStringLiteral("p%1: %2 against %3").arg(p).arg(stats.percentileNs(p)).arg(exact)));
        }
        // The 1% tolerance above does not apply to a single sample, which must come back exactly
        // at both percentiles. With no samples the percentile is 0.
        ReplyTimeStats one;
        one.add(42'000);
        QCOMPARE(one.percentileNs(0.5), 42'000);
        QCOMPARE(one.percentileNs(0.95), 42'000);
        QCOMPARE(ReplyTimeStats().percentileNs(0.5), 0);
    }
};

QTEST_GUILESS_MAIN(TestBusHealth)
#include "tst_bus_health.moc"

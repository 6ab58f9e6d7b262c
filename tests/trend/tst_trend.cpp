/*
 * Checks the trend's data side without a window: the ring of readings, the feed that turns missed
 * replies into gaps, the choice of axis ticks and scales, the per-column summary and the CSV
 * export. Short text steps drive the ring and feed, and contents() turns the ring back into text,
 * so a table row holds both input and expected result. Two longer tests instead run a fixed
 * pseudo-random sequence and compare the incrementally kept results with ones worked out afresh
 * each round. Times are plain millisecond numbers passed in by the tests, so no test waits for a
 * clock.
 */
#include "modbus/local_time.h"
#include "trend/trend_axes.h"
#include "trend/trend_columns.h"
#include "trend/trend_csv.h"
#include "trend/trend_feed.h"
#include "trend/trend_ring.h"
#include "modbus/local_time.h"
#include "support/file_bytes.h"

#include <QDateTime>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <climits>
#include <cstdlib>
#include <ctime>

namespace {

// Ring contents as text: "500@10" a reading, "x@20" the sensor's error value, "|@30" a gap.
QString contents(const TrendRing &ring)
{
    // Goes from index 0, the oldest entry, to the newest, so the text shows the order as well as
    // what was kept.
    QStringList parts;
    for (qsizetype i = 0; i < ring.size(); ++i) {
        const TrendEntry &e = ring.at(i);
        const QString at = QStringLiteral("@") + QString::number(e.atMs);
        switch (e.kind) {
        case TrendEntry::Reading: parts << QString::number(e.lux) + at; break;
        case TrendEntry::SensorError: parts << QStringLiteral("x") + at; break;
        case TrendEntry::Gap: parts << QStringLiteral("|") + at; break;
        }
    }
    return parts.join(u' ');
}

// Steps as text: "r10=500" a reading at 10 ms, "g30" a gap at 30 ms.
void apply(TrendRing &ring, const QString &steps)
{
    // The value goes in unchecked, 65535 included: "r0=65535" is an ordinary addReading() call,
    // and it is up to the ring to store it as a SensorError. The station is 1 throughout, as these
    // tables do not look at it.
    for (const QString &step : steps.split(u' ', Qt::SkipEmptyParts)) {
        if (step.startsWith(u'g')) {
            ring.addGap(step.mid(1).toLongLong());
        } else {
            const QStringList parts = step.mid(1).split(u'=');
            ring.addReading(parts[0].toLongLong(), 1, std::uint16_t(parts[1].toUInt()));
        }
    }
}

} // namespace

// Qt Test runs each private slot as a test; one named like another plus "_data" supplies the rows
// for it and is not a test itself.
class TestTrend : public QObject
{
    Q_OBJECT

private slots:
    void ring_data()
    {
        QTest::addColumn<int>("capacity");
        QTest::addColumn<qint64>("spanMs");
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("expected");

        QTest::newRow("in order") << 8 << qint64(1000) << "r0=1 r10=2 r20=3" << "1@0 2@10 3@20";
        // Capacity 3: the reading at 30 pushes out the one at 0, the reading at 40 the one at 10.
        QTest::newRow("wraps: the oldest go") << 3 << qint64(1000) << "r0=1 r10=2 r20=3 r30=4 r40=5" << "3@20 4@30 5@40";
        QTest::newRow("wraps many times") << 2 << qint64(100000) << "r0=1 r1=2 r2=3 r3=4 r4=5 r5=6 r6=7" << "6@5 7@6";
        // The span is inclusive: at 1000 the first reading is exactly 1000 ms old and stays, while
        // in the next row it is 1001 ms old and goes.
        QTest::newRow("span: exactly 1000 back stays") << 8 << qint64(1000) << "r0=1 r500=2 r1000=3" << "1@0 2@500 3@1000";
        QTest::newRow("span: older than 1000 goes") << 8 << qint64(1000) << "r0=1 r500=2 r1001=3" << "2@500 3@1001";
        QTest::newRow("span: a long pause empties all but the newest") << 8 << qint64(1000) << "r0=1 r10=2 r9000=3" << "3@9000";
        QTest::newRow("gap between readings") << 8 << qint64(1000) << "r0=1 g50 r100=2" << "1@0 |@50 2@100";
        QTest::newRow("gap first is dropped") << 8 << qint64(1000) << "g0 r10=1" << "1@10";
        // The merged gap keeps the time of the first one, 10, which is when the line of readings
        // broke off.
        QTest::newRow("gaps in a row make one") << 8 << qint64(1000) << "r0=1 g10 g20 g30 r40=2" << "1@0 |@10 2@40";
        // The reading at 30 needs a fourth slot, so 1@0 goes. That would leave the gap at 10 in
        // front, where it separates nothing, so it goes too and two entries remain in a ring of
        // three.
        QTest::newRow("a gap left at the front goes") << 3 << qint64(1000) << "r0=1 g10 r20=2 r30=3" << "2@20 3@30";
        QTest::newRow("a gap aged out at the front goes") << 8 << qint64(1000) << "r0=1 g500 r1600=2" << "2@1600";
        QTest::newRow("65535 is the sensor's error") << 8 << qint64(1000) << "r0=65535 r10=65534" << "x@0 65534@10";
    }

    void ring()
    {
        QFETCH(int, capacity);
        QFETCH(qint64, spanMs);
        QFETCH(QString, steps);
        QFETCH(QString, expected);
        TrendRing ring(capacity, spanMs);
        apply(ring, steps);
        QCOMPARE(contents(ring), expected);
        // The text alone would not show that the bound held, since a row may expect fewer entries
        // than the capacity.
        QVERIFY(ring.size() <= capacity);
    }

    void ringIsAllocatedOnceAtItsBound()
    {
        TrendRing ring;
        QCOMPARE(ring.capacity(), qsizetype(100'000));
        QCOMPARE(ring.spanMs(), qint64(24 * 3600'000));
        // Pins the entry size on which the byte count below rests: 100 000 entries of 16 bytes are
        // 1 600 000 bytes, and each of the two queues has room for as many.
        QCOMPARE(sizeof(TrendEntry), std::size_t(16));
        // The entries, and the two queues of the entries that may become the lowest or highest.
        QCOMPARE(ring.bytesAllocated(), std::size_t(1'600'000 + 2 * 1'600'000));
        // Taken before any reading goes in; the last check of this test compares later entries
        // with this address to show that the storage was not allocated again.
        const TrendEntry *storage = &ring.at(0);
        // 150 000 readings 1 ms apart: the count bounds the ring before the day does.
        for (int i = 0; i < 150'000; ++i)
            ring.addReading(i, 1, std::uint16_t(i % 1000));
        // 150 000 readings less the 100 000 kept leave 50 000 dropped, so the oldest one left was
        // taken at 50 000 ms.
        QCOMPARE(ring.size(), qsizetype(100'000));
        QCOMPARE(ring.at(0).atMs, qint64(50'000));
        QCOMPARE(ring.newest().atMs, qint64(149'999));
        // Readings a second apart: the day bounds it at 86 401 readings.
        ring.clear();
        for (int i = 0; i < 90'000; ++i)
            ring.addReading(qint64(i) * 1000, 1, 500);
        // The newest is at 89 999 s, and a day back is 3 599 s. Both ends count, which gives 86
        // 400 + 1 readings, still below the capacity of 100 000.
        QCOMPARE(ring.size(), qsizetype(86'401));
        QVERIFY(&ring.at(0) >= storage && &ring.at(0) < storage + ring.capacity());
    }

    void statistics_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<int>("readings");
        QTest::addColumn<int>("latest");
        QTest::addColumn<int>("min");
        QTest::addColumn<int>("max");
        QTest::addColumn<double>("mean");

        // An empty ring gives zeros, so callers have to look at the count of readings to tell
        // "nothing yet" from a true 0 lux.
        QTest::newRow("none") << "" << 0 << 0 << 0 << 0 << 0.0;
        QTest::newRow("one") << "r0=500" << 1 << 500 << 500 << 500 << 500.0;
        QTest::newRow("three") << "r0=100 r1=400 r2=250" << 3 << 250 << 100 << 400 << 250.0;
        // The mean is (10 + 20) / 2 = 15: neither the gap nor the error value adds to the sum or
        // to the count.
        QTest::newRow("65535 and gaps left out") << "r0=10 g1 r2=65535 r3=20" << 2 << 20 << 10 << 20 << 15.0;
        // The latest is what the lux box shows, the sensor's error value included.
        QTest::newRow("65535 latest") << "r0=10 r1=20 r2=65535" << 2 << 65535 << 10 << 20 << 15.0;
        QTest::newRow("only the error value") << "r0=65535" << 0 << 65535 << 0 << 0 << 0.0;
        // 65534 is the highest value that is still a reading, and the mean is (0 + 65534) / 2 =
        // 32767.
        QTest::newRow("full range") << "r0=0 r1=65534" << 2 << 65534 << 0 << 65534 << 32767.0;
    }

    void statistics()
    {
        QFETCH(QString, steps);
        TrendRing ring(16, 1000);
        apply(ring, steps);
        const TrendStatistics s = ring.statistics();
        // QTEST needs the same type as the data column, hence the casts to int.
        QTEST(int(s.readings), "readings");
        QTEST(int(s.latest), "latest");
        QTEST(int(s.min), "min");
        QTEST(int(s.max), "max");
        QTEST(s.mean, "mean");
    }

    // The figures kept as entries come and go are those a walk over the ring finds, through
    // overflow, the span, gaps, errors and a clear.
    void statisticsMatchAWalkOfTheRing()
    {
        TrendRing ring(200, 5000);
        // A fixed seed gives the same sequence on each run, so a failing round can be repeated.
        std::uint32_t seed = 777;
        const auto next = [&seed](std::uint32_t bound) {
            seed = seed * 1103515245u + 12345u;
            // The low bits of such a generator repeat after short cycles, so they are shifted out
            // before the remainder is taken.
            return (seed >> 8) % bound;
        };
        qint64 t = 0;
        for (int round = 0; round < 5000; ++round) {
            // Steps of 0 to 59 ms, so two entries may also carry the same time.
            t += next(60);
            const std::uint32_t what = next(100);
            // In each 500 rounds the first 250 draw values from 0 to 999, the rest climb from 1000
            // to 1249. On the climb each reading is a new highest, and the lowest has to move up
            // as older readings leave, which is where kept extremes most easily go stale.
            if (what < 85)
                ring.addReading(t, 1, std::uint16_t(round % 500 < 250 ? next(1000) : 1000 + round % 250));
            else if (what < 95)
                ring.addGap(t);
            else
                ring.addReading(t, 1, TrendRing::kSensorError);
            // Comes after this round's entry, so the walk below meets an empty ring and the count
            // must be back at 0.
            if (round == 3000)
                ring.clear();
            qsizetype readings = 0;
            // Start values outside the range of lux, so the first reading found replaces both.
            int low = INT_MAX, high = -1;
            double sum = 0;
            for (qsizetype i = 0; i < ring.size(); ++i) {
                const TrendEntry &e = ring.at(i);
                if (e.kind != TrendEntry::Reading)
                    continue;
                ++readings;
                low = std::min(low, int(e.lux));
                high = std::max(high, int(e.lux));
                sum += e.lux;
            }
            const TrendStatistics s = ring.statistics();
            QCOMPARE(s.readings, readings);
            // Without readings there is no lowest or highest to compare, and the mean would be a
            // division by zero.
            if (readings > 0) {
                QCOMPARE(int(s.min), low);
                QCOMPARE(int(s.max), high);
                // The sum is of whole numbers and at most 200 × 1249 = 249 800, so a double holds
                // it exactly and no rounding from the order of adding comes in.
                QCOMPARE(s.mean, sum / double(readings));
            }
        }
    }

    void feed_data()
    {
        QTest::addColumn<QString>("events"); // q: query sent, r: reading, each 10 ms apart
        QTest::addColumn<QString>("expected");

        QTest::newRow("every query answered") << "q r q r q r" << "500@10 500@30 500@50";
        // The query at 20 is still open when the one at 30 goes out; that second query proves the
        // reply missing, so the gap stands at 30 and not at 20.
        QTest::newRow("one reply missed") << "q r q q r" << "500@10 |@30 500@40";
        QTest::newRow("several missed make one gap") << "q r q q q q r" << "500@10 |@30 500@60";
        // The missed reply would make a gap at 10, but the ring takes no gap before its first
        // reading.
        QTest::newRow("missed before the first reading") << "q q r" << "500@20";
        QTest::newRow("active upload: readings without queries") << "r r r" << "500@0 500@10 500@20";
        // Readings that nobody asked for leave no query open, so the first query after them, at
        // 20, makes no gap.
        QTest::newRow("upload then a query") << "r r q r" << "500@0 500@10 500@30";
    }

    void feed()
    {
        QFETCH(QString, events);
        TrendRing ring(64, 100000);
        TrendFeed feed(ring);
        qint64 t = 0;
        for (const QString &event : events.split(u' ')) {
            // Anything other than "q" counts as a reading.
            if (event == u"q")
                feed.querySent(t);
            else
                feed.reading(t, 1, 500);
            t += 10;
        }
        QTEST(contents(ring), "expected");
    }

    void timeTicks_data()
    {
        QTest::addColumn<qint64>("from");
        QTest::addColumn<qint64>("to");
        QTest::addColumn<int>("maxTicks");
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<qint64>("step");
        QTest::addColumn<qint64>("first");

        const qint64 s = 1000, m = 60 * s, h = 60 * m;
        // Steps of 2 s put ticks at 0, 2, 4, 6, 8 and 10, which is six; 1 s would need the eleven
        // of the next row.
        QTest::newRow("10 s, 6 ticks: 2 s") << 0LL << 10 * s << 6 << 0LL << 2 * s << 0LL;
        QTest::newRow("10 s, 11 ticks: 1 s") << 0LL << 10 * s << 11 << 0LL << 1 * s << 0LL;
        // The first tick is the first multiple of the step inside the window, here 2 s; 1 s steps
        // would make eight ticks, from 2 to 9.
        QTest::newRow("1.5 s to 9.5 s, 5 ticks: 2 s from 2 s") << 1500LL << 9500LL << 5 << 0LL << 2 * s << 2 * s;
        QTest::newRow("30 s, 4 ticks: 10 s") << 0LL << 30 * s << 4 << 0LL << 10 * s << 0LL;
        // 10 s steps would give five ticks, 0 to 40; 15 s gives 0, 15, 30 and 45.
        QTest::newRow("45 s, 4 ticks: 15 s") << 0LL << 45 * s << 4 << 0LL << 15 * s << 0LL;
        QTest::newRow("2 min, 5 ticks: 30 s") << 0LL << 2 * m << 5 << 0LL << 30 * s << 0LL;
        QTest::newRow("10 min, 6 ticks: 2 min") << 0LL << 10 * m << 6 << 0LL << 2 * m << 0LL;
        QTest::newRow("10 min, 3 ticks: 5 min") << 0LL << 10 * m << 3 << 0LL << 5 * m << 0LL;
        // A 5 min step would put ticks at both 5 and 10 min, one too many.
        QTest::newRow("10 min, 1 tick: 10 min") << 7 * s << 10 * m << 1 << 0LL << 10 * m << 10 * m;
        QTest::newRow("10 h, 4 ticks: 3 h") << 0LL << 10 * h << 4 << 0LL << 3 * h << 0LL;
        QTest::newRow("2 days, 3 ticks: a day") << 0LL << 48 * h << 3 << 0LL << 24 * h << 0LL;
        // A window of no length must still give a usable step, not 0.
        QTest::newRow("no span: 1 s") << 5 * s << 5 * s << 4 << 0LL << 1 * s << 5 * s;
        // Ticks fall on round local times: 5 min after the start it is 05:50 local, and 5, 15 up
        // to 55 make six ticks. Multiples of 10 min in UTC would read 05:45, 05:55 and so on.
        QTest::newRow("ticks on local minutes at +05:45")
            << 0LL << 1 * h << 6 << (5 * h + 45 * m) << 10 * m << 5 * m;
        // The offset is a whole number of seconds, so it moves no tick of a 1 s step.
        QTest::newRow("seconds need no offset") << 250LL << 4 * s << 4 << (5 * h + 45 * m) << 1 * s << 1 * s;
    }

    void timeTicks()
    {
        QFETCH(qint64, from);
        QFETCH(qint64, to);
        QFETCH(int, maxTicks);
        QFETCH(qint64, offset);
        const TimeTicks ticks = chooseTimeTicks(from, to, maxTicks, offset);
        QTEST(ticks.stepMs, "step");
        QTEST(ticks.firstMs, "first");
    }

    // The time axis names the date once its window reaches past local midnight.
    void timeLabelsCarryTheDateAcrossMidnight_data()
    {
        QTest::addColumn<QTime>("from");
        QTest::addColumn<int>("minutes");
        QTest::addColumn<bool>("crosses");
        QTest::newRow("10 min in the evening") << QTime(23, 40) << 10 << false;
        // A window that ends exactly at midnight counts as crossing, one that starts there, two
        // rows below, does not: the last tick would otherwise read 00:00 without its new date.
        QTest::newRow("10 min up to midnight") << QTime(23, 50) << 10 << true;
        QTest::newRow("10 min over midnight") << QTime(23, 55) << 10 << true;
        QTest::newRow("from midnight on") << QTime(0, 0) << 10 << false;
        QTest::newRow("a day") << QTime(12, 0) << 24 * 60 << true;
    }

    void timeLabelsCarryTheDateAcrossMidnight()
    {
        QFETCH(QTime, from);
        QFETCH(int, minutes);
        QFETCH(bool, crosses);
        const qint64 fromMs = QDateTime(QDate(2026, 12, 30), from).toMSecsSinceEpoch();
        const qint64 toMs = fromMs + qint64(minutes) * 60'000;
        QCOMPARE(crossesMidnight(fromMs, toMs), crosses);
        // A step of a minute leaves the seconds out, and the third argument puts the date in
        // front.
        QCOMPARE(timeTickLabel(fromMs, 60'000, true), QDateTime::fromMSecsSinceEpoch(fromMs).toString(QStringLiteral("MM-dd HH:mm")));
        // With a step of one second the label has seconds; the extra 1000 ms makes them 01, so
        // they cannot be mistaken for a filled-in 00.
        QCOMPARE(timeTickLabel(fromMs + 1000, 1000), QDateTime::fromMSecsSinceEpoch(fromMs + 1000).toString(QStringLiteral("HH:mm:ss")));
    }

    void valueScale_data()
    {
        QTest::addColumn<int>("min");
        QTest::addColumn<int>("max");
        QTest::addColumn<int>("maxTicks");
        QTest::addColumn<double>("low");
        QTest::addColumn<double>("high");
        QTest::addColumn<double>("step");

        // 5 % of 500 is 25, so 475 to 525 must fit. Rounded outward to multiples of 20 that is 460
        // to 540, four steps; multiples of 10 would give 470 to 530, six steps.
        QTest::newRow("flat 500: 5 % each side") << 500 << 500 << 4 << 460.0 << 540.0 << 20.0;
        QTest::newRow("flat 0: one lux up") << 0 << 0 << 4 << 0.0 << 1.0 << 1.0;
        // 100 and 200 are themselves multiples of 50, yet the scale runs on to 50 and 250, so that
        // the line keeps clear of the edges.
        QTest::newRow("100 to 200") << 100 << 200 << 5 << 50.0 << 250.0 << 50.0;
        QTest::newRow("1 to 3: whole lux steps") << 1 << 3 << 4 << 0.0 << 4.0 << 1.0;
        // The top, 80 000, lies beyond what 16 bits hold, so the scale's ends have to be wider
        // than the readings' type.
        QTest::newRow("full range, never below 0") << 0 << 65534 << 4 << 0.0 << 80000.0 << 20000.0;
        QTest::newRow("lamp on: 12 to 1800") << 12 << 1800 << 4 << 0.0 << 2000.0 << 500.0;
    }

    void valueScale()
    {
        QFETCH(int, min);
        QFETCH(int, max);
        QFETCH(int, maxTicks);
        const ValueScale scale = chooseValueScale(std::uint16_t(min), std::uint16_t(max), maxTicks);
        QTEST(scale.low, "low");
        QTEST(scale.high, "high");
        QTEST(scale.step, "step");
        QVERIFY(scale.low <= min && scale.high >= max);
        // Here the limit counts steps, not lines: 460 to 540 by 20 has four steps and five lines.
        QVERIFY((scale.high - scale.low) / scale.step <= maxTicks);
    }

    // Columns kept from picture to picture hold what columns gathered afresh hold, whatever
    // came between: readings, gaps, errors, the ring overflowing, a clear, the window moving by
    // whole columns or changing its scale.
    void columnsKeptMatchColumnsGatheredAfresh()
    {
        // Time moves at most 19 ms a round, 57 s in 3000 rounds, far below this span of 1000 s.
        // Entries therefore leave through the count of 300 or the clear, not through age.
        TrendRing ring(300, 1'000'000);
        TrendColumns kept;
        qint64 t = 0;
        std::uint32_t seed = 12345;
        const auto next = [&seed](std::uint32_t bound) {
            seed = seed * 1103515245u + 12345u;
            return (seed >> 8) % bound;
        };
        // 120 columns of 7 ms, 840 ms in all.
        TimeWindow window{0, 7, 120};
        for (int round = 0; round < 3000; ++round) {
            // 80 of 100 draws add a reading, 10 a gap and 5 an error; the last 5 add nothing, so
            // update() also meets a ring that did not change.
            const std::uint32_t what = next(100);
            t += next(20);
            if (what < 80)
                ring.addReading(t, 1, std::uint16_t(next(1000)));
            else if (what < 90)
                ring.addGap(t);
            else if (what < 95)
                ring.addReading(t, 1, TrendRing::kSensorError);
            if (round == 2000) // after the ring overflowed for a while
                ring.clear();
            // In the six rounds between moves the window stands still and only the ring changes,
            // the case in which kept columns are extended.
            if (round % 7 == 0) {
                const std::uint32_t move = next(10);
                // Puts the right end at the present, or up to four columns past it.
                if (move < 4)
                    window.fromMs = t - window.msPerColumn * window.columns + window.msPerColumn * qint64(next(5));
                else if (move < 6 && !ring.isEmpty()) // over the oldest, as entries leave
                    window.fromMs = ring.at(0).atMs - window.msPerColumn * qint64(next(30));
                else if (move < 8)
                    window.fromMs += window.msPerColumn * (qint64(next(300)) - 150);
                else
                    window = {t - 500, qint64(1 + next(12)), int(60 + next(80))};
                // Puts the left end on a multiple of the column width: 503 at 7 ms becomes 503 - 6
                // = 497. Windows of one scale then differ by whole columns. A negative start also
                // lands on a multiple, as the remainder takes its sign.
                window.fromMs -= window.fromMs % window.msPerColumn;
            }
            kept.update(ring, window);
            // Built from nothing each round, so it can carry no leftovers; it is the measure for
            // the kept one.
            TrendColumns fresh;
            fresh.update(ring, window);
            QCOMPARE(kept.columns().size(), fresh.columns().size());
            for (std::size_t c = 0; c < fresh.columns().size(); ++c) {
                const TrendColumn &a = kept.columns()[c];
                const TrendColumn &b = fresh.columns()[c];
                const auto same = [](const ColumnPiece &x, const ColumnPiece &y) {
                    // Two empty pieces are equal whatever their other fields hold, as those mean
                    // nothing while any is false.
                    return x.any == y.any && (!x.any || (x.first == y.first && x.low == y.low && x.high == y.high && x.last == y.last));
                };
                QVERIFY2(same(a.head, b.head) && same(a.middle, b.middle) && same(a.tail, b.tail) && a.broken == b.broken
                             && a.sensorError == b.sensorError,
                         qPrintable(QStringLiteral("round %1, column %2").arg(round).arg(c)));
            }
            QCOMPARE(kept.extremes(), fresh.extremes());
        }
    }

    void csvParsesBack()
    {
        TrendRing ring(16, TrendRing::kSpanMs);
        const qint64 t0 = QDateTime(QDate(2026, 7, 1), QTime(12, 0, 0, 5)).toMSecsSinceEpoch();
        ring.addReading(t0, 1, 500);
        ring.addGap(t0 + 50);
        ring.addReading(t0 + 1999, 7, 65535);
        // Station 249 and 0 lux, so a zero reading must come out as a row and not as a blank.
        ring.addReading(t0 + 600'000, 249, 0);

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("trend.csv"));
        QVERIFY(writeTrendCsv(path, ring));
        const QByteArray text = fileBytes(path);
        QVERIFY(text.endsWith("\r\n"));
        // Splitting at the line feed leaves the carriage return on each line and one empty piece
        // after the last, which is taken off next.
        QList<QByteArray> lines = text.split('\n');
        QCOMPARE(lines.takeLast(), QByteArray());
        QCOMPARE(lines.takeFirst(), QByteArray("time,station,lux\r"));

        // Four entries make three rows: the gap is left out, while the error value is written as
        // 65535.
        const QList<std::tuple<qint64, int, int>> expected{{t0, 1, 500}, {t0 + 1999, 7, 65535}, {t0 + 600'000, 249, 0}};
        QCOMPARE(lines.size(), expected.size());
        for (qsizetype i = 0; i < lines.size(); ++i) {
            QVERIFY(lines[i].endsWith('\r'));
            const QList<QByteArray> fields = lines[i].chopped(1).split(',');
            QCOMPARE(fields.size(), 3);
            // "2026-07-01T12:00:00.005+02:00": milliseconds and the offset of that moment.
            QCOMPARE(fields[0].size(), qsizetype(29));
            const QDateTime at = QDateTime::fromString(QString::fromLatin1(fields[0]), Qt::ISODateWithMs);
            QVERIFY2(at.isValid(), fields[0].constData());
            // Compared as a moment, not as text, so the test holds in whatever time zone it runs.
            QCOMPARE(at.toMSecsSinceEpoch(), std::get<0>(expected[i]));
            QCOMPARE(fields[1].toInt(), std::get<1>(expected[i]));
            QCOMPARE(fields[2].toInt(), std::get<2>(expected[i]));
        }
    }

    void csvFailureLeavesTheOldFile()
    {
        QTemporaryDir dir;
        TrendRing ring(4, 1000);
        ring.addReading(0, 1, 500);
        // A file where the folder should be: nothing can be written beneath it.
        const QString blocker = dir.filePath(QStringLiteral("not-a-folder"));
        {
            // The inner block closes the file, so its bytes are on disk before the export is
            // tried.
            QFile file(blocker);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("kept\n");
        }
        QString error;
        QVERIFY(!writeTrendCsv(blocker + QStringLiteral("/trend.csv"), ring, &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(fileBytes(blocker), QByteArray("kept\n"));
    }

    // The CSV's times, written by hand from an offset asked once a quarter hour, read as Qt's
    // own local time reads, through a year of zones with daylight saving, half-hour and
    // quarter-hour offsets and a change of 30 minutes.
    void csvTimesAgreeWithQtsLocalTime_data()
    {
        QTest::addColumn<QByteArray>("zone");
        for (const char *zone : {"UTC", "Europe/Berlin", "America/St_Johns", "Asia/Kathmandu", "Australia/Lord_Howe",
                                 "America/Santiago"})
            QTest::newRow(zone) << QByteArray(zone);
    }

    void csvTimesAgreeWithQtsLocalTime()
    {
        QFETCH(QByteArray, zone);
        const QByteArray before = qgetenv("TZ");
        qputenv("TZ", zone);
        // The C library reads TZ again on this call, so code that asks it for local time follows
        // the new zone.
        tzset();
        // QCOMPARE returns from the function at a mismatch; a guard runs on that way out too,
        // where a closing statement would be skipped.
        const auto restore = qScopeGuard([&before] {
            qputenv("TZ", before);
            tzset();
        });
        LocalTimeText writer;
        const qint64 from = QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
        const qint64 to = QDateTime(QDate(2027, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
        // 997 s and 7 ms apart: every second and millisecond in turn, every quarter hour hit.
        for (qint64 ms = from; ms < to; ms += 997'007) {
            const QDateTime local = QDateTime::fromMSecsSinceEpoch(ms);
            const int offset = local.offsetFromUtc() / 60;
            // The sign is taken apart from the figures: -210 minutes gives "-", then 210 / 60 = 3
            // and 210 % 60 = 30, so "-03:30". Dividing the signed value would put a minus into the
            // minutes as well.
            const QString expected = local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"))
                + QStringLiteral("%1%2:%3").arg(QChar(offset < 0 ? u'-' : u'+')).arg(std::abs(offset) / 60, 2, 10, QLatin1Char('0')).arg(std::abs(offset) % 60, 2, 10, QLatin1Char('0'));
            char text[LocalTimeText::kLength];
            writer.write(text, ms);
            // The length is passed along because the buffer holds just the kLength characters,
            // with no room for a terminator.
            QCOMPARE(QString::fromLatin1(text, LocalTimeText::kLength), expected);
        }
    }

    void localIsoTimeHasMillisecondsAndOffset()
    {
        const qint64 ms = QDateTime(QDate(2026, 12, 31), QTime(9, 30, 18, 7)).toMSecsSinceEpoch();
        const QString text = QString::fromStdString(localIsoTime(ms));
        QVERIFY2(text.startsWith(QStringLiteral("2026-12-31T09:30:18.007")), qPrintable(text));
        // 23 characters of date and time and 6 of offset. The offset depends on the machine's
        // zone, so only its sign is checked, at index 23; in UTC this asks for "+00:00" and rules
        // out a "Z".
        QCOMPARE(text.size(), qsizetype(29));
        QVERIFY(text.at(23) == u'+' || text.at(23) == u'-');
    }
};

// Runs the tests without an application object, which suffices as nothing here needs an event loop
// or a window.
QTEST_APPLESS_MAIN(TestTrend)
#include "tst_trend.moc"

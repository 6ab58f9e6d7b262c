/*
 * Picks round tick steps for the trend's two axes. The time side shifts epoch milliseconds by the
 * local offset, takes a step from a fixed table and shifts back, so its results are epoch times
 * again; the value side rounds a raw step up to 1, 2, 5 or 10 times a power of ten.
 */
#include "trend/trend_axes.h"

#include <QDateTime>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr qint64 kSecond = 1000;
constexpr qint64 kMinute = 60 * kSecond;
constexpr qint64 kHour = 60 * kMinute;
constexpr std::array<qint64, 18> kSteps{1 * kSecond,  2 * kSecond,  5 * kSecond,  10 * kSecond, 15 * kSecond,
                                        30 * kSecond, 1 * kMinute,  2 * kMinute,  5 * kMinute,  10 * kMinute,
                                        15 * kMinute, 30 * kMinute, 1 * kHour,    2 * kHour,    3 * kHour,
                                        6 * kHour,    12 * kHour,   24 * kHour};

// Plain division truncates toward zero, which is one too high for an inexact negative quotient: -7
// / 5 gives -1, and this returns -2.
qint64 floorDiv(qint64 a, qint64 b)
{
    const qint64 q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

qint64 ceilDiv(qint64 a, qint64 b)
{
    return -floorDiv(-a, b);
}

qint64 tickCount(qint64 fromMs, qint64 toMs, qint64 step)
{
    // Both ends count: 1000 to 5000 by 2000 gives 2 - 1 + 1 = 2 ticks.
    return floorDiv(toMs, step) - ceilDiv(fromMs, step) + 1;
}

double niceStep(double raw)
{
    if (!(raw > 0))
        return 1;
    // A raw step of 37 has power 10 and fraction 3.7, so it becomes 50.
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    const double fraction = raw / power;
    const double nice = fraction <= 1 ? 1 : fraction <= 2 ? 2 : fraction <= 5 ? 5 : 10;
    return std::max(1.0, nice * power);
}

} // namespace

TimeTicks chooseTimeTicks(qint64 fromMs, qint64 toMs, int maxTicks, qint64 offsetMs)
{
    const qint64 from = fromMs + offsetMs;
    const qint64 to = std::max(fromMs, toMs) + offsetMs;
    // The day stands even when it puts more than maxTicks ticks in the span.
    qint64 step = kSteps.back();
    for (const qint64 candidate : kSteps) {
        if (tickCount(from, to, candidate) <= std::max(maxTicks, 1)) {
            step = candidate;
            break;
        }
    }
    return {step, ceilDiv(from, step) * step - offsetMs};
}

QString timeTickLabel(qint64 atMs, qint64 stepMs, bool withDate)
{
    const QString time = stepMs < kMinute ? QStringLiteral("HH:mm:ss") : QStringLiteral("HH:mm");
    return QDateTime::fromMSecsSinceEpoch(atMs).toString(withDate ? QStringLiteral("MM-dd ") + time : time);
}

qint64 localMidnight(qint64 atMs)
{
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(atMs);
    return local.date().startOfDay().toMSecsSinceEpoch();
}

bool crossesMidnight(qint64 fromMs, qint64 toMs)
{
    return toMs > fromMs && localMidnight(toMs) > fromMs;
}

ValueScale chooseValueScale(std::uint16_t min, std::uint16_t max, int maxTicks)
{
    double lo = std::min(min, max);
    double hi = std::max(min, max);
    const double spread = hi - lo;
    // 100 to 300 with maxTicks 4: the margin of 10 widens it to 90 to 310, the raw step 55 becomes
    // 100, and the ends round out to 0 and 400.
    const double margin = spread > 0 ? spread / 20 : std::max(1.0, hi / 20);
    lo = std::max(0.0, lo - margin);
    hi += margin;

    const double step = niceStep((hi - lo) / std::max(maxTicks, 1));
    return {std::floor(lo / step) * step, std::ceil(hi / step) * step, step};
}

ValueScale valueTicks(double low, double high, int maxTicks)
{
    return {low, high, niceStep((high - low) / std::max(maxTicks, 1))};
}

#include "trend/trend_axes.h"

#include <QDateTime>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr qint64 kSecond = 1000;
constexpr qint64 kMinute = 60 * kSecond;
constexpr std::array<qint64, 13> kSteps{1 * kSecond,  2 * kSecond,  5 * kSecond,  10 * kSecond, 15 * kSecond,
                                        30 * kSecond, 1 * kMinute,  2 * kMinute,  5 * kMinute,  10 * kMinute,
                                        15 * kMinute, 30 * kMinute, 60 * kMinute};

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
    return floorDiv(toMs, step) - ceilDiv(fromMs, step) + 1;
}

} // namespace

TimeTicks chooseTimeTicks(qint64 fromMs, qint64 toMs, int maxTicks, qint64 offsetMs)
{
    const qint64 from = fromMs + offsetMs;
    const qint64 to = std::max(fromMs, toMs) + offsetMs;
    qint64 step = kSteps.back();
    for (const qint64 candidate : kSteps) {
        if (tickCount(from, to, candidate) <= std::max(maxTicks, 1)) {
            step = candidate;
            break;
        }
    }
    return {step, ceilDiv(from, step) * step - offsetMs};
}

QString timeTickLabel(qint64 atMs, qint64 stepMs)
{
    return QDateTime::fromMSecsSinceEpoch(atMs).toString(stepMs < kMinute ? QStringLiteral("HH:mm:ss")
                                                                         : QStringLiteral("HH:mm"));
}

ValueScale chooseValueScale(std::uint16_t min, std::uint16_t max, int maxTicks)
{
    double lo = std::min(min, max);
    double hi = std::max(min, max);
    const double spread = hi - lo;
    const double margin = spread > 0 ? spread / 20 : std::max(1.0, hi / 20);
    lo = std::max(0.0, lo - margin);
    hi += margin;

    const double raw = (hi - lo) / std::max(maxTicks, 1);
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    const double fraction = raw / power;
    const double nice = fraction <= 1 ? 1 : fraction <= 2 ? 2 : fraction <= 5 ? 5 : 10;
    const double step = std::max(1.0, nice * power);
    return {std::floor(lo / step) * step, std::ceil(hi / step) * step, step};
}

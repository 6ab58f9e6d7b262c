#pragma once

#include <QtGlobal>

#include <array>
#include <cstddef>
#include <iterator>

// What came of one request sent to a station: its reply answered it, did not come, came with
// a bad CRC, was an exception reply, or was some other thing than the reply.
enum class AttemptOutcome { Answer, NoReply, CrcError, Exception, Malformed };

// Each outcome with its names, in the enum's order: the word of the health table's column, the
// key of --stats-json, the value of the metrics' outcome label. Scripts and dashboards read the
// keys and labels as they are. A new outcome is a value above and its row here.
struct OutcomeName
{
    AttemptOutcome outcome;
    const char *word;
    const char *jsonKey;
    const char *metricLabel;
};
inline constexpr OutcomeName OutcomeNames[] = {
    {AttemptOutcome::Answer, "answered", "answered", "answered"},
    {AttemptOutcome::NoReply, "no-reply", "no_reply", "no_reply"},
    {AttemptOutcome::CrcError, "crc", "crc_errors", "crc_error"},
    {AttemptOutcome::Exception, "exception", "exceptions", "exception"},
    {AttemptOutcome::Malformed, "malformed", "malformed", "malformed"},
};
inline constexpr std::size_t AttemptOutcomeCount = std::size(OutcomeNames);

constexpr bool namedInOrder()
{
    for (std::size_t i = 0; i < AttemptOutcomeCount; ++i) {
        if (std::size_t(OutcomeNames[i].outcome) != i)
            return false;
    }
    return true;
}
static_assert(namedInOrder(), "OutcomeNames lists every outcome once, in the enum's order");

// One station's requests counted by their outcome: the one record the master keeps, the health
// table and --stats-json print, and the plant's outputs export. Every request sent has one
// outcome, so sent() is their sum.
struct OutcomeCounts
{
    std::array<qint64, AttemptOutcomeCount> byOutcome{};

    qint64 &operator[](AttemptOutcome outcome) { return byOutcome[std::size_t(outcome)]; }
    qint64 operator[](AttemptOutcome outcome) const { return byOutcome[std::size_t(outcome)]; }
    qint64 sent() const
    {
        qint64 sum = 0;
        for (const qint64 count : byOutcome)
            sum += count;
        return sum;
    }
    bool operator==(const OutcomeCounts &) const = default;
};

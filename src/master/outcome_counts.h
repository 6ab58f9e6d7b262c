#pragma once

#include <QtGlobal>

#include <array>
#include <cstddef>

// What came of one request sent to a station: its reply answered it, was an exception reply,
// did not come, came with a bad CRC, or was some other thing than the reply.
enum class AttemptOutcome { Answer, NoReply, CrcError, Exception, Malformed };
inline constexpr std::size_t AttemptOutcomeCount = 5;

// The names of each outcome, indexed by it: the word of the health table's column, the key of
// --stats-json, the value of the metrics' outcome label. Scripts and dashboards read the keys
// and labels as they are.
struct OutcomeName
{
    const char *word;
    const char *jsonKey;
    const char *metricLabel;
};
inline constexpr std::array<OutcomeName, AttemptOutcomeCount> OutcomeNames{{
    {"answered", "answered", "answered"},
    {"no-reply", "no_reply", "no_reply"},
    {"crc", "crc_errors", "crc_error"},
    {"exception", "exceptions", "exception"},
    {"malformed", "malformed", "malformed"},
}};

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

// Every outcome, in the order of OutcomeNames, for loops over the record.
inline constexpr std::array<AttemptOutcome, AttemptOutcomeCount> AllOutcomes{
    AttemptOutcome::Answer, AttemptOutcome::NoReply, AttemptOutcome::CrcError, AttemptOutcome::Exception,
    AttemptOutcome::Malformed};

/*
 * Simulates several sensors sharing a line: a request is offered to each of them, their replies
 * are grouped by start delay, and a group of more than one becomes a single collided frame. Jig
 * changes, unplugging and mishearing are applied before a sensor handles the request; upload
 * timers are adjusted after all have handled it. Per-sensor faults and counters go by the home
 * address, while a frame is matched by the address a sensor has now. Active uploads take a
 * separate path, driven by each station's timer.
 */
#include "sensor_bus.h"

#include "collision.h"
#include "misheard_rate.h"

#include <algorithm>
#include <map>

namespace {

// Sensors of one bus are not in step: each sees the light at its own point of the drift, and a
// twin half a period away from its sibling.
constexpr double kPhaseStepSeconds = 13;
constexpr double kTwinPhaseSeconds = 30;
// Stations are seeded with seed + index, so the offsets give twins and jitter seeds of their own:
// with seed 5, the station at index 2 gets 7, its twin 1007, and the jitter generator 2005.
constexpr std::uint64_t kTwinSeedOffset = 1000;
constexpr std::uint64_t kJitterSeedOffset = 2000;

std::string hexBytes(std::span<const std::uint8_t> bytes)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    for (const std::uint8_t byte : bytes) {
        if (!text.empty())
            text += ' ';
        text += digits[byte >> 4];
        text += digits[byte & 0x0F];
    }
    return text;
}

void addNote(std::string &notes, const std::string &note)
{
    if (note.empty())
        return;
    if (!notes.empty())
        notes += ", ";
    notes += note;
}

std::string parameterList(const RegisterMap &registers)
{
    std::string text;
    for (int p = 0; p < RegisterMap::ParameterCount; ++p)
        text += (p ? " " : "") + std::to_string(registers.parameter(static_cast<RegisterMap::Parameter>(p)));
    return text;
}

} // namespace

std::unique_ptr<Station> SensorBus::newStation(std::uint8_t address, std::optional<std::uint64_t> seed, double phase,
                                               Clock::time_point start) const
{
    auto station = std::make_unique<Station>(address, LightModel(m_options.lux, seed, phase), start, m_options.intervalUnitMs);
    station->registers().setNoEffect(m_options.noEffect);
    return station;
}

// Does nothing while the jig's number equals the one last seen. Going from 2 to 3 removes sensor 2
// and adds 3 in one call; 0 means an empty jig. A sensor plugged in again is a new station at the
// jig's address, without the parameters written to it before.
std::string SensorBus::followJig(Clock::time_point now)
{
    const int plugged = m_jig->plugged();
    if (plugged == m_jigNumber)
        return {};
    std::string note;
    const auto inJig = std::ranges::find_if(m_sensors, [this](const Sensor &s) { return s.jigNumber == m_jigNumber; });
    if (m_jigNumber != 0 && inJig != m_sensors.end()) {
        // Built before the erase, which destroys the station the address and parameters are read
        // from.
        note = "jig: sensor " + std::to_string(m_jigNumber) + " unplugged at address "
            + std::to_string(inJig->station->address()) + ", parameters " + parameterList(inJig->station->registers());
        m_sensors.erase(inJig);
    }
    m_jigNumber = plugged;
    if (plugged != 0) {
        const auto seed = m_options.seed ? std::optional<std::uint64_t>(*m_options.seed + std::uint64_t(plugged)) : std::nullopt;
        m_sensors.push_back({newStation(m_jig->address(), seed, 0, now), m_jig->address(), false, plugged});
        addNote(note, "jig: sensor " + std::to_string(plugged) + " plugged in at address " + std::to_string(m_jig->address()));
    }
    return note;
}

// Options and faults are held by reference, so the options must outlive the bus.
SensorBus::SensorBus(const Options &options, Clock::time_point start)
    : m_options(options), m_faults(options.faults),
      m_jitter(options.seed ? *options.seed + kJitterSeedOffset : std::random_device{}()),
      m_tally(options.busAddresses())
{
    if (options.baud)
        m_silence = LineTiming(*options.baud).frameSilence;
    if (!options.jigFile.empty())
        m_jig.emplace(options.jigFile, options.jigAddress);
    const auto seedFor = [&options](std::uint64_t offset) -> std::optional<std::uint64_t> {
        if (!options.seed)
            return std::nullopt;
        return *options.seed + offset;
    };
    const auto addresses = options.busAddresses();
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        const std::uint8_t address = addresses[i];
        const double phase = kPhaseStepSeconds * static_cast<double>(i);
        m_sensors.push_back({newStation(address, seedFor(i), phase, start), address, false});
        if (m_faults.twins.contains(address))
            m_sensors.push_back({newStation(address, seedFor(kTwinSeedOffset + i), phase + kTwinPhaseSeconds, start), address, true});
    }
}

// A turnaround set for this station wins over the one for all; only the default gets random
// jitter. The silence already kept is subtracted, with zero as the floor. Lateness is added after
// the floor and so counts in full: 10 ms turnaround, 4 ms silence and 50 ms late give 56 ms.
Clock::duration SensorBus::replyDelay(std::uint8_t home)
{
    using Ms = std::chrono::duration<double, std::milli>;
    Ms turnaround{Options::kDefaultTurnaroundMs};
    if (const auto it = m_options.turnaroundMs.find(home); it != m_options.turnaroundMs.end())
        turnaround = Ms(it->second);
    else if (m_options.turnaroundAllMs)
        turnaround = Ms(*m_options.turnaroundAllMs);
    else
        turnaround += Ms(std::uniform_real_distribution<double>(-Options::kDefaultJitterMs, Options::kDefaultJitterMs)(m_jitter));
    Clock::duration delay = std::max(Clock::duration::zero(), std::chrono::duration_cast<Clock::duration>(turnaround) - m_silence);
    if (const auto late = m_faults.lateMs.find(home); late != m_faults.lateMs.end())
        delay += std::chrono::milliseconds(late->second);
    return delay;
}

// The sensor is matched by its current address but counted under its home, so a station
// readdressed from 5 to 9 keeps row 5. Null means an empty frame or an address no sensor has. The
// pointer is held across later row() calls, so the tally must keep its rows in place.
StationCounts *SensorBus::rowFor(std::span<const std::uint8_t> frame)
{
    if (frame.empty())
        return nullptr;
    if (frame[0] == FaultTally::kAddressRead)
        return &m_tally.row(FaultTally::kAddressRead);
    for (const Sensor &s : m_sensors)
        if (s.station->address() == frame[0])
            return &m_tally.row(s.home);
    return nullptr;
}

SensorBus::Served SensorBus::serve(std::span<const std::uint8_t> frame, std::optional<int> masterBaud,
                                   Clock::time_point now)
{
    Served served;
    std::string notes = m_jig ? followJig(now) : std::string();
    StationCounts *row = rowFor(frame);
    // Counted before the unplug check below: with a limit of 3, requests 1 to 3 leave the station
    // in place and the fourth removes it before it can answer.
    if (row)
        ++row->requests;
    for (const auto &[home, after] : m_options.unplugAfter) {
        if (m_tally.row(home).requests <= after)
            continue;
        // A twin shares its sibling's home and goes with it; the jig's sensor stays. On later
        // requests nothing is left to erase, so the note appears once.
        if (std::erase_if(m_sensors, [home](const Sensor &s) { return s.home == home && s.jigNumber == 0; }) > 0)
            addNote(notes, "station " + std::to_string(home) + " unplugged after " + std::to_string(after) + " requests");
    }

    std::vector<std::uint8_t> heard(frame.begin(), frame.end());
    // The row was chosen from the bytes as sent, so a misheard request still counts for the
    // station it was meant for. An unknown master rate leaves the sensors with an empty frame.
    if (m_faults.lineBaud && masterBaud != m_faults.lineBaud) {
        heard = masterBaud ? misheard(frame, *masterBaud, *m_faults.lineBaud) : std::vector<std::uint8_t>{};
        if (row)
            ++row->wrongRate;
        addNote(notes, "sent at " + (masterBaud ? std::to_string(*masterBaud) + " baud" : std::string("a rate of no standard"))
                           + ", the sensors speak " + std::to_string(*m_faults.lineBaud) + ": heard as "
                           + (heard.empty() ? std::string("nothing") : hexBytes(heard)));
    }

    // Who answers, and when: sensors that send with the same delay send at once, and collide;
    // a twin keeps its sibling's time, and starts a character after it.
    std::map<Clock::duration, std::vector<const Sensor *>> senders;
    std::map<std::uint8_t, Clock::duration> delayOf;
    // Both this map and senders hold pointers into m_sensors, so no sensor may be added or removed
    // from here until the replies are built.
    std::map<const Sensor *, Bytes> replies;
    std::string ignoredNote;
    bool ignoredNoteFromAddressee = false;
    bool anyAnswer = false;
    for (const Sensor &s : m_sensors) {
        const bool addressee = !heard.empty() && s.station->address() == heard[0];
        SlaveAnswer answer = s.station->handle(heard, now);
        if (!answer.reply) {
            // The note of the sensor the frame was for says most about why no one answered.
            if (ignoredNote.empty() || (addressee && !ignoredNoteFromAddressee)) {
                ignoredNote = answer.note;
                ignoredNoteFromAddressee = addressee;
            }
            continue;
        }
        anyAnswer = true;
        StationCounts &counts = row ? *row : m_tally.row(s.home);
        // A silent sensor has already handled the request, so whatever that changed in it stays
        // changed; only the reply is dropped.
        if (m_faults.silent.contains(s.home)) {
            ++counts.silent;
            addNote(notes, "station " + std::to_string(s.home) + (s.twin ? "'s twin" : "") + " silent, no answer");
            continue;
        }
        // The delay is drawn once per home and reused: a second draw of jitter would put the twin
        // in a group of its own, and collide() would not get the two together.
        if (!delayOf.contains(s.home))
            delayOf[s.home] = replyDelay(s.home);
        senders[delayOf[s.home]].push_back(&s);
        replies[&s] = std::move(*answer.reply);
    }
    if (!anyAnswer)
        addNote(notes, ignoredNote);

    for (const auto &[delay, group] : senders) {
        Outgoing out;
        out.delay = delay;
        out.row = row ? row : &m_tally.row(group.front()->home);
        if (group.size() == 1) {
            out.frame = std::move(replies[group.front()]);
            // In Modbus the top bit of the function code marks an exception, such as 0x83 in
            // answer to 0x03.
            if (out.frame.size() > 1 && (out.frame[1] & 0x80))
                ++out.row->exceptions;
        } else {
            std::vector<Transmission> frames;
            std::string who;
            for (const Sensor *s : group) {
                frames.push_back({std::move(replies[s]), s->twin ? std::size_t{1} : std::size_t{0}});
                addNote(who, s->twin ? "twin of " + std::to_string(s->home) : std::to_string(s->home));
            }
            out.frame = collide(frames);
            ++out.row->collided;
            out.note = "collision of stations " + who + ": bitwise AND";
        }
        ++out.row->replies;
        if (const auto late = m_faults.lateMs.find(group.front()->home); late != m_faults.lateMs.end()) {
            ++out.row->late;
            addNote(out.note, "station " + std::to_string(group.front()->home) + " late by " + std::to_string(late->second) + " ms");
        }
        served.frames.push_back(std::move(out));
    }
    // All sensors get the same now, so those given the same upload interval by one request become
    // due at the same moment, and uploads() can collide them.
    for (Sensor &s : m_sensors)
        s.station->followUploadSettings(now);
    served.note = notes;
    return served;
}

std::vector<SensorBus::Outgoing> SensorBus::uploads(Clock::time_point now, bool deliver)
{
    // Sensors at one address whose periods were started by one write send at the same moment.
    std::map<std::uint8_t, std::vector<std::pair<const Sensor *, Bytes>>> byAddress;
    std::vector<std::uint8_t> order;
    for (const Sensor &s : m_sensors) {
        auto frame = s.station->upload(now);
        // Checked after upload(), which moves the timer on: a frame that is not delivered is
        // dropped here and does not come later.
        if (!frame || !deliver || m_faults.silent.contains(s.home))
            continue;
        const std::uint8_t address = s.station->address();
        if (!byAddress.contains(address))
            order.push_back(address);
        byAddress[address].emplace_back(&s, std::move(*frame));
    }
    std::vector<Outgoing> out;
    for (const std::uint8_t address : order) {
        auto &group = byAddress[address];
        Outgoing o;
        o.row = &m_tally.row(group.front().first->home);
        o.note = "active upload";
        ++o.row->uploads;
        if (group.size() == 1) {
            o.frame = std::move(group.front().second);
        } else {
            std::vector<Transmission> frames;
            std::string who;
            for (auto &[s, frame] : group) {
                frames.push_back({std::move(frame), s->twin ? std::size_t{1} : std::size_t{0}});
                addNote(who, s->twin ? "twin of " + std::to_string(s->home) : std::to_string(s->home));
            }
            o.frame = collide(frames);
            ++o.row->collided;
            o.note += ", collision of stations " + who + ": bitwise AND";
        }
        out.push_back(std::move(o));
    }
    return out;
}

// The earliest timer of all sensors, silent ones included, or empty when none is running.
// uploads() has to serve the silent ones' timers as well, or this time would stay in the past.
std::optional<Clock::time_point> SensorBus::nextUpload() const
{
    std::optional<Clock::time_point> next;
    for (const Sensor &s : m_sensors)
        if (const auto t = s.station->nextUpload(); t && (!next || *t < *next))
            next = t;
    return next;
}

std::vector<std::string> SensorBus::summary() const
{
    std::map<std::uint8_t, std::uint8_t> addressNow;
    // A twin has its sibling's home as key and would overwrite the sibling's address. A home
    // missing from the map has no sensor left on the line.
    for (const Sensor &s : m_sensors)
        if (!s.twin)
            addressNow[s.home] = s.station->address();
    std::vector<std::string> lines = m_tally.summary(addressNow);
    for (const Sensor &s : m_sensors) {
        if (s.jigNumber != 0)
            lines.push_back("jig: sensor " + std::to_string(s.jigNumber) + " in the jig at address "
                            + std::to_string(s.station->address()) + ", parameters " + parameterList(s.station->registers()));
    }
    return lines;
}

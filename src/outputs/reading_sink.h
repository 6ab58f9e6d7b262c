#pragma once

struct Reading;
struct StationHealth;

// Where the watch hands each reading and the counters behind it. Called on the watch's own
// thread between exchanges: an implementation returns at once and never waits for a peer (a
// broker, a scraper), since the next query's time does not move for it.
class ReadingSink
{
public:
    virtual ~ReadingSink() = default;
    virtual void reading(const Reading &reading) = 0;
    virtual void health(const StationHealth &) {}
};

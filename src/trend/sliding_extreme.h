#pragma once

#include <QtGlobal>

#include <cstdint>
#include <memory>

// The lowest (or highest) value in a run of entries that gains entries at its back and loses
// them at its front, as the trend's ring does: a queue of the entries that may yet become the
// extreme, each better than every one after it. A new value removes the ones it beats from the
// back; the front is the extreme. Each entry is queued and removed once, so that no change
// ever searches the run. The queue's storage is allocated once, at the run's capacity.
class SlidingExtreme
{
public:
    SlidingExtreme(qsizetype capacity, bool highest);

    // seq: the entry's number, rising by one or more from push to push.
    void push(qint64 seq, std::uint16_t value);
    // The entries numbered below firstSeq have left the run.
    void dropBefore(qint64 firstSeq);
    void clear() { m_size = 0; }

    bool isEmpty() const { return m_size == 0; }
    std::uint16_t value() const { return item(0).value; }
    std::size_t bytesAllocated() const { return std::size_t(m_capacity) * sizeof(Item); }

private:
    struct Item
    {
        qint64 seq;
        std::uint16_t value;
    };
    Item &item(qsizetype i) const { return m_items[(m_first + i) % m_capacity]; }
    bool beats(std::uint16_t a, std::uint16_t b) const { return m_highest ? a >= b : a <= b; }

    std::unique_ptr<Item[]> m_items;
    qsizetype m_capacity;
    qsizetype m_first = 0;
    qsizetype m_size = 0;
    bool m_highest;
};

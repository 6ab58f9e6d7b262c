#include "trend/sliding_extreme.h"

#include <algorithm>

SlidingExtreme::SlidingExtreme(qsizetype capacity, bool highest)
    // Default-initialised: the pages are not touched until the queue reaches them.
    : m_items(new Item[std::size_t(std::max<qsizetype>(capacity, 1))]),
      m_capacity(std::max<qsizetype>(capacity, 1)), m_highest(highest)
{
}

void SlidingExtreme::push(qint64 seq, std::uint16_t value)
{
    // An older entry that the new one equals or beats can never be the extreme again: the new
    // one stays in the run at least as long.
    while (m_size > 0 && beats(value, item(m_size - 1).value))
        --m_size;
    if (m_size == m_capacity) { // more entries than the run holds: the oldest has left it
        m_first = (m_first + 1) % m_capacity;
        --m_size;
    }
    item(m_size) = {seq, value};
    ++m_size;
}

void SlidingExtreme::dropBefore(qint64 firstSeq)
{
    while (m_size > 0 && item(0).seq < firstSeq) {
        m_first = (m_first + 1) % m_capacity;
        --m_size;
    }
}

#pragma once

#include "outputs/mqtt_message.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

// The readings that the broker has not yet acknowledged, oldest first. A reading is one or
// more messages; it leaves the queue once the broker has acknowledged each of them (QoS 1),
// in the order the readings came. At most `limit` readings are kept: a new one past it
// pushes out the oldest, which is counted as dropped when it was never sent, and as
// unconfirmed when it was sent (on this connection or a lost one) without an acknowledgement:
// such a reading may well have reached the broker. Not thread-safe: its owner locks.
class PublishQueue
{
public:
    struct Message
    {
        std::uint64_t reading; // which reading it belongs to, for acknowledged()
        MqttMessage message;
    };

    explicit PublishQueue(std::size_t limit);

    void push(std::vector<MqttMessage> messages);
    // The oldest messages not yet handed out, whole readings only, while no more than
    // `window` messages wait for their acknowledgement; they count as handed out from here.
    std::vector<Message> takeUnsent(std::size_t window);
    // The broker acknowledged one message of this reading.
    void acknowledged(std::uint64_t reading);
    // The connection is gone: every reading still here goes out again, oldest first, on the
    // next connection; what was handed out and not acknowledged may arrive twice.
    void resendAll();

    std::size_t size() const { return m_items.size(); }
    bool empty() const { return m_items.empty(); }
    // Readings wait that the window did not let out yet.
    bool hasUnsent() const { return m_handedOut < m_items.size(); }
    std::size_t awaitingAck() const { return m_awaitingAck; }
    // Pushed out before it was ever sent.
    std::uint64_t dropped() const { return m_dropped; }
    // Pushed out after it was sent and before the broker acknowledged it.
    std::uint64_t unconfirmed() const { return m_unconfirmed; }
    std::uint64_t delivered() const { return m_delivered; }

private:
    struct Item
    {
        std::vector<MqttMessage> messages;
        std::size_t unacknowledged = 0;
        bool handedOut = false;
        bool sent = false; // handed out at least once, on this connection or a lost one
    };

    std::size_t m_limit;
    std::deque<Item> m_items;
    std::uint64_t m_firstReading = 0; // the number of m_items.front()
    std::size_t m_handedOut = 0;      // the first m_handedOut items have been handed out
    std::size_t m_awaitingAck = 0;
    std::uint64_t m_dropped = 0;
    std::uint64_t m_unconfirmed = 0;
    std::uint64_t m_delivered = 0;
};

/*
 * Keeps the readings in a deque whose first m_handedOut items are handed out and whose rest wait.
 * takeUnsent moves that boundary back, acknowledged removes finished readings at the front, and
 * resendAll sets the boundary to zero. A reading's number is m_firstReading plus its index, so
 * each pop_front needs an increment.
 */
#include "outputs/publish_queue.h"

#include <algorithm>

// With a limit of 0, push would call front() on an empty deque.
PublishQueue::PublishQueue(std::size_t limit) : m_limit(std::max<std::size_t>(limit, 1))
{
}

void PublishQueue::push(std::vector<MqttMessage> messages)
{
    if (m_items.size() == m_limit) {
        const Item &oldest = m_items.front();
        if (oldest.handedOut) {
            m_awaitingAck -= oldest.unacknowledged;
            --m_handedOut;
        }
        ++(oldest.sent ? m_unconfirmed : m_dropped);
        m_items.pop_front();
        ++m_firstReading;
    }
    m_items.push_back(Item{std::move(messages), 0, false, false});
}

std::vector<PublishQueue::Message> PublishQueue::takeUnsent(std::size_t window)
{
    std::vector<Message> taken;
    while (m_handedOut < m_items.size()) {
        // With a window of 10 and readings of 4 messages, two go out (8 waiting) and the third
        // stays, as 8 + 4 is over 10.
        Item &item = m_items[m_handedOut];
        // One reading at least whenever nothing waits, however many messages it has.
        if (m_awaitingAck > 0 && m_awaitingAck + item.messages.size() > window)
            break;
        for (const MqttMessage &message : item.messages)
            taken.push_back(Message{m_firstReading + m_handedOut, message});
        item.handedOut = true;
        item.sent = true;
        item.unacknowledged = item.messages.size();
        m_awaitingAck += item.messages.size();
        ++m_handedOut;
    }
    return taken;
}

void PublishQueue::acknowledged(std::uint64_t reading)
{
    // A reading pushed out by newer ones while it waited, or one handed out on a connection
    // since lost, has nothing left to acknowledge.
    if (reading < m_firstReading || reading - m_firstReading >= m_handedOut)
        return;
    Item &item = m_items[std::size_t(reading - m_firstReading)];
    if (item.unacknowledged == 0)
        return;
    --item.unacknowledged;
    --m_awaitingAck;
    // If reading 8 is complete before reading 7, it stays until 7 is too; then both leave and
    // count as delivered.
    while (!m_items.empty() && m_items.front().handedOut && m_items.front().unacknowledged == 0) {
        m_items.pop_front();
        ++m_firstReading;
        --m_handedOut;
        ++m_delivered;
    }
}

void PublishQueue::resendAll()
{
    // sent stays true, so a reading pushed out later still counts as unconfirmed.
    for (std::size_t i = 0; i < m_handedOut; ++i) {
        m_items[i].handedOut = false;
        m_items[i].unacknowledged = 0;
    }
    m_handedOut = 0;
    m_awaitingAck = 0;
}

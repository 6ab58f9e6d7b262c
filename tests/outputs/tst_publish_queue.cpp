// The queue of readings not yet acknowledged: whole readings handed out within the window, in
// order; acknowledgements that free the oldest; the bound, which drops the oldest even while it
// waits for its acknowledgement; a lost connection that hands everything out again.

#include "outputs/publish_queue.h"

#include <QTest>

namespace {

// A reading of `messages` messages, its payloads "<reading>.<message>".
std::vector<MqttMessage> readingOf(int number, int messages = 2)
{
    std::vector<MqttMessage> result;
    for (int m = 0; m < messages; ++m)
        result.push_back({"t", QByteArray::number(number) + '.' + QByteArray::number(m), false});
    return result;
}

QByteArrayList payloads(const std::vector<PublishQueue::Message> &messages)
{
    QByteArrayList list;
    for (const PublishQueue::Message &m : messages)
        list += m.message.payload;
    return list;
}

} // namespace

class TestPublishQueue : public QObject
{
    Q_OBJECT

private slots:
    void windowHandsOutWholeReadingsInOrder();
    void boundDropsTheOldestEvenWhileItWaits();
    void lostConnectionHandsOutAgain();
    void sentReadingsPushedOutAreCountedApart();
};

void TestPublishQueue::windowHandsOutWholeReadingsInOrder()
{
    PublishQueue queue(10);
    for (int i = 1; i <= 4; ++i)
        queue.push(readingOf(i));
    // 5 messages fit; the third reading's second would not: it waits whole.
    const std::vector<PublishQueue::Message> first = queue.takeUnsent(5);
    QCOMPARE(payloads(first), (QByteArrayList{"1.0", "1.1", "2.0", "2.1"}));
    QVERIFY(queue.hasUnsent());
    QVERIFY(queue.takeUnsent(5).empty());
    // The second reading acknowledged before the first: nothing leaves until the first has.
    queue.acknowledged(first[2].reading);
    queue.acknowledged(first[3].reading);
    QCOMPARE(queue.delivered(), 0u);
    queue.acknowledged(first[0].reading);
    queue.acknowledged(first[1].reading);
    QCOMPARE(queue.delivered(), 2u);
    QCOMPARE(queue.size(), 2u);
    QCOMPARE(payloads(queue.takeUnsent(5)), (QByteArrayList{"3.0", "3.1", "4.0", "4.1"}));
    // A reading larger than the window still goes out when nothing waits.
    PublishQueue small(10);
    small.push(readingOf(1, 3));
    QCOMPARE(small.takeUnsent(2).size(), 3u);
}

void TestPublishQueue::boundDropsTheOldestEvenWhileItWaits()
{
    PublishQueue queue(3);
    for (int i = 1; i <= 3; ++i)
        queue.push(readingOf(i));
    const std::vector<PublishQueue::Message> out = queue.takeUnsent(2);
    QCOMPARE(queue.awaitingAck(), 2u);
    queue.push(readingOf(4));
    queue.push(readingOf(5));
    // Reading 1 was handed out, and may have reached the broker; reading 2 never went.
    QCOMPARE(queue.dropped(), 1u);
    QCOMPARE(queue.unconfirmed(), 1u);
    QCOMPARE(queue.size(), 3u);
    QCOMPARE(queue.awaitingAck(), 0u);
    // The dropped reading's late acknowledgement frees nothing else.
    queue.acknowledged(out[0].reading);
    queue.acknowledged(out[1].reading);
    QCOMPARE(queue.delivered(), 0u);
    QCOMPARE(payloads(queue.takeUnsent(10)), (QByteArrayList{"3.0", "3.1", "4.0", "4.1", "5.0", "5.1"}));
}

void TestPublishQueue::lostConnectionHandsOutAgain()
{
    PublishQueue queue(10);
    for (int i = 1; i <= 3; ++i)
        queue.push(readingOf(i));
    const std::vector<PublishQueue::Message> out = queue.takeUnsent(10);
    queue.acknowledged(out[0].reading);
    queue.acknowledged(out[1].reading);
    // Reading 2 half acknowledged when the connection went: it goes out whole again.
    queue.acknowledged(out[2].reading);
    queue.resendAll();
    QCOMPARE(queue.delivered(), 1u);
    QCOMPARE(queue.awaitingAck(), 0u);
    // An acknowledgement from the lost connection counts for nothing.
    queue.acknowledged(out[3].reading);
    QCOMPARE(payloads(queue.takeUnsent(10)), (QByteArrayList{"2.0", "2.1", "3.0", "3.1"}));
}

void TestPublishQueue::sentReadingsPushedOutAreCountedApart()
{
    // Readings 1 and 2 went out and the connection was lost before their acknowledgement: the
    // broker may have them. Pushed out of the full queue, they are not counted as dropped.
    PublishQueue queue(3);
    for (int i = 1; i <= 3; ++i)
        queue.push(readingOf(i));
    queue.takeUnsent(4);
    queue.resendAll();
    for (int i = 4; i <= 6; ++i)
        queue.push(readingOf(i));
    QCOMPARE(queue.unconfirmed(), 2u);
    QCOMPARE(queue.dropped(), 1u);
    QCOMPARE(payloads(queue.takeUnsent(10)), (QByteArrayList{"4.0", "4.1", "5.0", "5.1", "6.0", "6.1"}));
}

QTEST_GUILESS_MAIN(TestPublishQueue)
#include "tst_publish_queue.moc"

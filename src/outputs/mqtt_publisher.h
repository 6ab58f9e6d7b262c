#pragma once

#include "outputs/mqtt_settings.h"
#include "outputs/publish_queue.h"
#include "outputs/reading_sink.h"

#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

struct mosquitto;
struct mosquitto_message;

// Readings to an MQTT broker, on libmosquitto: each one to <prefix>/<station>/lux (the number
// as text, answered readings only) and <prefix>/<station>/state (its JSON row), QoS 1;
// <prefix>/status is "online", retained, while the connection stands, and "offline" as its
// last will and at the end. With discovery, each station's Home Assistant config goes out,
// retained, before its first reading and again on every connection; on the first connection
// the configs of stations no longer watched are removed.
//
// The connection lives on a thread of its own: reading() only puts the reading in the queue
// and returns, whatever the broker does. The queue keeps a reading until the broker has
// acknowledged it; while the broker is away it holds up to the settings' limit, and on the next
// connection it is published in order. A lost connection is tried again after 1 s, then after
// twice as long each time, up to 30 s; the wait starts again from 1 s only after a connection
// on which the broker acknowledged a message. A broker that refuses the login is not tried again.
class MqttPublisher : public ReadingSink
{
public:
    enum class State { Connecting, Connected, Away, Refused };

    explicit MqttPublisher(MqttSettings settings);
    ~MqttPublisher() override;
    MqttPublisher(const MqttPublisher &) = delete;
    MqttPublisher &operator=(const MqttPublisher &) = delete;

    // Starts the connection and waits up to waitMs for the broker's first answer: Connected,
    // Refused, Away (not reachable, or no answer yet; the queue fills until it is).
    State start(int waitMs);
    void reading(const Reading &reading) override;
    State state() const { return m_state.load(); }
    // What the connection has to tell the operator since the last call, one line each.
    QStringList takeMessages();

    struct Summary
    {
        std::uint64_t delivered = 0;
        std::uint64_t dropped = 0;     // pushed out of the full queue before they were sent
        std::uint64_t unconfirmed = 0; // pushed out after a send the broker never acknowledged
        std::uint64_t undelivered = 0; // still in the queue at the end
    };
    // Ends the connection: while the broker is there, what is queued is published and
    // acknowledged (for up to waitMs), then the offline status, and a clean disconnect.
    Summary finish(int waitMs);

private:
    enum class SessionEnd { NeverConnected, Lost, Refused, Stopped };

    using Client = std::unique_ptr<mosquitto, void (*)(mosquitto *)>;

    void run();
    // One connection, from its start to its end.
    SessionEnd session();
    // A client with the options, the last will, the login and TLS set; none (reason set) when
    // TLS cannot be set up.
    Client newClient();
    // Connects and waits for the broker's answer: nothing once it accepted, else how the
    // session ends.
    std::optional<SessionEnd> awaitAcceptance(mosquitto *client);
    // The online status, the discovery configs and the removal of stale ones, before the queue.
    bool announce(mosquitto *client);
    // The queue goes out until the stop (true, after the goodbye) or the connection is lost.
    bool publishUntilStopped(mosquitto *client);
    void sayGoodbye(mosquitto *client);
    // One wait for the wake-up, the socket (unless waitForSocket is false: then only for
    // writing what libmosquitto still holds) or timeoutMs, and libmosquitto's work on what came;
    // false once the connection is gone (reason set).
    bool pump(mosquitto *client, int timeoutMs, bool waitForSocket = true);
    bool publishQueued(mosquitto *client);
    // Discovery: the configs that this line published on an earlier run for stations it no
    // longer watches, or under the node id of earlier versions, are removed (an empty retained
    // message), once per run.
    bool clearGhosts(mosquitto *client);
    bool publishNow(mosquitto *client, const MqttMessage &message, int *mid);
    QString withTlsDetail(int rc, const QString &reason) const;
    void waitBeforeRetry(int seconds);
    void setState(State state);
    void wake();
    void say(const QString &line);
    QString where() const;

    static void onConnect(mosquitto *, void *self, int code);
    static void onPublish(mosquitto *, void *self, int mid);
    static void onLog(mosquitto *, void *self, int level, const char *text);
    static void onSubscribe(mosquitto *, void *self, int mid, int count, const int *granted);
    static void onMessage(mosquitto *, void *self, const mosquitto_message *message);

    const MqttSettings m_settings;
    int m_wakeFd = -1;
    std::thread m_thread;
    std::atomic<State> m_state{State::Connecting};
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_wakePending{false};
    std::atomic<int> m_finishWaitMs{0};

    mutable std::mutex m_mutex; // guards the members below; never held across the network
    std::condition_variable m_stateChanged;
    PublishQueue m_queue;
    std::set<int> m_stations;
    QStringList m_messages;
    bool m_fullSaid = false;

    // The connection's thread alone.
    int m_connack = -1;
    bool m_acknowledgedOnSession = false;
    bool m_ghostsCleared = false;
    int m_subscribeMid = -1;
    bool m_subscribed = false;
    struct Ghost
    {
        QByteArray topic;
        int station = 0;
        bool superseded = false; // under the node id of earlier versions
    };
    std::vector<Ghost> m_ghosts;
    std::unordered_map<int, std::uint64_t> m_readingOfMid;
    int m_goodbyeMid = -1;
    bool m_goodbyeAcknowledged = false;
    QString m_reason;
    QString m_libraryError; // the last error libmosquitto logged
};

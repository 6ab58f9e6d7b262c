#include "outputs/mqtt_publisher.h"

#include "outputs/ha_discovery.h"
#include "outputs/json_row.h"
#include "outputs/reading.h"

#include <mosquitto.h>

#include <QDeadlineTimer>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

// Messages handed to libmosquitto and not yet acknowledged, as its own default inflight limit.
constexpr std::size_t Window = 20;
constexpr int KeepAliveSeconds = 30;
constexpr int ConnackWaitMs = 10000;
constexpr int LongestBackOffSeconds = 30;
// What the offline status may take to be acknowledged at the end.
constexpr int GoodbyeWaitMs = 2000;
constexpr int QoS = 1;
constexpr int BatchMs = 100;
// How long the start listens for the discovery configs retained from earlier runs after the
// broker acknowledged the subscription.
constexpr int RetainedWaitMs = 300;

// MQTT 3.1.1's CONNACK codes 4 and 5: the user or password was refused, or the user may not
// connect. Trying again with the same login only fills the broker's log.
bool isLoginRefusal(int code)
{
    return code == 4 || code == 5;
}

QString libraryError(int rc)
{
    if (rc == MOSQ_ERR_ERRNO)
        return QString::fromLocal8Bit(std::strerror(errno));
    QString text = QString::fromUtf8(mosquitto_strerror(rc));
    if (text.endsWith(u'.'))
        text.chop(1);
    return text;
}

void initLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

} // namespace

MqttPublisher::MqttPublisher(MqttSettings settings)
    : m_settings(std::move(settings)), m_queue(std::size_t(std::max(m_settings.queueLimit, 1)))
{
    initLibrary();
    m_wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

MqttPublisher::~MqttPublisher()
{
    if (m_thread.joinable())
        finish(0);
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
}

MqttPublisher::State MqttPublisher::start(int waitMs)
{
    m_thread = std::thread([this] { run(); });
    std::unique_lock lock(m_mutex);
    m_stateChanged.wait_for(lock, std::chrono::milliseconds(waitMs), [this] { return m_state.load() != State::Connecting; });
    const State now = m_state.load();
    return now == State::Connecting ? State::Away : now;
}

void MqttPublisher::reading(const Reading &reading)
{
    const QByteArray base = (m_settings.target.prefix + u'/' + QString::number(reading.station)).toUtf8();
    std::vector<MqttMessage> messages;
    {
        std::lock_guard lock(m_mutex);
        if (m_stations.insert(reading.station).second && m_settings.haDiscovery)
            messages.push_back(haDiscoveryConfig(m_settings, reading.station));
    }
    if (reading.lux)
        messages.push_back({base + "/lux", QByteArray::number(*reading.lux), false});
    messages.push_back({base + "/state", jsonRow(reading), false});
    {
        std::lock_guard lock(m_mutex);
        const std::uint64_t droppedBefore = m_queue.dropped() + m_queue.unconfirmed();
        m_queue.push(std::move(messages));
        if (m_queue.dropped() + m_queue.unconfirmed() != droppedBefore && !m_fullSaid) {
            m_fullSaid = true;
            m_messages += QStringLiteral("mqtt: %1 readings wait for the broker; the oldest are dropped from now on")
                              .arg(m_settings.queueLimit);
        }
    }
    wake();
}

QStringList MqttPublisher::takeMessages()
{
    std::lock_guard lock(m_mutex);
    return std::exchange(m_messages, {});
}

MqttPublisher::Summary MqttPublisher::finish(int waitMs)
{
    if (m_thread.joinable()) {
        m_finishWaitMs = std::max(waitMs, 0);
        m_stopping = true;
        eventfd_write(m_wakeFd, 1);
        m_thread.join();
    }
    std::lock_guard lock(m_mutex);
    return {m_queue.delivered(), m_queue.dropped(), m_queue.unconfirmed(), m_queue.size()};
}

// The connection runs on a loop of this file's own, not on libmosquitto's thread
// (mosquitto_loop_start) and its reconnect (mosquitto_reconnect_delay_set), because that loop
// cannot keep what callers rely on:
// - Its back-off grows as delay * n or delay * n * n, not by doubling, and starts again from
//   the first delay on every accepted connection. A broker that accepts each connection and
//   closes it at the first publish (a topic or payload it refuses) would be tried every second;
//   here the wait starts again only after a connection on which a message was acknowledged.
//   Setting the next delay from the disconnect callback does not mend it: a try that fails to
//   connect at all passes no callback.
// - It ends its thread for good on a TLS failure (MOSQ_ERR_TLS, or EPROTO), so a broker whose
//   certificate failed once would never be tried again.
// - It wakes its thread and writes for every message handed to it; here the queue goes out in
//   batches at most every BatchMs and acknowledgements are read with the next reading, which
//   is what keeps the plant outputs' CPU near a plain watch's.
// The bounded queue stays in PublishQueue either way: libmosquitto's own queue has no bound.
void MqttPublisher::run()
{
    // The watch's thread takes the stop signals: its sleep is what they cut short.
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);

    int backOff = 1;
    QString lastSaid;
    while (!m_stopping) {
        const SessionEnd end = session();
        if (end == SessionEnd::Refused || end == SessionEnd::Stopped)
            break;
        if (end == SessionEnd::Lost) {
            // A connection that the broker acknowledged nothing on before it closed it (a
            // topic or payload it refuses closes every new one at once) is tried again as
            // slowly as one that never stood.
            if (m_acknowledgedOnSession)
                backOff = 1;
            say(QStringLiteral("mqtt: lost %1: %2; readings wait for it (up to %3)").arg(where(), m_reason).arg(m_settings.queueLimit));
            lastSaid.clear();
        } else if (m_reason != lastSaid) {
            // Once per kind of failure, not once per try.
            say(QStringLiteral("mqtt: cannot reach %1: %2; trying again, at most every %3 s")
                    .arg(where(), m_reason).arg(LongestBackOffSeconds));
            lastSaid = m_reason;
        }
        setState(State::Away);
        waitBeforeRetry(backOff);
        backOff = std::min(backOff * 2, LongestBackOffSeconds);
    }
}

MqttPublisher::SessionEnd MqttPublisher::session()
{
    const Client client = newClient();
    if (!client)
        return SessionEnd::NeverConnected;
    mosquitto *c = client.get();
    if (const std::optional<SessionEnd> end = awaitAcceptance(c))
        return *end;
    const bool announced = announce(c);
    {
        std::lock_guard lock(m_mutex);
        m_messages += QStringLiteral("mqtt: connected to %1, %2 readings queued").arg(where()).arg(m_queue.size());
        m_fullSaid = false;
    }
    setState(State::Connected);
    if (announced && publishUntilStopped(c))
        return SessionEnd::Stopped;
    std::lock_guard lock(m_mutex);
    m_queue.resendAll();
    return SessionEnd::Lost;
}

MqttPublisher::Client MqttPublisher::newClient()
{
    Client client(mosquitto_new(nullptr, true, this), mosquitto_destroy);
    if (!client) {
        m_reason = QStringLiteral("out of memory");
        return client;
    }
    mosquitto *c = client.get();
    mosquitto_int_option(c, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    mosquitto_connect_callback_set(c, onConnect);
    mosquitto_publish_callback_set(c, onPublish);
    mosquitto_log_callback_set(c, onLog);
    mosquitto_subscribe_callback_set(c, onSubscribe);
    mosquitto_message_callback_set(c, onMessage);
    m_libraryError.clear();
    const QByteArray statusTopic = (m_settings.target.prefix + QStringLiteral("/status")).toUtf8();
    mosquitto_will_set(c, statusTopic.constData(), 7, "offline", QoS, true);
    const QByteArray user = m_settings.user.toUtf8();
    if (!user.isEmpty())
        mosquitto_username_pw_set(c, user.constData(), m_settings.password ? m_settings.password->constData() : nullptr);
    if (m_settings.target.tls) {
        int rc = MOSQ_ERR_SUCCESS;
        if (m_settings.caFile.isEmpty()) {
            rc = mosquitto_int_option(c, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
        } else {
            const QByteArray caFile = m_settings.caFile.toLocal8Bit();
            rc = mosquitto_tls_set(c, caFile.constData(), nullptr, nullptr, nullptr, nullptr);
        }
        if (rc != MOSQ_ERR_SUCCESS) {
            m_reason = QStringLiteral("TLS: %1").arg(libraryError(rc));
            return Client(nullptr, mosquitto_destroy);
        }
    }
    return client;
}

std::optional<MqttPublisher::SessionEnd> MqttPublisher::awaitAcceptance(mosquitto *client)
{
    m_connack = -1;
    m_acknowledgedOnSession = false;
    m_readingOfMid.clear();
    const QByteArray host = m_settings.target.host.toUtf8();
    errno = 0;
    if (const int rc = mosquitto_connect_async(client, host.constData(), m_settings.target.port, KeepAliveSeconds);
        rc != MOSQ_ERR_SUCCESS) {
        m_reason = withTlsDetail(rc, libraryError(rc));
        return SessionEnd::NeverConnected;
    }
    const QDeadlineTimer connackDeadline(ConnackWaitMs);
    while (m_connack < 0) {
        if (m_stopping)
            return SessionEnd::Stopped;
        if (connackDeadline.hasExpired()) {
            m_reason = QStringLiteral("no answer to the connection within %1 s").arg(ConnackWaitMs / 1000);
            return SessionEnd::NeverConnected;
        }
        // A refusal closes the connection in the same read that brought it.
        if (!pump(client, int(std::min<qint64>(connackDeadline.remainingTime(), 1000))) && m_connack < 0)
            return SessionEnd::NeverConnected;
    }
    if (m_connack == 0)
        return std::nullopt;
    m_reason = QString::fromUtf8(mosquitto_connack_string(m_connack));
    if (!isLoginRefusal(m_connack))
        return SessionEnd::NeverConnected;
    // Brokers answer a wrong password with either code.
    say(QStringLiteral("mqtt: %1 refused the login %2: %3")
            .arg(where(),
                 m_settings.user.isEmpty() ? QStringLiteral("without a user") : QStringLiteral("of user \"%1\"").arg(m_settings.user),
                 m_connack == 4 ? QStringLiteral("bad user name or password")
                                : QStringLiteral("not authorised (a wrong password, or a user without the right)")));
    setState(State::Refused);
    return SessionEnd::Refused;
}

bool MqttPublisher::announce(mosquitto *client)
{
    // A broker restarted without its store has lost the retained status and configs: they go
    // out on every connection, before the queue.
    const QByteArray statusTopic = (m_settings.target.prefix + QStringLiteral("/status")).toUtf8();
    bool ok = publishNow(client, {statusTopic, "online", true}, nullptr);
    std::vector<int> stations;
    {
        std::lock_guard lock(m_mutex);
        stations.assign(m_stations.begin(), m_stations.end());
    }
    for (std::size_t i = 0; ok && m_settings.haDiscovery && i < stations.size(); ++i)
        ok = publishNow(client, haDiscoveryConfig(m_settings, stations[i]), nullptr);
    if (ok && m_settings.haDiscovery && !m_ghostsCleared)
        ok = clearGhosts(client);
    return ok;
}

bool MqttPublisher::publishUntilStopped(mosquitto *client)
{
    QDeadlineTimer flushDeadline(QDeadlineTimer::Forever);
    bool flushing = false;
    bool ok = true;
    while (ok) {
        if (m_stopping && !flushing) {
            flushing = true;
            flushDeadline.setRemainingTime(m_finishWaitMs.load());
        }
        if (flushing) {
            bool empty = false;
            {
                std::lock_guard lock(m_mutex);
                empty = m_queue.empty();
            }
            if (empty || flushDeadline.hasExpired()) {
                sayGoodbye(client);
                return true;
            }
        }
        // A reading that comes meanwhile wakes the thread again.
        m_wakePending = false;
        ok = publishQueued(client);
        bool waitForAcks = flushing;
        if (!waitForAcks) {
            std::lock_guard lock(m_mutex);
            waitForAcks = m_queue.hasUnsent();
        }
        // Acknowledgements are read when the next reading wakes the thread, unless the window
        // is full: one wake-up per reading, not one per message.
        ok = ok && pump(client, flushing ? int(std::clamp<qint64>(flushDeadline.remainingTime(), 0, 1000)) : 1000, waitForAcks);
        // Readings go out in batches at most every BatchMs: every system call costs the
        // machine more than the bytes it carries, and a round of stations comes as a burst.
        if (ok && !flushing && !waitForAcks && !m_stopping)
            ::poll(nullptr, 0, BatchMs);
    }
    return false;
}

bool MqttPublisher::clearGhosts(mosquitto *client)
{
    // The broker sends what is retained under the filter right after it acknowledged the
    // subscription, all at once: a short quiet after the acknowledgement has it all.
    const QByteArrayList filters = haDiscoveryFilters(m_settings);
    std::vector<char *> patterns;
    for (const QByteArray &filter : filters)
        patterns.push_back(const_cast<char *>(filter.constData()));
    m_subscribed = false;
    m_ghosts.clear();
    if (const int rc = mosquitto_subscribe_multiple(client, &m_subscribeMid, int(patterns.size()), patterns.data(), 0, 0, nullptr);
        rc != MOSQ_ERR_SUCCESS) {
        m_reason = libraryError(rc);
        return false;
    }
    const QDeadlineTimer acknowledged(ConnackWaitMs);
    while (!m_subscribed && !acknowledged.hasExpired()) {
        if (!pump(client, int(std::clamp<qint64>(acknowledged.remainingTime(), 0, 1000))))
            return false;
    }
    const QDeadlineTimer quiet(RetainedWaitMs);
    while (m_subscribed && !quiet.hasExpired()) {
        if (!pump(client, int(std::clamp<qint64>(quiet.remainingTime(), 0, 1000))))
            return false;
    }
    mosquitto_unsubscribe_multiple(client, nullptr, int(patterns.size()), patterns.data(), nullptr);
    QStringList dropped, superseded;
    for (const Ghost &ghost : m_ghosts) {
        if (!publishNow(client, {ghost.topic, QByteArray(), true}, nullptr))
            return false;
        (ghost.superseded ? superseded : dropped) += QString::number(ghost.station);
    }
    if (!dropped.isEmpty())
        say(QStringLiteral("mqtt: removed the discovery configs of station %1, no longer watched").arg(dropped.join(QStringLiteral(", "))));
    if (!superseded.isEmpty())
        say(QStringLiteral("mqtt: removed the discovery configs of station %1 under the line's former id")
                .arg(superseded.join(QStringLiteral(", "))));
    m_ghostsCleared = m_subscribed;
    return true;
}

void MqttPublisher::sayGoodbye(mosquitto *client)
{
    // A clean disconnect keeps the broker from sending the last will: the status is set here.
    m_goodbyeAcknowledged = false;
    const QByteArray statusTopic = (m_settings.target.prefix + QStringLiteral("/status")).toUtf8();
    if (!publishNow(client, {statusTopic, "offline", true}, &m_goodbyeMid))
        return;
    const QDeadlineTimer deadline(GoodbyeWaitMs);
    while (!m_goodbyeAcknowledged && !deadline.hasExpired()) {
        if (!pump(client, int(std::clamp<qint64>(deadline.remainingTime(), 0, 1000))))
            return;
    }
    mosquitto_disconnect(client);
    const QDeadlineTimer written(GoodbyeWaitMs);
    while (mosquitto_socket(client) >= 0 && mosquitto_want_write(client) && !written.hasExpired()) {
        if (!pump(client, 100))
            return;
    }
}

bool MqttPublisher::pump(mosquitto *client, int timeoutMs, bool waitForSocket)
{
    const int socket = mosquitto_socket(client);
    if (socket < 0) {
        if (m_reason.isEmpty())
            m_reason = QStringLiteral("the connection closed");
        return false;
    }
    const short readable = waitForSocket ? POLLIN : 0;
    pollfd fds[2] = {{m_wakeFd, POLLIN, 0},
                     {socket, short(readable | (mosquitto_want_write(client) ? POLLOUT : 0)), 0}};
    if (::poll(fds, fds[1].events != 0 ? 2 : 1, std::max(timeoutMs, 0)) < 0 && errno != EINTR) {
        m_reason = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    if (fds[0].revents & POLLIN) {
        eventfd_t count = 0;
        eventfd_read(m_wakeFd, &count);
    }
    errno = 0;
    int rc = MOSQ_ERR_SUCCESS;
    // Without a wait for it the socket is read all the same: what came meanwhile is taken.
    if (!waitForSocket || (fds[1].revents & (POLLIN | POLLHUP | POLLERR)))
        rc = mosquitto_loop_read(client, 1);
    if (rc == MOSQ_ERR_SUCCESS && mosquitto_want_write(client))
        rc = mosquitto_loop_write(client, 1);
    if (rc == MOSQ_ERR_SUCCESS)
        rc = mosquitto_loop_misc(client);
    if (rc == MOSQ_ERR_SUCCESS && mosquitto_socket(client) < 0)
        rc = MOSQ_ERR_CONN_LOST;
    if (rc != MOSQ_ERR_SUCCESS) {
        m_reason = withTlsDetail(rc, rc == MOSQ_ERR_CONN_LOST || rc == MOSQ_ERR_NO_CONN ? QStringLiteral("the connection closed")
                                                                                        : libraryError(rc));
        return false;
    }
    m_reason.clear();
    return true;
}

bool MqttPublisher::publishQueued(mosquitto *client)
{
    std::vector<PublishQueue::Message> batch;
    {
        std::lock_guard lock(m_mutex);
        batch = m_queue.takeUnsent(Window);
    }
    for (const PublishQueue::Message &m : batch) {
        int mid = 0;
        if (!publishNow(client, m.message, &mid))
            return false;
        m_readingOfMid[mid] = m.reading;
    }
    return true;
}

bool MqttPublisher::publishNow(mosquitto *client, const MqttMessage &message, int *mid)
{
    errno = 0;
    const int rc = mosquitto_publish(client, mid, message.topic.constData(), int(message.payload.size()),
                                     message.payload.constData(), QoS, message.retain);
    if (rc != MOSQ_ERR_SUCCESS) {
        m_reason = libraryError(rc);
        return false;
    }
    return true;
}

QString MqttPublisher::withTlsDetail(int rc, const QString &reason) const
{
    // OpenSSL's own reason (certificate verify failed, a name that does not match) comes
    // through libmosquitto's log only; a broker that answers at once fails the handshake
    // inside the connect call itself, a slower one in a later read.
    if (rc == MOSQ_ERR_TLS && !m_libraryError.isEmpty())
        return reason + QStringLiteral(": ") + m_libraryError;
    return reason;
}

void MqttPublisher::waitBeforeRetry(int seconds)
{
    const QDeadlineTimer deadline(seconds * 1000);
    while (!m_stopping && !deadline.hasExpired()) {
        pollfd fd{m_wakeFd, POLLIN, 0};
        if (::poll(&fd, 1, int(std::clamp<qint64>(deadline.remainingTime(), 0, 1000))) > 0) {
            eventfd_t count = 0;
            eventfd_read(m_wakeFd, &count);
        }
    }
}

void MqttPublisher::setState(State state)
{
    // Under the lock, so that start() cannot miss the change between its test and its wait.
    std::lock_guard lock(m_mutex);
    m_state = state;
    m_stateChanged.notify_all();
}

void MqttPublisher::wake()
{
    // One wake-up is enough for every reading that comes before the thread takes them.
    if (m_wakeFd >= 0 && !m_wakePending.exchange(true))
        eventfd_write(m_wakeFd, 1);
}

void MqttPublisher::say(const QString &line)
{
    std::lock_guard lock(m_mutex);
    m_messages += line;
}

QString MqttPublisher::where() const
{
    const QString host = m_settings.target.host.contains(u':') ? u'[' + m_settings.target.host + u']' : m_settings.target.host;
    return QStringLiteral("%1:%2").arg(host).arg(m_settings.target.port);
}

void MqttPublisher::onConnect(mosquitto *, void *self, int code)
{
    static_cast<MqttPublisher *>(self)->m_connack = code;
}

void MqttPublisher::onLog(mosquitto *, void *self, int level, const char *text)
{
    if (level & MOSQ_LOG_ERR)
        static_cast<MqttPublisher *>(self)->m_libraryError = QString::fromUtf8(text).section(u':', -1).trimmed();
}

void MqttPublisher::onSubscribe(mosquitto *, void *self, int mid, int, const int *)
{
    auto *p = static_cast<MqttPublisher *>(self);
    if (mid == p->m_subscribeMid)
        p->m_subscribed = true;
}

void MqttPublisher::onMessage(mosquitto *, void *self, const mosquitto_message *message)
{
    // An empty retained payload is a config already removed.
    auto *p = static_cast<MqttPublisher *>(self);
    if (!message->retain || message->payloadlen <= 0)
        return;
    const QByteArray topic(message->topic);
    const std::optional<HaDiscovered> config = haDiscovered(
        p->m_settings, topic, QByteArray(static_cast<const char *>(message->payload), message->payloadlen));
    const std::vector<int> &watched = p->m_settings.stations;
    if (config && (config->superseded || std::find(watched.begin(), watched.end(), config->station) == watched.end()))
        p->m_ghosts.push_back({topic, config->station, config->superseded});
}

void MqttPublisher::onPublish(mosquitto *, void *self, int mid)
{
    auto *p = static_cast<MqttPublisher *>(self);
    p->m_acknowledgedOnSession = true;
    if (mid == p->m_goodbyeMid) {
        p->m_goodbyeAcknowledged = true;
        return;
    }
    const auto found = p->m_readingOfMid.find(mid);
    if (found == p->m_readingOfMid.end())
        return;
    const std::uint64_t reading = found->second;
    p->m_readingOfMid.erase(found);
    std::lock_guard lock(p->m_mutex);
    p->m_queue.acknowledged(reading);
}

#include "outputs/mqtt_target.h"

#include <QUrl>

std::optional<MqttTarget> parseMqttUrl(const QString &text, QString *error)
{
    const QUrl url(text, QUrl::StrictMode);
    // A password put in the URL stays out of the message, which may well go to a log.
    const QString shown = url.isValid() ? url.toDisplayString(QUrl::RemovePassword) : text;
    const auto refuse = [&](const QString &why) {
        *error = QStringLiteral("--mqtt %1: %2 (mqtt://host[:port]/prefix or mqtts://host[:port]/prefix)").arg(shown, why);
        return std::nullopt;
    };
    if (!url.isValid())
        return refuse(QStringLiteral("not a URL"));
    MqttTarget target;
    if (url.scheme() == QLatin1String("mqtts"))
        target.tls = true;
    else if (url.scheme() != QLatin1String("mqtt"))
        return refuse(QStringLiteral("the scheme must be mqtt or mqtts"));
    if (!url.userInfo().isEmpty())
        return refuse(QStringLiteral("no user or password in the URL: the user goes in --mqtt-user, "
                                     "the password in --mqtt-password-file or KV4730_MQTT_PASSWORD"));
    if (url.hasQuery() || url.hasFragment())
        return refuse(QStringLiteral("no query or fragment"));
    target.host = url.host();
    if (target.host.isEmpty())
        return refuse(QStringLiteral("no host"));
    target.port = url.port(target.tls ? 8883 : 1883);
    if (target.port < 1)
        return refuse(QStringLiteral("the port must be 1-65535"));

    QString prefix = url.path(QUrl::FullyDecoded);
    while (prefix.startsWith(u'/'))
        prefix.remove(0, 1);
    while (prefix.endsWith(u'/'))
        prefix.chop(1);
    if (prefix.isEmpty())
        prefix = QLatin1String(DefaultMqttPrefix);
    // The wildcards are for subscribers; a topic published to must not hold them, nor NUL.
    if (prefix.contains(u'+') || prefix.contains(u'#') || prefix.contains(QChar(0)))
        return refuse(QStringLiteral("the prefix must not hold + or #"));
    if (prefix.contains(QLatin1String("//")))
        return refuse(QStringLiteral("the prefix must not hold an empty level"));
    target.prefix = prefix;
    return target;
}

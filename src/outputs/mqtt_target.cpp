#include "outputs/mqtt_target.h"

#include <QStringDecoder>
#include <QUrl>

namespace {

// The longest topic under the prefix is <prefix>/<station>/state with a three-digit station.
constexpr qsizetype LongestTail = qsizetype(sizeof("/247/state") - 1);
constexpr qsizetype LongestShown = 200;

// The URL as it may be shown: without its password. QUrl removes it from a URL it can parse;
// for one it cannot, everything after the user's colon up to the last @ is masked, as the
// password may hold any of the characters that made the URL unreadable.
QString withoutPassword(const QString &text, const QUrl &url)
{
    if (url.isValid() && text.contains(QLatin1String("://")))
        return url.toDisplayString(QUrl::RemovePassword);
    const qsizetype at = text.lastIndexOf(u'@');
    if (at < 0)
        return text;
    const qsizetype scheme = text.indexOf(QLatin1String("://"));
    const qsizetype start = scheme < 0 || scheme > at ? 0 : scheme + 3;
    const qsizetype colon = text.indexOf(u':', start);
    if (colon < 0 || colon > at)
        return text;
    return text.left(colon + 1) + QStringLiteral("***") + text.mid(at);
}

// A prefix too long for a topic is not repeated whole.
QString shownUrl(const QString &text, const QUrl &url)
{
    const QString shown = withoutPassword(text, url);
    return shown.size() > LongestShown ? shown.left(LongestShown) + QStringLiteral("...") : shown;
}

QString codePoint(char32_t c)
{
    return QStringLiteral("%1").arg(uint(c), 4, 16, QLatin1Char('0')).toUpper();
}

} // namespace

// MQTT topics are UTF-8 that a broker checks: well formed (no encoded surrogates, nothing
// overlong), no U+0000, and no control characters (U+0001-U+001F, U+007F-U+009F) or
// non-characters, which mosquitto refuses by closing the connection.
QString topicPrefixFault(const QByteArray &utf8, qsizetype longestTail)
{
    // The wildcards are for subscribers; a topic published to must not hold them, nor NUL.
    if (utf8.contains('+') || utf8.contains('#') || utf8.contains('\0'))
        return QStringLiteral("the prefix must not hold + or #");
    if (utf8.contains("//") || utf8.startsWith('/') || utf8.endsWith('/'))
        return QStringLiteral("the prefix must not hold an empty level");
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(utf8);
    if (decoder.hasError())
        return QStringLiteral("the prefix is not valid UTF-8");
    for (const char32_t c : text.toUcs4()) {
        if (c < 0x20 || (c >= 0x7f && c <= 0x9f))
            return QStringLiteral("the prefix must not hold control characters (U+%1)").arg(codePoint(c));
        if (QChar::isNonCharacter(c))
            return QStringLiteral("the prefix must not hold the non-character U+%1").arg(codePoint(c));
    }
    if (utf8.size() > LongestMqttTopic - longestTail)
        return QStringLiteral("the prefix is %1 bytes long; MQTT topics take at most %2 bytes, so the prefix at most %3")
            .arg(utf8.size()).arg(LongestMqttTopic).arg(LongestMqttTopic - longestTail);
    return {};
}

std::optional<MqttTarget> parseMqttUrl(const QString &text, QString *error)
{
    const QUrl url(text, QUrl::StrictMode);
    // A password put in the URL stays out of the message, which may well go to a log.
    const QString shown = shownUrl(text, url);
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

    // The bytes as the operator encoded them: QUrl's decoded path would have put replacement
    // characters in place of a sequence that is not UTF-8.
    QByteArray prefix = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    while (prefix.startsWith('/'))
        prefix.remove(0, 1);
    while (prefix.endsWith('/'))
        prefix.chop(1);
    if (prefix.isEmpty())
        prefix = DefaultMqttPrefix;
    if (const QString fault = topicPrefixFault(prefix, LongestTail); !fault.isEmpty())
        return refuse(fault);
    target.prefix = QString::fromUtf8(prefix);
    return target;
}

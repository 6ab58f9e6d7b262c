/*
 * Picks one source for the broker's password: a named file wins and the environment is then not
 * looked at, while having neither is a success that leaves the password unset.
 */
#include "outputs/mqtt_settings.h"

#include <QFile>
#include <QFileInfo>

namespace {

// MQTT carries a password of at most 65535 bytes.
constexpr qint64 LongestPassword = 65535;

} // namespace

bool readMqttPassword(const QString &passwordFile, std::optional<QByteArray> *password, QString *error)
{
    password->reset();
    if (passwordFile.isEmpty()) {
        if (qEnvironmentVariableIsSet(MqttPasswordVariable))
            *password = qgetenv(MqttPasswordVariable);
        return true;
    }
    // A FIFO or a device would hold the start-up until someone writes to it.
    const QFileInfo info(passwordFile);
    if (!info.exists() || !info.isFile()) {
        *error = QStringLiteral("--mqtt-password-file %1: %2").arg(passwordFile,
            info.exists() ? QStringLiteral("not a regular file") : QStringLiteral("no such file"));
        return false;
    }
    QFile file(passwordFile);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("--mqtt-password-file %1: %2").arg(passwordFile, file.errorString());
        return false;
    }
    // The two extra bytes leave room for a line ending: 65535 bytes and \r\n make 65537 and still
    // pass, while 65536 bytes before the newline stay over the limit and are refused. Nothing
    // beyond that is read.
    QByteArray text = file.read(LongestPassword + 2);
    if (const qsizetype end = text.indexOf('\n'); end >= 0)
        text.truncate(end);
    if (text.endsWith('\r'))
        text.chop(1);
    if (text.size() > LongestPassword) {
        *error = QStringLiteral("--mqtt-password-file %1: longer than MQTT's 65535 bytes").arg(passwordFile);
        return false;
    }
    *password = text;
    return true;
}

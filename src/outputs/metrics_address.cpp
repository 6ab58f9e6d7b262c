/*
 * Turns the --metrics text into an address and port, and back into the text the web server binds
 * to. The parser strips the brackets of an IPv6 address and bindText() puts them back.
 */
#include "outputs/metrics_address.h"

#include <arpa/inet.h>

QString MetricsAddress::bindText() const
{
    return (address.contains(u':') ? u'[' + address + u']' : address) + u':' + QString::number(port);
}

std::optional<MetricsAddress> parseMetricsAddress(const QString &text, QString *error)
{
    const auto refuse = [&](const QString &why) {
        *error = QStringLiteral("--metrics %1: %2 (PORT, ADDRESS:PORT or [IPv6]:PORT)").arg(text, why);
        return std::nullopt;
    };
    MetricsAddress result;
    QString portText = text;
    // The last colon splits off the port: [::1]:9101 gives [::1] and 9101. Text without a colon is
    // all port.
    if (const qsizetype colon = text.lastIndexOf(u':'); colon >= 0) {
        QString address = text.left(colon);
        portText = text.mid(colon + 1);
        if (address.startsWith(u'[') && address.endsWith(u']'))
            address = address.mid(1, address.size() - 2);
        else if (address.contains(u':'))
            return refuse(QStringLiteral("an IPv6 address goes in brackets"));
        // With :9101 the address is empty and the default loopback stays.
        if (!address.isEmpty()) {
            // The server binds to an address, not a name that may stand for several.
            const QByteArray bytes = address.toLatin1();
            // Sized for IPv6, the longer form; only inet_pton's verdict is used.
            unsigned char binary[16];
            if (inet_pton(address.contains(u':') ? AF_INET6 : AF_INET, bytes.constData(), binary) != 1)
                return refuse(QStringLiteral("\"%1\" is not an IP address").arg(address));
            result.address = address;
        }
    }
    bool ok = false;
    const int port = portText.toInt(&ok);
    // toInt() accepts a sign, so +80 and -0 are refused by their first character.
    if (!ok || port < 0 || port > 65535 || portText.startsWith(u'+') || portText.startsWith(u'-'))
        return refuse(QStringLiteral("the port must be 0-65535"));
    result.port = port;
    return result;
}

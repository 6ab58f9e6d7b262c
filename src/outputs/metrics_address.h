#pragma once

#include <QString>

#include <optional>

// Where /metrics listens: PORT, :PORT, ADDRESS:PORT or [IPv6]:PORT. Without an address, only
// this machine's loopback: a wider bind is the operator's choice, never a default. Port 0
// takes a free one.
struct MetricsAddress
{
    QString address = QStringLiteral("127.0.0.1");
    int port = 0;

    // As the web server takes it: 127.0.0.1:9101 or [::1]:9101.
    QString bindText() const;
};

std::optional<MetricsAddress> parseMetricsAddress(const QString &text, QString *error);

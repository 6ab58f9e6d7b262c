#pragma once

#include <QByteArray>
#include <QString>

// Helpers for the tests that start a real server on this machine's loopback.

// A TCP port on 127.0.0.1 that was free a moment ago.
int freeLocalPort();
// True once something accepts connections on 127.0.0.1:port, within waitMs.
bool waitForListening(int port, int waitMs = 10000);
// The body of GET path from 127.0.0.1:port, or an empty array with the reason in error
// (no server, a status other than 200).
QByteArray httpGet(int port, const QString &path, QString *error, int waitMs = 5000);

#pragma once

#include "master/modbus_master.h"

#include <QString>

#include <cstdint>

// Why an exchange brought no answer, in the operator's words ("no reply from station 3
// within 1000 ms (2 tries)"); `who` names the other end ("station 3").
QString failureReason(const Exchange &exchange, const QString &who, int timeoutMs);
// The exit code of an exchange that brought no answer, after printing its reason.
int reportFailure(const Exchange &exchange, const QString &who, int timeoutMs);
// The exit code an exchange's outcome stands for: 0 for an answer, else its failure's.
int exitCodeOf(const Exchange &exchange);

// A write of one register is answered by the echo of the request: false, after saying how
// they differ, when the reply is not that echo.
bool echoMatches(const RequestFrame &request, const QByteArray &reply);
// How the reply differs from the echo of the write; empty when it is the echo.
QString echoDifference(const RequestFrame &request, const QByteArray &reply);

// Register i of a checked read reply, high byte first from byte 3 on.
std::uint16_t replyRegister(const QByteArray &reply, int i);

QString stationName(int station);

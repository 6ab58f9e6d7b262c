#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// comm.set: one line, the port number and the baud rate in decimal, a comma between them,
// ended by CR LF ("4,19200\r\n").
struct StoredSettings
{
    std::int16_t CommNum;
    std::int16_t CommRate;
};

// The rate a stored rate of 0 stands for.
inline constexpr std::int16_t DefaultCommRate = 9600;

// Empty when programDir is (no settings directory): reading that gives nullopt, writing fails.
QString settingsFilePath(const QString &programDir);

// The stored port and rate, or nullopt when the file is missing, is not a regular file, is
// longer than any such line could be, or holds anything but that one line with two numbers a
// 16-bit signed value can hold. Accepted besides, as editors leave them: a leading UTF-8
// byte-order mark, blanks around the numbers, a missing CR or LF, and blanks and blank lines
// after the line.
std::optional<StoredSettings> readSettingsFile(const QString &path);

// Replaces the file whole with exactly that line, making its directory first when there is
// none yet (an installed program's configuration directory, on its first save), and syncing the
// directory afterwards so that the replacement survives a power loss. The line is written to
// ".comm.set.saving" beside the file and renamed over it; a file of that name left by an
// interrupted save is removed, and no other file in the directory is touched. On failure
// returns false with a reason in *error (when given); the old file is then left as it was,
// unless only that last sync failed: the new file is then in place but not known to be on the
// disk.
bool writeSettingsFile(const QString &path, std::int16_t commNum, std::int16_t commRate,
                       QString *error = nullptr);

/*
 * Gives the executable's own directory, not the working directory; needs a QCoreApplication.
 */
#include "cli/settings_location.h"

#include <QCoreApplication>

QString settingsDirectory()
{
    return QCoreApplication::applicationDirPath();
}

#pragma once

#include <QProcessEnvironment>
#include <QString>

#include <optional>

// The language the window speaks. Chinese is its own: its texts are written in it, and a
// program that loads no translation shows them.
enum class WindowLanguage { Chinese, English };

// What the user's locale asks for, read as gettext reads it: the locale of messages is the
// first set of LC_ALL, LC_MESSAGES and LANG; under the C or POSIX locale (or none) no
// translation is shown; otherwise LANGUAGE, a list like "de:en", names the languages to try in
// order before that locale. Any language other than English shows Chinese.
WindowLanguage languageFromEnvironment(const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());

// "en" or "zh", as --lang takes them.
std::optional<WindowLanguage> languageFromName(const QString &name);

// Installs the translations the language needs on the application, for as long as it runs:
// the program's own English texts, and Qt's own (its dialogs' buttons and labels) in either
// language. Installing Chinese removes what an earlier call installed. False when the
// program's English translation is missing from the build; Qt's, which come from the system's
// qt6-translations-l10n, are used where they are found.
bool installWindowLanguage(WindowLanguage language);

// One of the window's own texts (source, in its Chinese, of the given translation context) in
// language, with nothing installed on the application: for a program that quotes the window
// but speaks English itself. The source when no translation is at hand.
QString windowText(const char *context, const char *source, WindowLanguage language);

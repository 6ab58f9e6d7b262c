#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>

// The languages the window speaks, each by its locale name ("en", "pt_BR"): its own, in which its
// texts are written and which a program that loads no translation shows, and one for each
// translation the build was given (src/language/kv4730_<name>.ts).
QString sourceLanguage();
QStringList windowLanguages();

// The one rule for choosing: the first of the wanted languages, in the user's order ("en_GB",
// "de-CH", "en"; an encoding or modifier after the name is ignored), that the window speaks,
// the whole name tried before its language part; the window's own language when none is.
QString languageFor(const QStringList &wanted);

// What the user's locale asks for, read as gettext reads it: the locale of messages is the
// first set of LC_ALL, LC_MESSAGES and LANG; under the C or POSIX locale (or none) no
// translation is shown; otherwise LANGUAGE, a list like "de:en", names the languages to try in
// order before that locale.
QString languageFromEnvironment(const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());

// What the user's system asks for, by the same rule: on Windows, which sets none of those
// variables, the user's display languages in the user's order (Qt's system locale reads them);
// elsewhere the environment, as above.
QString systemLanguage();

// The name itself when the window speaks it (as --lang takes it), else nothing.
std::optional<QString> languageFromName(const QString &name);

// The English name of a language ("English" for "en").
QString languageTitle(const QString &language);

// Installs the translations the language needs on the application, for as long as it runs:
// the program's own texts, and Qt's own (its dialogs' buttons and labels) in any language.
// Installing the window's own language removes what an earlier call installed. False when the
// program's translation is missing from the build; Qt's, which come from the system's
// qt6-translations-l10n, are used where they are found.
bool installWindowLanguage(const QString &language);

// One of the window's own texts (source, in its Chinese, of the given translation context) in
// language, with nothing installed on the application: for a program that quotes the window
// but speaks English itself. The source when no translation is at hand.
QString windowText(const char *context, const char *source, const QString &language);

/*
 * Chooses the language for the window's texts and loads its translations. Wanted names, from the
 * system or the environment, pass through languageFor, which matches them against windowLanguages
 * and falls back to the source language. installWindowLanguage then puts translators on the
 * application and remembers them in installed(), while windowText looks up single texts through a
 * separate cache and installs nothing.
 */
#include "language/window_language.h"

#include <QCoreApplication>
#include <QHash>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

#include <array>
#include <memory>

namespace {

// Where qt_add_translations puts the .qm files it builds into the library.
const QString kOwnTranslations = QStringLiteral(":/i18n");
const QString kOwnPrefix = QStringLiteral("kv4730");

// The translators installed last, removed before others take their place.
std::array<QPointer<QTranslator>, 2> &installed()
{
    // Slot 0 holds Qt's translator, slot 1 the program's own. A QPointer turns null when its
    // translator is destroyed, for instance along with the application that owns it, so nothing is
    // deleted twice.
    static std::array<QPointer<QTranslator>, 2> translators;
    return translators;
}

bool loadOwn(QTranslator &translator, const QString &language)
{
    return translator.load(QLocale(language), kOwnPrefix, QStringLiteral("_"), kOwnTranslations);
}

} // namespace

QString sourceLanguage()
{
    return QStringLiteral("zh");
}

QStringList windowLanguages()
{
    // KV4730_TRANSLATIONS: the names of the .ts files CMake found, separated by commas.
    static const QStringList languages = [] {
        QStringList all{sourceLanguage()};
        // Skipping empty parts keeps a build without translations from listing a language with an
        // empty name.
        all += QStringLiteral(KV4730_TRANSLATIONS).split(u',', Qt::SkipEmptyParts);
        return all;
    }();
    return languages;
}

QString languageFor(const QStringList &wanted)
{
    const QStringList spoken = windowLanguages();
    for (const QString &entry : wanted) {
        // "de_CH.UTF-8" becomes "de_CH" and "pt-BR" becomes "pt_BR". Each entry is tried whole and
        // then as "de" or "pt" before the next entry gets its turn.
        QString name = entry.section(u'.', 0, 0).section(u'@', 0, 0);
        name.replace(u'-', u'_');
        for (const QString &candidate : {name, name.section(u'_', 0, 0)}) {
            if (spoken.contains(candidate))
                return candidate;
        }
    }
    return sourceLanguage();
}

QString systemLanguage()
{
#ifdef Q_OS_WIN
    return languageFor(QLocale::system().uiLanguages());
#else
    return languageFromEnvironment();
#endif
}

QString languageFromEnvironment(const QProcessEnvironment &environment)
{
    // A variable that is set but empty counts as unset, and the next one is asked.
    QString locale;
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        locale = environment.value(QString::fromLatin1(name));
        if (!locale.isEmpty())
            break;
    }
    if (locale.isEmpty() || locale == u"C" || locale.startsWith(u"C.") || locale == u"POSIX")
        return sourceLanguage();
    // With LANGUAGE=de:en and LANG=fr_FR.UTF-8 the order tried is de, en, fr_FR.UTF-8.
    QStringList wanted = environment.value(QStringLiteral("LANGUAGE")).split(u':', Qt::SkipEmptyParts);
    wanted.append(locale);
    return languageFor(wanted);
}

std::optional<QString> languageFromName(const QString &name)
{
    if (windowLanguages().contains(name))
        return name;
    return std::nullopt;
}

QString languageTitle(const QString &language)
{
    return QLocale::languageToString(QLocale(language).language());
}

bool installWindowLanguage(const QString &language)
{
    for (QPointer<QTranslator> &translator : installed()) {
        if (translator) {
            QCoreApplication::removeTranslator(translator);
            delete translator;
        }
    }
    auto *qt = new QTranslator(QCoreApplication::instance());
    if (qt->load(QLocale(language), QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qt);
    // Stored even when loading failed, so that the next call deletes it.
    installed()[0] = qt;
    if (language == sourceLanguage())
        return true;
    auto *own = new QTranslator(QCoreApplication::instance());
    installed()[1] = own;
    if (!loadOwn(*own, language))
        return false;
    // Qt asks the translator installed last first, so the program's own texts take precedence over
    // Qt's.
    QCoreApplication::installTranslator(own);
    return true;
}

QString windowText(const char *context, const char *source, const QString &language)
{
    if (language != sourceLanguage()) {
        // One translator per language asked for, loaded once; a null one where the build has none.
        static QHash<QString, std::shared_ptr<QTranslator>> loaded;
        auto found = loaded.find(language);
        if (found == loaded.end()) {
            auto translator = std::make_shared<QTranslator>();
            // The null is cached too, so a missing translation is looked for only once.
            found = loaded.insert(language, loadOwn(*translator, language) ? translator : nullptr);
        }
        if (*found) {
            const QString translated = (*found)->translate(context, source);
            if (!translated.isEmpty())
                return translated;
        }
    }
    return QString::fromUtf8(source);
}

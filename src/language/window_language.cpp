#include "language/window_language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

#include <array>

namespace {

bool isEnglish(const QString &name)
{
    return name.startsWith(QLatin1String("en"));
}

bool isChinese(const QString &name)
{
    return name.startsWith(QLatin1String("zh"));
}

const QString kOwnTranslation = QStringLiteral(":/i18n/kv4730_en.qm");

// The translators installed last, removed before others take their place.
std::array<QPointer<QTranslator>, 2> &installed()
{
    static std::array<QPointer<QTranslator>, 2> translators;
    return translators;
}

} // namespace

WindowLanguage languageFromEnvironment(const QProcessEnvironment &environment)
{
    QString locale;
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        locale = environment.value(QString::fromLatin1(name));
        if (!locale.isEmpty())
            break;
    }
    if (locale.isEmpty() || locale == u"C" || locale.startsWith(u"C.") || locale == u"POSIX")
        return WindowLanguage::Chinese;
    const QStringList wanted = environment.value(QStringLiteral("LANGUAGE")).split(u':', Qt::SkipEmptyParts);
    for (const QString &language : wanted) {
        if (isEnglish(language))
            return WindowLanguage::English;
        if (isChinese(language))
            return WindowLanguage::Chinese;
    }
    return isEnglish(locale) ? WindowLanguage::English : WindowLanguage::Chinese;
}

std::optional<WindowLanguage> languageFromName(const QString &name)
{
    if (name == u"en")
        return WindowLanguage::English;
    if (name == u"zh")
        return WindowLanguage::Chinese;
    return std::nullopt;
}

bool installWindowLanguage(WindowLanguage language)
{
    for (QPointer<QTranslator> &translator : installed()) {
        if (translator) {
            QCoreApplication::removeTranslator(translator);
            delete translator;
        }
    }
    const bool english = language == WindowLanguage::English;
    auto *qt = new QTranslator(QCoreApplication::instance());
    if (qt->load(QLocale(english ? QLocale::English : QLocale::Chinese, english ? QLocale::UnitedStates : QLocale::China),
                 QStringLiteral("qtbase"), QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qt);
    installed()[0] = qt;
    if (!english)
        return true;
    auto *own = new QTranslator(QCoreApplication::instance());
    installed()[1] = own;
    if (!own->load(kOwnTranslation))
        return false;
    QCoreApplication::installTranslator(own);
    return true;
}

QString windowText(const char *context, const char *source, WindowLanguage language)
{
    if (language == WindowLanguage::English) {
        static QTranslator english;
        static const bool loaded = english.load(kOwnTranslation);
        if (loaded) {
            const QString translated = english.translate(context, source);
            if (!translated.isEmpty())
                return translated;
        }
    }
    return QString::fromUtf8(source);
}

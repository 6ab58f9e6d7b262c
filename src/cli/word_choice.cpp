/*
 * Words the refusal of an option's value: a, b and c become "a, b or c", one word stands alone.
 */
#include "cli/word_choice.h"

QString refusedWord(const QString &option, const QStringList &words, const QString &given)
{
    QString list = words.value(0);
    for (qsizetype i = 1; i < words.size(); ++i)
        list += (i + 1 == words.size() ? QStringLiteral(" or ") : QStringLiteral(", ")) + words.at(i);
    return QStringLiteral("--%1 takes %2, not \"%3\"").arg(option, list, given);
}

#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <optional>

// An option's value that is one of a few words: the words and what each stands for, in one
// table, so that the check, its refusal and the bash completion's word list cannot drift apart.
template <typename T>
struct WordChoice
{
    const char *word;
    T value;
};

template <typename T, std::size_t N>
QStringList choiceWords(const std::array<WordChoice<T>, N> &choices)
{
    QStringList words;
    for (const WordChoice<T> &c : choices)
        words += QString::fromLatin1(c.word);
    return words;
}

template <typename T, std::size_t N>
std::optional<T> chosenWord(const std::array<WordChoice<T>, N> &choices, const QString &given)
{
    for (const WordChoice<T> &c : choices) {
        if (given == QLatin1String(c.word))
            return c.value;
    }
    return std::nullopt;
}

// "--NAME takes a, b or c, not "given"".
QString refusedWord(const QString &option, const QStringList &words, const QString &given);

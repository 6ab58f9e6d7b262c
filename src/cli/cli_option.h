#pragma once

#include <QCommandLineOption>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QCommandLineParser;
struct Invocation;

struct Range
{
    qint64 minimum;
    qint64 maximum;
};

// A whole number in the range, read as every number the operator types is read.
std::optional<qint64> wholeNumber(const QString &text, Range range);

// The options as the parser found them, and the first thing wrong with the command line: the
// operator is told one fault at a time, the first one met.
class CommandLineCheck
{
public:
    explicit CommandLineCheck(const QCommandLineParser &parser) : m_parser(parser) {}

    bool isSet(const QString &name) const;
    QString value(const QString &name) const;
    // Every value of an option that may be given more than once, in order.
    QStringList values(const QString &name) const;
    // The option's value as a whole number in range; left at its default when not given.
    void number(const QString &name, Range range, int &value);

    void fail(const QString &error);
    QString error() const { return m_error; }

private:
    const QCommandLineParser &m_parser;
    QString m_error;
};

// One option of kv4730-cli: what --help says of it, and how its value reaches the invocation.
struct CliOption
{
    QCommandLineOption option;
    std::function<void(CommandLineCheck &, Invocation &)> read;
    // What follows the option in a command's line of --help ("[--time local]"); empty: its
    // value name.
    QString shownValue = {};
    // The words its value is one of, which the bash completion offers; empty: a free value (a
    // number, a name, a file).
    QStringList choices = {};
};

// An option that takes a whole number in range into a field of the invocation.
CliOption numberOption(const QString &name, const QString &description, const QString &valueName, Range range,
                       int Invocation::*field);
// An option whose value, when given, read takes into the invocation; read returns what is wrong
// with the value, or nothing. An option not given leaves the invocation as it is.
using ValueReader = std::function<QString(const QString &value, const CommandLineCheck &, Invocation &)>;
CliOption valueOption(const QString &name, const QString &description, const QString &valueName, ValueReader read);
// An option without a value that sets a field of the invocation.
CliOption flagOption(const QString &name, const QString &description, bool Invocation::*field);

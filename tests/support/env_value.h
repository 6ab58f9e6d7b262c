#pragma once

#include <QByteArray>
#include <QtGlobal>

// Sets an environment variable for as long as it lives ("<unset>": removes it), then puts back
// what was there. Child processes started meanwhile inherit the value.
class EnvValue
{
public:
    EnvValue(const char *name, const QByteArray &value)
        : m_name(name)
        , m_wasSet(qEnvironmentVariableIsSet(name))
        , m_old(qgetenv(name))
    {
        if (value == "<unset>")
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~EnvValue()
    {
        if (m_wasSet)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }
    EnvValue(const EnvValue &) = delete;
    EnvValue &operator=(const EnvValue &) = delete;

private:
    const char *m_name;
    bool m_wasSet;
    QByteArray m_old;
};

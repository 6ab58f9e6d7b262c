/*
 * Prints the header and rows of one format, with m_failed carrying a refused line from either to
 * all later calls.
 */
#include "cli/row_writer.h"

#include "cli/console.h"

RowWriter::RowWriter(const RowFormat &format, const OutputSettings &settings) : m_format(format), m_settings(settings)
{
}

bool RowWriter::open()
{
    m_failed = *m_format.header != '\0' && !printOut(QString::fromUtf8(m_format.header));
    return !m_failed;
}

void RowWriter::reading(const Reading &reading)
{
    if (m_failed)
        return;
    // A format may give no row for a reading; that is no failure.
    if (const std::optional<QByteArray> row = m_format.row(reading, m_settings))
        m_failed = !printOut(QString::fromUtf8(*row));
}

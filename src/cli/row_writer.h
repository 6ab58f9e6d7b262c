#pragma once

#include "outputs/reading_sink.h"
#include "outputs/row_formats.h"

struct OutputSettings;

// The watch's rows on standard output in one format: its header first, then a row per reading.
// Once standard output refused a line, failed() says so and nothing more is written.
class RowWriter : public ReadingSink
{
public:
    RowWriter(const RowFormat &format, const OutputSettings &settings);

    // The header row, where the format has one; false when standard output refused it.
    [[nodiscard]] bool open();
    void reading(const Reading &reading) override;
    bool failed() const { return m_failed; }

private:
    const RowFormat &m_format;
    const OutputSettings &m_settings;
    bool m_failed = false;
};

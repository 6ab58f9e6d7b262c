/*
 * Turns the arguments of get and set into a row index and a register value.
 * readParameterArguments() settles the row first, because the range, decimals and scaling that
 * parameterValue() applies all depend on it. A refusal travels back as text and is handed to the
 * CommandLineCheck, and the invocation then keeps the register value it had.
 */
#include "cli/parameter_arguments.h"

#include "cli/cli_option.h"
#include "cli/invocation.h"
#include "language/window_language.h"
#include "modbus/number_text.h"
#include "modbus/parameter_map.h"

#include <cmath>
#include <optional>
#include <string>

namespace {

QString rowName(const ParameterRow &row)
{
    return QString::fromUtf8(row.name.data(), qsizetype(row.name.size()));
}

std::optional<int> parameterRow(const QString &text)
{
    const auto &rows = parameterRows();
    for (int row = 0; row < ParameterRowCount; ++row) {
        // A row without a name is skipped, or an empty argument would match it; such a row is
        // reached by its number below.
        if (!rows[std::size_t(row)].name.empty() && text == rowName(rows[std::size_t(row)]))
            return row;
    }
    if (const std::optional<qint64> row = wholeNumber(text, {0, ParameterRowCount - 1}))
        return int(*row);
    return std::nullopt;
}

} // namespace

// The row must already lie in 0 to ParameterRowCount - 1, as it indexes the table unchecked.
// *error is written only when the value is refused.
std::optional<std::uint16_t> parameterValue(int row, const QString &text, QString *error)
{
    const ParameterRow &r = parameterRows()[std::size_t(row)];
    const QString range = QString::fromStdString(parameterRangeText(row));
    // The hint beside the row in the window (context frmMain, its form), in the language the
    // window would show under this locale.
    const QString hint = windowText("frmMain", std::string(r.hint).c_str(), systemLanguage());
    const std::optional<double> value = readNumber(text.toStdString());
    if (!value) {
        *error = QStringLiteral("\"%1\" is not a number; row %2 takes %3 (%4)").arg(text).arg(row).arg(range, hint);
        return std::nullopt;
    }
    if (*value < r.minimum || *value > r.maximum) {
        *error = QStringLiteral("%1 is outside the range %2 of row %3 (%4)").arg(text, range).arg(row).arg(hint);
        return std::nullopt;
    }
    const double steps = *value * std::pow(10.0, r.decimals);
    // With four decimals 1.25 becomes 12500 steps and passes, while 1.00005 becomes 10000.5, half
    // a step off, and is refused. The tolerance lets through values such as 1.1 that a double
    // cannot hold exactly.
    if (std::fabs(steps - std::nearbyint(steps)) > 1e-6) {
        *error = r.decimals == 0 ? QStringLiteral("row %1 takes whole numbers, not %2").arg(row).arg(text)
                                 : QStringLiteral("row %1 takes at most %2 decimals, not %3").arg(row).arg(r.decimals).arg(text);
        return std::nullopt;
    }
    const std::optional<std::uint16_t> encoded = parameterRegister(scaledParameter(row, *value));
    if (!encoded)
        *error = QStringLiteral("%1 cannot be sent in row %2").arg(text).arg(row);
    return encoded;
}

QString parameterNames()
{
    QStringList names;
    for (const ParameterRow &row : parameterRows()) {
        if (!row.name.empty())
            names += rowName(row);
    }
    return names.join(QStringLiteral(", "));
}

void readParameterArguments(CommandLineCheck &check, const QStringList &arguments, Invocation &inv)
{
    const std::optional<int> row = parameterRow(arguments.at(0));
    if (!row) {
        check.fail(QStringLiteral("unknown parameter \"%1\": %2, or a row 0-%3")
                       .arg(arguments.at(0), parameterNames()).arg(ParameterRowCount - 1));
        return;
    }
    inv.row = *row;
    // get ends here with the row alone; only a second argument sets registerValue.
    if (arguments.size() < 2)
        return;
    QString error;
    if (const std::optional<std::uint16_t> value = parameterValue(inv.row, arguments.at(1), &error))
        inv.registerValue = *value;
    else
        check.fail(QStringLiteral("set: ") + error);
}

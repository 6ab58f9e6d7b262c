#include "app/fonts.h"

#include <QFont>
#include <QStringList>

void installFontSubstitutes()
{
    // insertSubstitutions skips names already listed, so a second call changes nothing.

    // SimSun is a serif CJK face; Noto Serif CJK SC (fonts-noto-cjk) is its nearest relative.
    QFont::insertSubstitutions(QStringLiteral("宋体"), {QStringLiteral("SimSun"), QStringLiteral("Noto Serif CJK SC"),
                                                        QStringLiteral("Noto Sans CJK SC")});

    // NSimSun's Latin letters and blanks are half as wide as a Chinese character; the address
    // sentence "将地址       改为" relies on that to leave room for the old-address box.
    QFont::insertSubstitutions(QStringLiteral("新宋体"),
                               {QStringLiteral("NSimSun"), QStringLiteral("Noto Sans Mono CJK SC"),
                                QStringLiteral("Noto Serif CJK SC")});

    // Perpetua is a classical roman; any serif of the same size keeps the unit labels' look.
    // The Chinese captions set in it fall through to the CJK serif.
    QFont::insertSubstitutions(QStringLiteral("Perpetua Titling MT"),
                               {QStringLiteral("Nimbus Roman"), QStringLiteral("C059"), QStringLiteral("DejaVu Serif"),
                                QStringLiteral("Noto Serif CJK SC")});
}

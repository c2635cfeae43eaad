#pragma once
// Arguments for the %s placeholders of the string table. A placeholder inside a quoted line
// takes a plain text whose quotes are doubled; a placeholder standing alone as a list item takes
// a whole message in line form, whose lines are then appended.

#include <QString>

namespace cds {

// text prepared for a %s inside a quoted line: every '"' doubled.
inline QString messageArg(const QString& text) {
    QString out = text;
    out.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return out;
}

}  // namespace cds

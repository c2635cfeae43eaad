#pragma once
// Windows-1252, the code page of the setup's INI files and of the scrambled passwords: the
// conversion between its bytes and Qt text. Every byte has a character (the five codes that
// Windows-1252 leaves unassigned map to the control characters U+0081, U+008D, U+008F, U+0090
// and U+009D, as Windows does), so bytes survive a round trip unchanged.

#include <QByteArray>
#include <QString>

// The text of Windows-1252 bytes.
QString FromCp1252(const QByteArray& bytes);

// The Windows-1252 bytes of text; a character without a code becomes '?' and clears *ok.
QByteArray ToCp1252(const QString& text, bool* ok = nullptr);

// The character of one Windows-1252 byte.
QChar Cp1252ToChar(unsigned char byte);

// The Windows-1252 code of a character; false when it has none.
[[nodiscard]] bool CharToCp1252(QChar c, unsigned char& byte);

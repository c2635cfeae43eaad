#pragma once
// Fixed-width decimal digits in texts, read and written without Qt's general number and date
// formatting: for values converted in bulk (dates, times and stamps of whole tables).

#include <QString>
#include <QStringView>

// The number made of the count digits of text from at (the range must lie inside text); -1 when
// one of them is no decimal digit.
int DigitsAt(QStringView text, qsizetype at, int count);
// The number made of the count bytes at p (all of them readable); -1 when one of them is no
// decimal digit.
int DigitsAt(const char* p, int count);

// Appends n (0 or more, below 10 to the power width) with exactly width digits (1 to 4), leading
// zeros included.
void AppendDigits(QString& out, int n, int width);

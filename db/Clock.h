#pragma once
// The local clock of the database layer: audit stamps, counter bases and default dates read it.
// Tests may set it to a fixed moment.

#include <QDate>
#include <QDateTime>
#include <QTime>

// The current local date and time (whole seconds), or the moment set by SetClock.
QDateTime CurrentDateTime();
// Today's date.
QDate CurrentDate();
// The current time of day (whole seconds).
QTime CurrentTime();
// Fixes the clock at moment; an invalid moment lets it run again.
void SetClock(const QDateTime& moment);

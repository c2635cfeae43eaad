#include "db/Clock.h"

#include <limits>

namespace {
QDateTime& fixedMoment() {
    static QDateTime moment;
    return moment;
}
}  // namespace

QDateTime CurrentDateTime() {
    if (fixedMoment().isValid()) return fixedMoment();
    // The local time is worked out once a second: rows written in bulk read the clock for each
    // of their stamps, and turning the system time into local time costs a look at the time zone
    // each time.
    thread_local qint64 second = std::numeric_limits<qint64>::min();
    thread_local QDateTime local;
    const qint64 epochSecond = QDateTime::currentSecsSinceEpoch();
    if (epochSecond != second) {
        const QDateTime now = QDateTime::fromSecsSinceEpoch(epochSecond);
        const QTime t = now.time();
        local = QDateTime(now.date(), QTime(t.hour(), t.minute(), t.second()));
        second = epochSecond;
    }
    return local;
}

QDate CurrentDate() {
    return CurrentDateTime().date();
}

QTime CurrentTime() {
    return CurrentDateTime().time();
}

void SetClock(const QDateTime& moment) {
    fixedMoment() = moment;
}

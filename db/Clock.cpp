#include "db/Clock.h"

namespace {
QDateTime& fixedMoment() {
    static QDateTime moment;
    return moment;
}
}  // namespace

QDateTime CurrentDateTime() {
    if (fixedMoment().isValid()) return fixedMoment();
    const QDateTime now = QDateTime::currentDateTime();
    const QTime t = now.time();
    return QDateTime(now.date(), QTime(t.hour(), t.minute(), t.second()));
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

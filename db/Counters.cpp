// Number counters of SYSCOUNTER: 15-digit numbers with a day, month or year prefix.

#include "db/Clock.h"
#include "db/DataModules.h"
#include "util/Messages.h"

namespace {

// The base of a period for today: "YYYYMMDD" + 7 zeros, "YYYYMM" + 9, "YYYY" + 11.
QString periodBase(int prefixLength) {
    // Today's date as eight digits: on 2012-12-09 this is "20121209", and periodBase(6) then gives
    // "201212000000000".
    const QString date = CurrentDate().toString(QStringLiteral("yyyyMMdd"));
    return date.left(prefixLength) + QString(15 - prefixLength, QLatin1Char('0'));
}

double draw(const QString& name, TZConnection& connection) {
    TZQuery query(&connection);
    query.SQL.add(QStringLiteral("select * from SYSCOUNTER where NAME=:NAME"));
    query.ParamByName(QStringLiteral("NAME")).SetAsString(name);
    query.Open();
    TField* counter = nullptr;
    if (query.IsEmpty()) {
        query.Append();
        query.FieldByName(QStringLiteral("NAME")).SetAsString(name);
        query.FieldByName(QStringLiteral("TAG")).SetAsBoolean(true);
        query.FieldByName(QStringLiteral("MONAT")).SetAsBoolean(true);
        query.FieldByName(QStringLiteral("JAHR")).SetAsBoolean(true);
        counter = &query.FieldByName(QStringLiteral("COUNTER"));
        // A new counter gets all three period flags, so the day rule governs it afterwards. It
        // starts at today's base plus 1, "201212090000001"; 15 digits stay below 2^53, so the
        // double holds that number exactly.
        counter->SetAsString(periodBase(8).left(8) + QStringLiteral("0000001"));
        query.FieldByName(QStringLiteral("KURZBEZ"))
            .SetAsString(StringList::fromCommaText(Messages::text("COUNTER_CREATED")).text());
        query.Post();
        return counter->AsFloat();
    }
    const bool day = query.FieldByName(QStringLiteral("TAG")).AsBoolean();
    // Only one period applies, with day before month before year; with no flag set the counter
    // just keeps counting.
    const bool month = !day && query.FieldByName(QStringLiteral("MONAT")).AsBoolean();
    const bool year = !day && !month && query.FieldByName(QStringLiteral("JAHR")).AsBoolean();
    query.Edit();
    counter = &query.FieldByName(QStringLiteral("COUNTER"));
    const QString text = counter->AsString();
    if (day) {
        const QString base = periodBase(8);
        if (text.left(8) != base.left(8)) counter->SetAsString(base);
    } else if (month) {
        const QString base = periodBase(6);
        const QString number = QString::number(counter->AsFloat(), 'f', 0);
        // This month's prefix is compared with the stored text and with the number written without
        // an exponent. The counter is reset only when both differ.
        if (text.left(6) != base.left(6) && number.left(6) != base.left(6))
            counter->SetAsString(base);
    } else if (year) {
        const QString base = periodBase(4);
        if (text.left(4) != base.left(4)) counter->SetAsString(base);
    }
    // The increment follows any reset, so the first number of a new period is its base plus 1.
    counter->SetAsFloat(counter->AsFloat() + 1);
    query.Post();
    return counter->AsFloat();
}

}  // namespace

double TgDBModul::DrawCounterOnConnection(const QString& name, TZConnection& connection) {
    try {
        return draw(name, connection);
    } catch (const std::exception&) {
        // Any std::exception from the query becomes -1; the transaction is left to the caller.
        return -1;
    }
}

double TgDBModul::DrawCounter(const QString& name) {
    if (name.isEmpty() || !KRVCounter->Connected()) return -1;
    double result = DrawCounterOnConnection(name, *KRVCounter);
    if (KRVCounter->Connected() && !KRVCounter->AutoCommit) {
        try {
            // With auto-commit off, only a positive result is committed; -1 rolls back the partly
            // written row.
            if (result > 0)
                KRVCounter->Commit();
            else
                KRVCounter->Rollback();
        } catch (const std::exception&) {
            // A number that was not committed was not drawn.
            try {
                KRVCounter->Rollback();
            } catch (const std::exception&) {
            }
            result = -1;
        }
    }
    return result;
}

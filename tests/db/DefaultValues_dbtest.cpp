#include <gtest/gtest.h>

#include "db/Clock.h"
#include "db/DataModules.h"
#include "db/DefaultValues.h"
#include "support/ProductSchema.h"

namespace {

const QDateTime kMoment(QDate(2012, 12, 9), QTime(10, 11, 12));

// Default values on the product schema of each server, with the clock fixed and the data
// modules of the setup in their state during an installation (counter connection closed).
class DefaultValues : public ProductSchemaTest {
  protected:
    void SetUp() override {
        ProductSchemaTest::SetUp();
        SetClock(kMoment);
        gSystemVar = rec_systemvar();
        gSystemVar.FeuerwehrNummer = 4711;
    }
    void TearDown() override {
        SetClock(QDateTime());
        gSystemVar = rec_systemvar();
        ProductSchemaTest::TearDown();
    }

    // A query on table (or a select of some of its columns) with a new row started.
    std::unique_ptr<TZQuery> NewRow(TZConnection& c, const QString& select) {
        auto q = std::make_unique<TZQuery>(&c);
        q->SQL.add(select);
        q->Open();
        q->Append();
        return q;
    }

    TgDatamodul datamodul_;
    TgDBModul dbmodul_;
};

// Gives every key column that is still empty a value of its type, so that the row can be posted.
void FillKeys(TDataSet& q) {
    for (int i = 0; i < q.FieldCount(); ++i) {
        TField& f = q.Fields(i);
        if (!f.IsKey() || !f.IsNull()) continue;
        f.SetAsString(f.DataType() == TFieldType::ftString ||
                              f.DataType() == TFieldType::ftFixedChar
                          ? QStringLiteral("K1")
                          : QStringLiteral("1"));
    }
}

bool IsNumeric(TFieldType t) {
    return t == TFieldType::ftSmallint || t == TFieldType::ftInteger ||
           t == TFieldType::ftLargeint || t == TFieldType::ftFloat || t == TFieldType::ftBCD;
}

// Why the stored value of f does not match the default d; empty when it does. The expectation
// follows from the kind of the default and the setup's state (fire brigade 4711, no default
// store, counter connection and parameter connection closed).
QString Mismatch(const DefaultValue& d, TField& f) {
    bool ok = true;
    switch (d.kind) {
        case DefaultKind::False:
        case DefaultKind::FalseIfEmpty:
            ok = f.AsString() == QLatin1String("F");
            break;
        case DefaultKind::True:
            ok = f.AsString() == QLatin1String("T");
            break;
        case DefaultKind::Integer:
            ok = !f.IsNull() && f.AsFloat() == d.number;
            break;
        case DefaultKind::Float:
            ok = !f.IsNull() && f.AsFloat() == 0.0;
            break;
        case DefaultKind::Text: {
            const QString text = QString::fromUtf8(d.text);
            if (f.DataType() == TFieldType::ftTime)
                ok = f.AsTime() == SqlValue::ParseTime(text);
            else if (IsNumeric(f.DataType()))
                ok = !f.IsNull() && f.AsFloat() == text.toDouble();
            else
                ok = f.AsString() == text;
            break;
        }
        case DefaultKind::Today:
            ok = f.AsDate() == kMoment.date();
            break;
        case DefaultKind::Now:
            ok = f.AsDateTime() == kMoment;
            break;
        case DefaultKind::FireBrigade:
            ok = f.AsInteger() == 4711;
            break;
        case DefaultKind::DefaultStore:
        case DefaultKind::DefaultStoreLocation:
        case DefaultKind::InvoicingOffice:
            ok = f.IsNull();
            break;
        case DefaultKind::Counter:
            ok = f.AsFloat() == -1.0;
            break;
    }
    return ok ? QString() : f.FieldName() + QStringLiteral(" = '") + f.AsString() + '\'';
}

void ExpectStamps(TDataSet& q, bool set) {
    for (const char* stamp : {"FIRST_TIME", "LAST_TIME", "FIRST_DATE", "LAST_DATE"}) {
        TField& f = q.FieldByName(QString::fromLatin1(stamp));
        if (!set) {
            EXPECT_TRUE(f.IsNull()) << stamp;
        } else if (f.DataType() == TFieldType::ftTime) {
            EXPECT_EQ(f.AsTime(), kMoment.time()) << stamp;
        } else {
            EXPECT_EQ(f.AsDate(), kMoment.date()) << stamp;
        }
    }
}

// Every table with defaults: a new row, posted and read back from the server, holds exactly the
// defaults of its table and the four stamps; every other column stays empty.
TEST_P(DefaultValues, EveryTableGetsItsDefaultsOnTheServer) {
    auto c = OpenConnection(false);
    for (const QString& table : TablesWithDefaults()) {
        SCOPED_TRACE(table.toStdString());
        {
            auto q = NewRow(*c, QStringLiteral("select * from ") + table);
            SetDefaultValues(table, *q);
            FillKeys(*q);
            q->Post();
            c->Commit();
        }
        TZQuery r(c.get());
        r.SQL.add(QStringLiteral("select * from ") + table);
        r.Open();
        ASSERT_EQ(r.RecordCount(), 1);
        QStringList assigned = {"FIRST_TIME", "LAST_TIME", "FIRST_DATE", "LAST_DATE"};
        for (const DefaultValue& d : TableDefaults(table)) {
            assigned.append(QString::fromLatin1(d.field));
            TField* f = r.FindField(QString::fromLatin1(d.field));
            ASSERT_NE(f, nullptr) << d.field;
            EXPECT_EQ(Mismatch(d, *f), QString());
        }
        ExpectStamps(r, true);
        for (int i = 0; i < r.FieldCount(); ++i) {
            TField& f = r.Fields(i);
            if (f.IsKey() || assigned.contains(f.FieldName().toUpper())) continue;
            if (TableDefaults(table).isEmpty() || f.IsNull()) continue;
            const bool defaultNull = f.FieldName() == QLatin1String("LAGER") ||
                                     f.FieldName() == QLatin1String("LAGERORT");
            EXPECT_TRUE(f.IsNull() || defaultNull) << f.FieldName().toStdString();
        }
        r.Close();
        c->ExecuteDirect(QStringLiteral("delete from ") + table);
        c->Commit();
    }
}

// Values written down from the table of defaults, one or two per kind of value, to catch a
// wrong entry in the code's table.
TEST_P(DefaultValues, KnownValues) {
    const struct {
        const char* table;
        const char* field;
        const char* text;
    } cases[] = {
        {"KRVDRUCKFLASCHEN", "DRFL_KAT", "1"},
        {"KRVDRUCKFLASCHEN", "EINSATZBEREIT", "T"},
        {"KRVKLEIDERKAMMER", "EINSATZBEREIT", "F"},
        {"KRVFEUERWEHREN", "EINSATZDAUER_RUNDEN", "VS"},
        {"KRVFEUERWEHREN", "BER_BEREIT_AUF", "VOLL"},
        {"KRVADRESSEN", "GESCHLECHT", "Firma"},
        {"KRVDIGITALEAKTE", "UNTERBEREICHID", "-1"},
        {"KRVKOSTENABRECH_POS", "RECHNUNGSSTELLE", "-1"},
        {"KRVKOSTENABRECH_POS", "POSTENPREIS", "0.00"},
        {"KRVEINSAETZE", "DIGIAKTE_KEY", "-1"},
        {"KRVDIENSTPLAN", "DIGIAKTE_KEY", "-1"},
        {"KRVEINSAETZE_FAHRZEUGE", "FAHRZEUG_FEUERWEHRNUMMER", "4711"},
        {"KRVTERMINPLAN_TODO", "ERINNERUNG_VOR_MIN", "15"},
        {"KRVTERMINPLAN_TODO", "NAECHSTE_ERINNERUNG", "09.12.2012 10:11:12"},
        {"KRVMITGLIED_AUSZEITEN", "KZ_DIENSTZEIT", "T"},
        {"KRVEHRUNGEN", "KZ_INCL_LETZTE_WEHREN", "F"},
        {"SYS_PRG_DB_VERSION", "PRG_IN_WARTUNG", "F"},
        {"SYSPARAMS", "PRUEF_FAHRZEUG_TUV", "2"},
        {"SYSPARAMS", "PRUEF_PA_REINIGUNG", "180"},
        {"SYSPARAMS", "MAX_ALTER_AKTIVE", "62"},
        {"SYSPARAMS", "PRUEF_MAX_ALTER", "T"},
        {"SYSUSERPARAMS", "FIELDFOCUSCOLOR", "16776960"},
        {"SYSUSERPARAMS", "TERMINPLAN_TAG_BEGINN", "08:00:00"},
        {"SYSUSERPARAMS", "HANDLEOUTLOOKSYNCCONFLICT", "KRV2OL"},
        {"SYSUSERPARAMS", "EMAIL_EINGANG_PORT", "110"},
        {"SYSUSERPARAMS", "KZ_USE_SMTP_AUTH", "F"},
    };
    auto c = OpenConnection(false);
    for (const auto& k : cases) {
        auto q = NewRow(*c, QStringLiteral("select * from ") + QString::fromLatin1(k.table));
        SetDefaultValues(QString::fromLatin1(k.table), *q);
        EXPECT_EQ(q->FieldByName(QString::fromLatin1(k.field)).AsString(),
                  QString::fromUtf8(k.text))
            << k.table << '.' << k.field;
    }
}

// The table name in any letter case; an unlisted or empty name gets the stamps only; a row that
// is not new gets nothing, not even the stamps.
TEST_P(DefaultValues, NameCaseUnlistedTablesAndEditedRows) {
    Exec({QStringLiteral("insert into KRVFAHRZEUGE (ID, BEZEICHNUNG) values (1, 'HLF 20')")});
    auto c = OpenConnection(false);
    {
        auto q = NewRow(*c, QStringLiteral("select * from KRVMITGLIEDER"));
        SetDefaultValues(QStringLiteral("krvMitglieder"), *q);
        for (const DefaultValue& d : TableDefaults(QStringLiteral("KRVMITGLIEDER")))
            EXPECT_EQ(Mismatch(d, q->FieldByName(QString::fromLatin1(d.field))), QString());
        ExpectStamps(*q, true);
    }
    for (const QString& name : {QStringLiteral("KRVBENUTZER"), QString()}) {
        auto q = NewRow(*c, QStringLiteral("select * from KRVBENUTZER"));
        SetDefaultValues(name, *q);
        ExpectStamps(*q, true);
        EXPECT_TRUE(q->FieldByName(QStringLiteral("KZ_GESPERRT")).IsNull());
    }
    TZQuery q(c.get());
    q.SQL.add(QStringLiteral("select * from KRVFAHRZEUGE"));
    q.Open();
    q.Edit();
    SetDefaultValues(QStringLiteral("KRVFAHRZEUGE"), q);
    EXPECT_TRUE(q.FieldByName(QStringLiteral("EINSATZBEREIT")).IsNull());
    ExpectStamps(q, false);
}

// A column missing from the row ends the defaults silently there: the defaults after it and the
// stamps stay unassigned.
TEST_P(DefaultValues, MissingColumnEndsTheDefaultsSilently) {
    auto c = OpenConnection(false);
    auto q = NewRow(*c, QStringLiteral("select ID, AUSGESONDERT, FEUERWEHRNUMMER, FIRST_TIME, "
                                       "FIRST_DATE, LAST_TIME, LAST_DATE from KRVFAHRZEUGE"));
    SetDefaultValues(QStringLiteral("KRVFAHRZEUGE"), *q);
    EXPECT_EQ(q->FieldByName(QStringLiteral("AUSGESONDERT")).AsString(), QStringLiteral("F"));
    EXPECT_TRUE(q->FieldByName(QStringLiteral("FEUERWEHRNUMMER")).IsNull());
    ExpectStamps(*q, false);
}

// Inspection flags that the caller has set stay; the inspection date is always today.
TEST_P(DefaultValues, HydrantInspectionKeepsFlagsAlreadySet) {
    auto c = OpenConnection(false);
    auto q = NewRow(*c, QStringLiteral("select * from KRVHYDRATEN_PRUEFERG"));
    q->FieldByName(QStringLiteral("H_UNDICHT")).SetAsBoolean(true);
    q->FieldByName(QStringLiteral("PRUEFDATUM")).SetAsDate(QDate(2001, 1, 1));
    SetDefaultValues(QStringLiteral("KRVHYDRATEN_PRUEFERG"), *q);
    EXPECT_EQ(q->FieldByName(QStringLiteral("H_UNDICHT")).AsString(), QStringLiteral("T"));
    EXPECT_EQ(q->FieldByName(QStringLiteral("H_ZU_TIEF")).AsString(), QStringLiteral("F"));
    EXPECT_EQ(q->FieldByName(QStringLiteral("PRUEFDATUM")).AsDate(), kMoment.date());
}

// With the data module's connections open (as in the installed application), the defaults take
// the default store, draw real counter numbers and read the invoicing office of the current user.
TEST_P(DefaultValues, StoreCounterAndInvoicingOfficeFromTheDataModules) {
    Exec({QStringLiteral("insert into SYSUSERPARAMS (ID, RECHNUNGSSTELLE) values ('ADMIN', 815)")});
    for (TMoxZConnection* module : {gDBModul->KRVDatabase, gDBModul->KRVCounter}) {
        Configure(*module);
        module->AutoCommit = module == gDBModul->KRVDatabase;
        module->Connect();
    }
    gSystemVar.StdLager = QStringLiteral("3");
    gSystemVar.StdLagerort = QStringLiteral("12");
    gSystemVar.BenutzerID = QStringLiteral("ADMIN");
    auto c = OpenConnection(false);

    auto device = NewRow(*c, QStringLiteral("select * from KRVGERAETE"));
    SetDefaultValues(QStringLiteral("KRVGERAETE"), *device);
    EXPECT_EQ(device->FieldByName(QStringLiteral("LAGER")).AsInteger(), 3);
    EXPECT_EQ(device->FieldByName(QStringLiteral("LAGERORT")).AsInteger(), 12);

    for (const char* expected : {"201212090000001", "201212090000002"}) {
        auto operation = NewRow(*c, QStringLiteral("select * from KRVEINSAETZE"));
        SetDefaultValues(QStringLiteral("KRVEINSAETZE"), *operation);
        EXPECT_EQ(operation->FieldByName(QStringLiteral("DIGIAKTE_KEY")).AsString(),
                  QString::fromLatin1(expected));
    }

    auto invoice = NewRow(*c, QStringLiteral("select * from KRVKOSTENABRECH_KOPF"));
    SetDefaultValues(QStringLiteral("KRVKOSTENABRECH_KOPF"), *invoice);
    EXPECT_EQ(invoice->FieldByName(QStringLiteral("FEUERWEHRNUMMER")).AsInteger(), 815);
    EXPECT_EQ(invoice->FieldByName(QStringLiteral("KZ_GEBUCHT")).AsString(), QStringLiteral("F"));

    gSystemVar.BenutzerID = QStringLiteral("NOBODY");  // no parameter row: nothing is assigned
    invoice = NewRow(*c, QStringLiteral("select * from KRVKOSTENABRECH_KOPF"));
    SetDefaultValues(QStringLiteral("KRVKOSTENABRECH_KOPF"), *invoice);
    EXPECT_TRUE(invoice->FieldByName(QStringLiteral("FEUERWEHRNUMMER")).IsNull());
    EXPECT_EQ(invoice->FieldByName(QStringLiteral("KZ_GEBUCHT")).AsString(), QStringLiteral("F"));
    ExpectStamps(*invoice, true);
}

INSTANTIATE_TEST_SUITE_P(Servers, DefaultValues, KORV_DB_SERVERS);

}  // namespace

#include "update/FeuerwehrChoice.h"

#include <QDialog>

#include "db/DataModules.h"
#include "db/Parameters.h"
#include "db/SystemVar.h"
#include "ui/CMoxDBSuche.h"
#include "ui/FMoxMessageDlg.h"
#include "ui/ReportException.h"
#include "update/UpdateAsk.h"

namespace {

// Closes KRVDatabase and restores the cursor however the choice ends.
class ChoiceScope {
  public:
    ChoiceScope() = default;
    ~ChoiceScope() {
        try {
            gDBModul->KRVDatabase->Disconnect();
        } catch (...) {
        }
        SetBusyCursor(QString());
    }
    ChoiceScope(const ChoiceScope&) = delete;
    ChoiceScope& operator=(const ChoiceScope&) = delete;
};

// A fire brigade number as stored: a whole number, nothing else.
[[nodiscard]] bool ToNumber(const QString& text, int& number) {
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    if (ok) number = n;
    return ok;
}

[[nodiscard]] bool OpenKrvDatabase(const TConnectionParams& params) {
    TZConnection& c = *gDBModul->KRVDatabase;
    try {
        ConfigureWorkingConnection(c, params);
        c.AutoCommit = true;  // the module's connection only reads here
        c.Connect();
    } catch (const std::exception& e) {
        ReportException(e);
    }
    return c.Connected();
}

// Asks whether to keep the default fire brigade; true when the user keeps it.
[[nodiscard]] bool KeepDefault(int number, UpdateAsk& ask) {
    const QString shown =
        QString::number(number) + QStringLiteral(" - ") + gDatamodul->FeuerwehrBezeichnung(number);
    return ask.message("UPDATE_FEUERWEHR_DEFAULT", {shown}, mkConfirmation,
                       "UPDATE_FEUERWEHR_BUTTONS",
                       QStringLiteral("YES")) == ButtonResultOf(QStringLiteral("YES"));
}

// Lets the user pick a fire brigade; the chosen ID, or empty when none was taken over.
QString PickFromSearchForm(UpdateAsk& ask) {
    TMoxDBSuche form(MainForm());
    form.Connection = gDBModul->KRVDatabase;
    form.LoadColumns = [](QTableWidget* grid, const QString& id, const QString& filter,
                          QWidget* f) { gDatamodul->LoadSearchColumns(grid, id, filter, f); };
    StringList keys;
    keys.add(QStringLiteral("ID="));
    form.SendParams(StringList{
        QStringLiteral("GRIDDEF=KRVFEUERWEHRENSUCHE"), QStringLiteral("TABNAME=KRVFEUERWEHREN"),
        QStringLiteral("KEYFIELDS=") + keys.commaText(), QStringLiteral("ORDERBY_WHERE=ID"),
        QStringLiteral("USEFILTER=True"), QStringLiteral("WHERE=")});
    const int result = ask.runSearchForm(form);
    if (result != QDialog::Accepted) return QString();
    SetBusyCursor(QStringLiteral("BUSY"));
    return form.MoxAdvSet().OutParams.value(QStringLiteral("ID"));
}

}  // namespace

bool ChooseFeuerwehr(const TConnectionParams& params, UpdateAsk& ask) {
    ChoiceScope scope;
    try {
        if (!OpenKrvDatabase(params)) return false;
        QString stored;
        // Without ADMIN's own row the value is the system's or empty: both are handled below.
        (void)ReadParam(QStringLiteral("FEUERWEHRNUMMER"), stored, QStringLiteral("ADMIN"));
        if (!stored.isEmpty()) {
            int number = 0;
            if (!ToNumber(stored, number)) {
                // Going on would give the migrated rows a fire brigade nobody chose.
                ask.error("UPDATE_FEUERWEHR_NOT_A_NUMBER", {stored});
                return false;
            }
            if (KeepDefault(number, ask)) {
                gSystemVar.FeuerwehrNummer = number;
                return true;
            }
        } else {
            ask.message("UPDATE_FEUERWEHR_NONE", {}, mkWarning, "UPDATE_FEUERWEHR_CHOOSE_BUTTON",
                        QStringLiteral("CLOSE"));
        }
        const QString chosen = PickFromSearchForm(ask);
        int number = 0;
        if (chosen.isEmpty() || !ToNumber(chosen, number)) return false;
        gSystemVar.FeuerwehrNummer = number;
        return true;
    } catch (const std::exception& e) {
        ReportException(e);
        return false;
    }
}

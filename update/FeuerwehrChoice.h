#pragma once
// The choice of the current fire brigade before an update exports anything. The migration import
// gives rows that lack a fire brigade the current one, and the checks after the migration use it
// too. The default fire brigade (parameter FEUERWEHRNUMMER of the user ADMIN) is proposed; the
// user keeps it or picks another in the search form over KRVFEUERWEHREN.
//
// Reads through the data module's connection KRVDatabase, which is open only during the choice.

#include <QString>
#include <functional>

#include "db/ConnectionSetup.h"

class TMoxDBSuche;

// Shows the search form modally and answers its modal result; replaceable by tests.
using SearchFormRunner = std::function<int(TMoxDBSuche& form)>;

// Settles gSystemVar.FeuerwehrNummer. True when a fire brigade was settled; false, after its
// message, when the connection failed, the default is not a whole number or anything else went
// wrong, and silently when the user left the search form or it answered no ID. The number keeps
// its previous value whenever the answer is false. Never throws.
[[nodiscard]] bool ChooseFeuerwehr(const TConnectionParams& params,
                                   const SearchFormRunner& runForm = SearchFormRunner());

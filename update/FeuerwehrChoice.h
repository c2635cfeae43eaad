#pragma once
// The choice of the current fire brigade before an update exports anything. The migration import
// gives rows that lack a fire brigade the current one, and the checks after the migration use it
// too. The default fire brigade (parameter FEUERWEHRNUMMER of the user ADMIN) is proposed; the
// user keeps it or picks another in the search form over KRVFEUERWEHREN.
//
// Reads through the data module's connection KRVDatabase, which is open only during the choice.

#include "db/ConnectionSetup.h"

class UpdateAsk;

// Settles gSystemVar.FeuerwehrNummer. True when a fire brigade was settled; false, after its
// message, when the connection failed, the default is not a whole number or anything else went
// wrong, and silently when the user left the search form or it answered no ID. The number keeps
// its previous value whenever the answer is false. The question and the search form go through
// ask. Never throws.
[[nodiscard]] bool ChooseFeuerwehr(const TConnectionParams& params, UpdateAsk& ask);

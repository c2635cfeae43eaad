#pragma once
// The program-wide state record.

#include <QString>

// State shared by the whole program; one instance, gSystemVar.
struct rec_systemvar {
    // The current user's ID; the setup never sets it, so it stays empty.
    QString BenutzerID;
    // The current fire brigade (10000000 during an installation, the chosen one during an update).
    int FeuerwehrNummer = 0;
    // Default store of new inventory items (never set by the setup).
    QString StdLager;
    // Default store location of new inventory items (never set by the setup).
    QString StdLagerort;
};

// The program's state record.
extern rec_systemvar gSystemVar;

#pragma once
// Readable sources of table snapshots: plain UTF-8 text that people can review and diff, from
// which the build makes the snapshots of the shipped bundles.
//
//   # a comment; blank lines are ignored
//   TABLE SYSSUCHEK                      the table; its snapshot is SYSSUCHEK.xml
//   FIELD ID string 61                   column: name, data packet type, [SUBTYPE], [WIDTH],
//   FIELD LAENGE i4                      [DECIMALS] (types as in the data packet: string, i4,
//   FIELD LAYOUTDATEN bin.hex Text       i8, r8, fixed, date, time, dateTime, boolean, ...)
//   ROW                                  starts a row; each following value line sets a column:
//   ID = KRVFEUERWEHRENSUCHE             NAME = text (blanks around the text are trimmed)
//   SQLTEXT <<END                        NAME <<MARK: the lines up to the line MARK, joined
//   select * from KRVHYDRANTEN           with CR LF (for texts of several lines or with
//   END                                  significant blanks)
// A column without a value line in a row is NULL; "NAME =" gives an empty text. Values are
// converted like every text assigned to a snapshot column (dates yyyy-MM-dd, times hh:mm:ss,
// booleans True/False, numbers with '.').

#include <QString>

#include "cds/ClientDataSet.h"

namespace korvpack {

// Reads the source file path into snapshot and table. Raises `Exception` (English text naming
// the file and line) when the source is not well formed.
void ReadTableSource(const QString& path, cds::ClientDataSet& snapshot, QString& table);

}  // namespace korvpack

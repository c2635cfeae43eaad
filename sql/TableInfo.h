#pragma once
// The column facts of one table, read from the server's catalogue.

#include <QList>
#include <QSet>
#include <QString>

#include "sql/DataSet.h"  // TFieldType, TColumnInfo

// A table: its name and columns in the table's order.
class TTableInfo {
  public:
    // The table name as the server stores it.
    QString name;
    // The columns in order.
    QList<TColumnInfo> columns;
    // Result column names (upper case) that proved to be no column of the table after it was
    // read again (expressions such as COUNT(*)): they do not make a query read it once more.
    mutable QSet<QString> notColumns;
    // Index of the column of that name (letter case ignored), -1 if none.
    int indexOf(const QString& column) const;
    // True when some column is part of the primary key.
    [[nodiscard]] bool hasKey() const;
};

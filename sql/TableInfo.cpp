/*
 * Both are linear scans of columns; indexOf answers the first match, so duplicate names give the
 * earlier index.
 */
#include "sql/TableInfo.h"

int TTableInfo::indexOf(const QString& column) const {
    for (int i = 0; i < columns.size(); ++i)
        if (columns.at(i).name.compare(column, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

bool TTableInfo::hasKey() const {
    for (const TColumnInfo& c : columns)
        if (c.key) return true;
    return false;
}

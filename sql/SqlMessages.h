#pragma once
// Messages of the database layer: a string-table entry in line form made into plain text.

#include <QString>
#include <QStringList>

// The lines of a text in line form joined by line feeds, each %s replaced in order by args.
QString SqlMessage(const QString& lineForm, const QStringList& args = {});

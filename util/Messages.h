#pragma once
// The program's string table. Every text the user sees is stored there in line form under a
// key, and shown exactly as stored. The table itself is util/messages.txt.

#include <QString>
#include <QStringList>

namespace Messages {

// The text stored under key, in line form. A key that is not in the table gives a text that
// names the key, so a missing entry shows up instead of an empty dialog.
QString text(const char* key);
// The text under key with each %s replaced, in order, by the next argument.
QString format(const char* key, const QStringList& args);
// A text in line form with each %s replaced, in order, by the next argument. A placeholder inside
// a quoted item takes plain text: its quotation marks are doubled and stay part of the line. A
// placeholder standing alone as an item takes a whole message in line form, inserted as it is.
QString fill(const QString& lineForm, const QStringList& args);
// The text under key with its %s replaced by arg.
inline QString format(const char* key, const QString& arg) {
    return format(key, QStringList{arg});
}
// True when the table holds key.
[[nodiscard]] bool contains(const char* key);
// Every key of the table.
QStringList keys();

}  // namespace Messages

#pragma once
// Running-program detection and program start. Neither operation shows a message or lets an error
// escape.

#include <QString>

// The process id, as decimal text, of a running process whose program file is named fileName
// (without directory, letter case ignored); the last one found when several match; "-1" when none
// is running. Processes that may not be inspected are passed over.
QString FindRunningProgram(const QString& fileName);

// Starts program with the arguments of arguments (line form: items separated by commas or blanks,
// an item in double quotes keeps its blanks and commas), without a shell and without waiting;
// unused is not used. Answers the process id and sets threadHandle (the id of its main thread,
// equal to the process id) and processId; answers -1, leaving both alone, when the program could
// not be started or had already ended when it was checked. The program is reaped when it ends.
qint64 StartProgram(const QString& program, const QString& arguments, const QString& unused,
                    qint64& threadHandle, qint64& processId);

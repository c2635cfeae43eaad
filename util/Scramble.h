#pragma once
// Scrambling of the passwords that the setup stores for the installed application: the database
// password in the connection settings file and the first user's password in a new database.
// It hides a value from casual reading; it is not encryption.
//
// Scrambled form: decimal digits in groups of three. The first group is a random offset
// (001 to 090); each further group stands for one character of the plain text, taken as its
// Windows-1252 byte, and is that byte's code plus the code of one letter of kScrambleKey,
// written with leading zeros. The character at position i (counted from 1) is paired with the
// key letter at position i + offset (counted from 1). Texts of up to 31 characters stay inside
// the key whatever the offset; for longer texts the positions wrap round: position p > 121
// means position (p - 1) mod 121 + 1. Every reader and writer of scrambled values (the setup
// and the installed application) must use this key and this rule.

#include <QString>

// The scrambling key, chosen once for the product: 121 letters A to Z. Never change it: values
// already stored with it would no longer read back.
inline constexpr char kScrambleKey[] =
    "BOHIQDBUPJJLQEPAERBSFNMWBXTFZKCRBLQXADDDRZWNFALBETGSAIYUMXLIPCTZ"
    "UFRXRNKFQCJTLYEMFLTALNIHLKSCRJCEEYMPPMDFWZEIXXEBCSJTTWRBM";
// Number of letters of the key.
inline constexpr int kScrambleKeyLength = 121;
static_assert(sizeof(kScrambleKey) == kScrambleKeyLength + 1);

// The code of the key letter paired with the character at position (counted from 1) for offset;
// positions past the key's end wrap round to its start.
int ScrambleKeyCode(int position, int offset);

// The scrambled form of plain with a random offset; empty for an empty text or when plain holds a
// character that has no Windows-1252 code.
QString ScrambleValue(const QString& plain);

// The plain text of a scrambled form; empty for an empty text or when it is not groups of three
// digits. Groups written with another key give some other text, not an error.
QString UnscrambleValue(const QString& scrambled);

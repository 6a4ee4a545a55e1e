// What a telephone number may hold: the characters a Hayes modem takes as
// part of a number after "ATD". Anything else goes to the modem inside the
// dial command all the same: a letter may be a command of its own, ';' ends
// the dial in command mode, and a CR ends the command line, so that the rest
// of the "number" is read as a second command line. The options dialog,
// tocksmith-sync's --number and the dial itself hold numbers to this set.
#pragma once

#include <QString>

namespace tocksmith {

// Digits, space, '-', ',' (pause), 'W' (wait for dial tone), 'P' and 'T'
// (pulse and tone), '*', '#', '@' (wait for quiet answer), '!' (hook
// flash), parentheses and '+'.
bool IsDialCharacter(QChar c);

// The first character that is not a dial character, or -1.
qsizetype FirstNonDialCharacter(const QString &number);
// A number of blanks and signs alone dials nothing: the modem would go off
// hook and wait for a carrier that never comes.
bool HoldsADigit(const QString &number);

// The set, as messages name it.
QString DialCharactersText();

// A character as a message shows it: quoted when it can be seen, else by its
// code ("U+000D"), which a person can look up.
QString ShownCharacter(QChar c);

} // namespace tocksmith

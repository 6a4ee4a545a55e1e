// What a text box of the options dialog may hold. The settings file keeps one
// byte per character (Latin-1), so a character outside it would be stored and
// dialled as something else. Text pasted from a web page or a word processor
// often brings look-alikes of plain characters (typographic dashes, a minus
// sign, non-breaking and thin spaces, curly quotes, full-width digits) and
// invisible marks; those become their plain forms or go, so that what the box
// shows is what is stored and sent to the modem. Anything else outside
// Latin-1 has no faithful plain form and is refused.
#pragma once

#include <QString>

namespace tocksmith {

struct SettingsText {
    QString text;             // the look-alikes replaced, the invisible marks gone
    qsizetype refusedAt = -1; // position in the typed text of the first character refused
};

SettingsText ToSettingsText(const QString &typed);

} // namespace tocksmith

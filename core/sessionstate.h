// Session bookkeeping: which toolbar buttons a sessionState allows, and the
// status panel's texts. Every caller goes through these so the window and the
// console show the same thing.
#pragma once

#include "context.h"

namespace tocksmith {

// Status texts of the status panel; code 10 clears it.
QString StatusText(qint16 code);
ToolbarRow ToolbarRowFor(qint16 sessionState);

void ShowStatus(Context &ctx, qint16 code);
void UpdateToolbar(Context &ctx);
void ResetSession(Context &ctx);

} // namespace tocksmith

// The Dial and Hangup commands.
#pragma once

#include "context.h"

namespace tocksmith {

void RunSyncSession(Context &ctx);
void CancelSyncSession(Context &ctx);

} // namespace tocksmith

#include "startprogram.h"

#include "form1.h"
#include "splash.h"

namespace tocksmith {

void StartProgram(Form1 &form1)
{
    auto *splash = new Splash;
    splash->load();
    form1.load();
}

} // namespace tocksmith

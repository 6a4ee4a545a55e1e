#include "ptyline.h"

// termios2, for the speeds as numbers; <termios.h> must not be included with
// it.
#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace tocksmith::test {

bool ReadPtyLine(int master, PtyLine &line)
{
    termios2 tio{};
    if (::ioctl(master, TCGETS2, &tio) != 0)
        return false;
    line.iflag = tio.c_iflag;
    line.oflag = tio.c_oflag;
    line.cflag = tio.c_cflag;
    line.lflag = tio.c_lflag;
    line.inputSpeed = tio.c_ispeed;
    line.outputSpeed = tio.c_ospeed;
    return true;
}

} // namespace tocksmith::test

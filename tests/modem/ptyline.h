// The line settings of a pseudo-terminal as its far end sees them, speeds
// as numbers. A pseudo-terminal keeps speeds, stop bits, flow control and
// PARODD/CMSPAR, but always reads as 8 data bits without parity, whatever
// was set. The flags compare with <termios.h>'s constants.
#pragma once

namespace tocksmith::test {

struct PtyLine {
    unsigned iflag = 0;
    unsigned oflag = 0;
    unsigned cflag = 0;
    unsigned lflag = 0;
    unsigned inputSpeed = 0;
    unsigned outputSpeed = 0;
};

// The line of the pseudo-terminal whose master end is `master`; false when
// it cannot be read.
bool ReadPtyLine(int master, PtyLine &line);

} // namespace tocksmith::test

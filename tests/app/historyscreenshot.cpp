// Draws the history window on a month of simulated calls, offscreen, for
// the documentation's picture:
//   build/bin/history-screenshot docs/screenshots/history.png
// The record is the tests' simulated month, so the picture shows what the
// window test checks. Times show in UTC, as on a machine set to it.
#include "historywindow.h"
#include "simulatedcalls.h"

#include <QApplication>
#include <QPixmap>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("TZ", "UTC");
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUT.png\n", argv[0]);
        return 2;
    }
    QTemporaryDir dir;
    const tocksmith::CallRecord record(dir.path());
    for (const tocksmith::CallEntry &call : tocksmith::test::SimulatedMonthOfCalls()) {
        if (const QString warning = record.append(call); !warning.isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(warning));
            return 1;
        }
    }
    tocksmith::HistoryWindow window(dir.path());
    window.setTimeZone(QTimeZone::utc());
    window.show();
    QApplication::processEvents();
    if (!window.grab().save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}

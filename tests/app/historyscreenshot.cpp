// Draws the history window on a month of simulated calls, offscreen, for
// the documentation's picture and, given a second file, its stability page for
// docs/history.md's:
//   build/bin/history-screenshot docs/screenshots/history.png docs/screenshots/history-stability.png
// The record is the tests' simulated month, so the picture shows what the
// window test checks. Times show in UTC, as on a machine set to it; the
// predicted error is for six hours after the last call.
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
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: %s OUT.png [STABILITY.png]\n", argv[0]);
        return 2;
    }
    QTemporaryDir dir;
    const tocksmith::CallRecord record(dir.path());
    const QList<tocksmith::CallEntry> month = tocksmith::test::SimulatedMonthOfCalls();
    for (const tocksmith::CallEntry &call : month) {
        if (const QString warning = record.append(call); !warning.isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(warning));
            return 1;
        }
    }
    tocksmith::HistoryWindow window(dir.path());
    window.setTimeZone(QTimeZone::utc());
    window.setNow(month.last().when().addSecs(6 * 3600));
    window.show();
    for (int page = 1; page < argc; ++page) {
        window.showStability(page == 2);
        QApplication::processEvents();
        if (!window.grab().save(QString::fromLocal8Bit(argv[page]), "PNG")) {
            std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[page]);
            return 1;
        }
    }
    return 0;
}

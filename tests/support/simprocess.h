// Runs the modem simulator, tocksmith-modem-sim, for the length of a test or
// of a benchmark.
//
//   QTemporaryDir dir;
//   SimProcess sim;
//   ASSERT_TRUE(sim.start({"--service", "usno", "--ring", "0"}, dir.filePath("COM3")))
//       << sim.errorText();
//   // open sim.devicePath() directly, or point the settings folder at dir so
//   // that port 3 is the COM3 link
//   ...
//   // the destructor (or stop()) ends the simulator, which removes the link
//
// start() returns once the simulator has printed its device path, so the
// device and the link exist when it returns. Pass "--log", path in the
// arguments and logText() reads what the simulator logged so far.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <chrono>

namespace tocksmith::test {

class SimProcess {
public:
    SimProcess() = default;
    ~SimProcess();
    SimProcess(const SimProcess &) = delete;
    SimProcess &operator=(const SimProcess &) = delete;

    // Starts the simulator with these arguments; with a link path, adds
    // "--link linkPath". Waits up to timeoutMs for the device path.
    bool start(const QStringList &arguments = {}, const QString &linkPath = {}, int timeoutMs = 5000);
    // SIGTERM, then SIGKILL if it has not gone within a few seconds.
    void stop();

    bool running() const;
    QString devicePath() const { return m_devicePath; }
    QString linkPath() const { return m_linkPath; }
    // Why start() failed, and anything the simulator wrote to stderr.
    QString errorText();
    QString logText() const;
    QProcess &process() { return m_process; }

    // The built simulator beside the other executables.
    static QString executable();

private:
    QProcess m_process;
    QString m_devicePath;
    QString m_linkPath;
    QString m_logPath;
    QString m_error;
    QString m_stderr;
};

// When the simulator's markers reached the caller's end of the line, against
// the instants they mark, as its log tells ("marker * for ... arrived +0.412
// ms"). A loaded machine runs the simulator late now and then: a caller sees
// such a marker late through no fault of its own, so its offset is judged
// against what the line delivered, not against an ideal line.
struct MarkerArrivals {
    int count = 0;
    double earliestMs = 0;
    double latestMs = 0;

    // Whether a measured offset (seconds, service minus system) is the
    // simulator's true offset as seen through these arrivals, give or take
    // tolerance seconds: a marker L ms late makes the service look L ms
    // behind.
    bool agree(double measured, double truth, double tolerance) const;
};
MarkerArrivals MarkerArrivalsIn(const QString &log);

// The simulator's --offset (seconds, service minus system) that has its
// service's clock read `serviceTime` now, for a test that needs a date (a
// leap second, a change of summer time) inside its call.
double SimOffsetTo(std::chrono::sys_time<std::chrono::milliseconds> serviceTime);

// Links COM2..COM9 in a settings folder to a file that does not exist, so
// that a run whose COM1 is the simulator's link never opens a real port.
bool MakeDanglingPortLinks(const QString &dir);

} // namespace tocksmith::test

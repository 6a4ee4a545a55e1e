// Runs a private chronyd for the length of a test: its own folder, no NTP
// port, its command socket in that folder, and one reference clock (refid
// ACTS) that the program under test feeds: a SOCK socket, or the NTP shared
// memory segment of a unit.
//
//   ChronydProcess chronyd;                        // or chronyd({.shmUnit = 2})
//   ASSERT_TRUE(chronyd.start()) << chronyd.errorText();
//   ChronySockSink sink(chronyd.refclockSocket());
//   ...
//   const auto source = chronyd.source();          // `chronyc sources` for ACTS
//   // the destructor (or stop()) ends chronyd, which removes its sockets
//
// chronyd runs with -x, so it never touches the system clock (and the tests
// run without the right to set it anyway). The reference clock is
// "noselect": a selected one would be folded into chronyd's own virtual
// correction under -x, and its later samples would read near zero instead of
// the offset sent. By default it polls every 4 s; DocumentedRefclock() gives it
// the refclock line of docs/unattended.md instead, as a user would have it.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

namespace tocksmith::test {

class ChronydProcess {
public:
    // chronyd polls the reference clock every 2^kRefclockPoll s and ignores
    // samples older than twice that.
    static constexpr int kRefclockPoll = 2;
    static constexpr int kStartTimeoutMs = 10000;

    // What a test sets up beyond the private folder.
    struct Config {
        // ACTS reads the NTP shared memory segment of this unit (made by
        // chronyd, mode 0600) instead of the SOCK socket at refclockSocket().
        std::optional<int> shmUnit{};
        // What follows the socket or the unit on the refclock line; empty:
        // refid ACTS, the tests' poll, noselect.
        QString refclockOptions{};
        // Further lines of chrony.conf: another source to follow, say.
        QStringList extraLines{};
    };

    ChronydProcess()
        : ChronydProcess(Config{})
    {
    }
    explicit ChronydProcess(Config config);
    // The SOCK refclock with these options after its socket.
    explicit ChronydProcess(QString refclockOptions)
        : ChronydProcess(Config{{}, std::move(refclockOptions), {}})
    {
    }
    ~ChronydProcess();
    ChronydProcess(const ChronydProcess &) = delete;
    ChronydProcess &operator=(const ChronydProcess &) = delete;

    // Starts chronyd (again, in the same folder, after stop()) and returns
    // once its sockets exist.
    bool start(int timeoutMs = kStartTimeoutMs);
    // SIGTERM, then SIGKILL if it has not gone within a few seconds.
    void stop();
    bool running() const;

    // The options of the refclock line in docs/unattended.md ("Serving time
    // to your network"), with noselect; empty when the page has none.
    static QString DocumentedRefclock();
    // The poll of the refclock line: chronyd measures every 2^poll s.
    int poll() const;

    QString folder() const { return m_dir.path(); }
    QString refclockSocket() const;
    QString commandSocket() const;
    // Why start() or a query failed, and what chronyd wrote to stderr.
    QString errorText();

    // `chronyc -h <command socket> -n -c <arguments>`: its standard output,
    // or nothing (with errorText()) when it failed.
    std::optional<QString> chronyc(const QStringList &arguments);

    // The ACTS line of `chronyc -c sources`.
    struct Source {
        QString state;           // '?' for a noselect source
        int reach = 0;           // the reach register (octal on the line)
        bool hasSample = false;  // LastRx is known
        double lastOffset = 0.0; // measured offset of the last sample: local clock minus source, s
    };
    std::optional<Source> source();
    // The ACTS line of `chronyc -c sourcestats`.
    struct SourceStats {
        int samples = 0;     // NP
        double offset = 0.0; // local clock minus source, s
    };
    std::optional<SourceStats> sourceStats();

    static QString chronydExecutable();
    static QString chronycExecutable();

private:
    bool writeConfig();
    // What follows the socket or the unit on the refclock line.
    QString refclockOptions() const;
    std::optional<QStringList> actsFields(const QString &command);

    Config m_config;
    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_error;
    QString m_stderr;
};

} // namespace tocksmith::test

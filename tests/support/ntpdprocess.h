// Runs NTPsec's ntpd for the length of a test, as a second real reader of the
// NTP shared memory reference clock besides chronyd. The daemon comes from
// Debian's package, unpacked by tools/deps.sh into build-deps/ and never
// installed, so no time service is set up or started on the machine.
//
//   NtpdProcess ntpd(2);                             // refclock shm unit 2
//   ASSERT_TRUE(ntpd.start()) << ntpd.errorText();  // once its segment exists
//   NtpShmSink sink(2);
//   ...
//   const QList<double> offsets = ntpd.offsets();   // from its peer statistics
//   // the destructor (or stop()) ends ntpd
//
// ntpd never touches the clock here: its configuration turns the clock
// discipline off ("disable ntp", "disable kernel"), and the tests run without
// the right to set the clock, which ntpd inherits. It runs in a network
// namespace of its own, so that it listens on no port of the machine and
// several can run at once; its segment is in the test's IPC namespace
// (privateipc.h), which the test enters before starting it.
#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace tocksmith::test {

class NtpdProcess {
public:
    // ntpd gathers the samples of 2^kPoll s into one measurement.
    static constexpr int kPoll = 1;
    static constexpr int kStartTimeoutMs = 10000;

    explicit NtpdProcess(int shmUnit);
    ~NtpdProcess();
    NtpdProcess(const NtpdProcess &) = delete;
    NtpdProcess &operator=(const NtpdProcess &) = delete;

    // Starts ntpd and returns once it has made and attached its segment.
    bool start(int timeoutMs = kStartTimeoutMs);
    // SIGTERM, then SIGKILL if it has not gone within a few seconds.
    void stop();

    QString folder() const { return m_dir.path(); }
    // Why start() failed, and what ntpd logged.
    QString errorText() const;

    // The offsets of the reference clock's measurements so far, oldest
    // first, as ntpd reckons them: true time minus system time, s.
    QList<double> offsets() const;

    static QString executable();

private:
    bool writeConfig();

    int m_unit;
    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_error;
};

} // namespace tocksmith::test

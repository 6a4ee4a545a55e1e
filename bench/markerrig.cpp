#include "markerrig.h"

#include "posixserialport.h"
#include "qtserialport.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <stdlib.h>
#include <thread>
#include <unistd.h>

namespace tocksmith::bench {

namespace {

template <class Port>
std::unique_ptr<SerialPort> MakePort(const QString &settingsDir)
{
    auto port = std::make_unique<Port>();
    port->setSettingsDir(settingsDir);
    return port;
}

} // namespace

MarkerRig::MarkerRig(QtClock &clock, EventPump &pump, PortKind kind)
    : m_port(kind == PortKind::ReaderThread ? MakePort<PosixSerialPort>(m_dir.path())
                                            : MakePort<QtSerialPort>(m_dir.path())),
      m_ctx(Devices{*m_port, pump, clock, m_noClockSetter, m_noView})
{
}

MarkerRig::~MarkerRig()
{
    if (m_port->portOpen())
        m_port->setPortOpen(false);
    if (m_master >= 0)
        ::close(m_master);
}

bool MarkerRig::open()
{
    m_master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0)
        return false;
    QFile::link(QString::fromLocal8Bit(ptsname(m_master)),
                QDir(m_dir.path()).filePath(QStringLiteral("COM1")));
    m_port->setSettings(QStringLiteral("9600,n,8,1"));
    m_port->setCommPort(1);
    return m_port->setPortOpen(true);
}

void MarkerPauses::sleep()
{
    std::this_thread::sleep_for(std::chrono::microseconds(m_delayUs(m_random)));
}

CpuShareMeter::CpuShareMeter()
    : m_cpu0(ProcessCpuNs()),
      m_wall0(SteadyNs())
{
}

double CpuShareMeter::share() const
{
    const std::int64_t wall1 = SteadyNs();
    const std::int64_t cpu1 = ProcessCpuNs();
    return double(cpu1 - m_cpu0) / double(wall1 - m_wall0);
}

void SummariseDelays(LatencyFigures &figures, const std::vector<double> &delaysMs)
{
    figures.samples = int(delaysMs.size());
    figures.medianMs = Median(delaysMs);
    figures.p99Ms = Percentile(delaysMs, 99);
    figures.maxMs = Percentile(delaysMs, 100);
}

} // namespace tocksmith::bench

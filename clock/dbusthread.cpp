#include "dbusthread.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QLoggingCategory>
#include <QResource>
#include <QStandardPaths>

#include <cstdio>
#include <cstring>

namespace tocksmith {

namespace {

// Qt's own handler looks up the message pattern and where to log on first
// use; this one formats as its default pattern does ("category: message",
// the default category unnamed) with nothing but the C library.
void WriteToStandardError(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    const QByteArray text = message.toUtf8();
    const char *category = context.category;
    if (category && std::strcmp(category, "default") != 0)
        std::fprintf(stderr, "%s: %s\n", category, text.constData());
    else
        std::fprintf(stderr, "%s\n", text.constData());
    std::fflush(stderr);
}

} // namespace

void PrepareForDBusThread()
{
    // The logging registry with its rules, and the categories' filter.
    (void)QLoggingCategory::defaultCategory()->isWarningEnabled();
    (void)qFormatLogMessage(QtWarningMsg, QMessageLogContext(), QString());
    // Where the rules and plug-ins are looked for: qt.conf, read through the
    // resource system, which matches resources against the locale.
    (void)QLocale().name();
    (void)QLocale::system().name();
    (void)QResource(QStringLiteral(":/qt/etc/qt.conf")).isValid();
    (void)QLibraryInfo::path(QLibraryInfo::DataPath);
    (void)QLibraryInfo::path(QLibraryInfo::PluginsPath);
    (void)QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
    (void)QCoreApplication::libraryPaths();
    qInstallMessageHandler(WriteToStandardError);
}

QDBusConnection ConnectSystemBus(const QString &name)
{
    PrepareForDBusThread();
    return QDBusConnection::connectToBus(QDBusConnection::SystemBus, name);
}

void CloseSystemBus(const QString &name)
{
    QDBusConnection::disconnectFromBus(name);
}

} // namespace tocksmith

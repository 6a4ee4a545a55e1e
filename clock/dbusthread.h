// Qt runs every D-Bus connection on a thread of its own. Whatever that thread
// logs goes through Qt's logging, whose state (the default category, the
// logging rules read from the library's data path, qt.conf in the resources,
// the locale the resources are matched against, the message pattern) Qt
// builds on first use without guarding against a second thread building it at
// the same time. The main thread uses the same state (a QLocale in the
// decoding, its own warnings), so a warning logged on the D-Bus thread while
// the main thread works could corrupt the heap.
//
// PrepareForDBusThread builds all of it on the main thread and routes Qt's
// messages to a handler that needs none of it; call it before the first
// D-Bus connection. A connection made with ConnectSystemBus is closed again
// by CloseSystemBus, so that the program leaves main with no connection left
// for Qt's D-Bus thread to tear down while the program's statics go.
#pragma once

#include <QDBusConnection>
#include <QString>

namespace tocksmith {

void PrepareForDBusThread();

// A connection of this program's own to the system bus, named name.
QDBusConnection ConnectSystemBus(const QString &name);
void CloseSystemBus(const QString &name);

} // namespace tocksmith

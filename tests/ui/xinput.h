// Real input on an X display for the GUI tests that run under Xvfb: xdotool moves the
// pointer, presses buttons and types through the X server, while the test delivers what
// arrives as the message loop would.
#pragma once

#include <QCoreApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include "platform/qt/window.h"

namespace kudra::test {

// Whether real input can be made: an X display (the Xvfb run) and xdotool.
inline bool x_input_available() {
    return QGuiApplication::platformName() == "xcb" &&
           !QStandardPaths::findExecutable("xdotool").isEmpty();
}

// Delivers what the display system and the queue hold, as the message loop does.
inline void deliver_input() {
    QCoreApplication::processEvents();
    platform::Msg m;
    while (platform::peek_message(m, platform::Window::none, 0, 0, true)) {
        platform::translate_message(m);
        platform::dispatch_message(m);
    }
}

// Runs xdotool with the arguments, delivering the input it makes meanwhile; true when it
// ran to its end.
inline bool xdotool(const QStringList& args) {
    QProcess p;
    p.start(QStandardPaths::findExecutable("xdotool"), args);
    if (!p.waitForStarted(5000)) return false;
    for (int i = 0; i < 2000 && p.state() != QProcess::NotRunning; ++i) {
        deliver_input();
        p.waitForFinished(5);
    }
    for (int i = 0; i < 20; ++i) deliver_input();
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

inline QString num(int v) {
    return QString::number(v);
}

}  // namespace kudra::test

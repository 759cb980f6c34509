#pragma once

#include <QGuiApplication>

// Counts the application's last-window-closed signals while it lives: a window of ours
// must never make the program end.
struct LastWindowClosed {
    LastWindowClosed() {
        connection =
            QObject::connect(qApp, &QGuiApplication::lastWindowClosed, [this] { ++count; });
    }
    ~LastWindowClosed() { QObject::disconnect(connection); }
    LastWindowClosed(const LastWindowClosed&) = delete;
    LastWindowClosed& operator=(const LastWindowClosed&) = delete;
    int count = 0;
    QMetaObject::Connection connection;
};

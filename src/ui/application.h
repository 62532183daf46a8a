// The program's QApplication: an error that escapes an event handler or slot is logged as
// "Uncaught exception" and the event loop goes on.
#pragma once

#include <QApplication>

#include <functional>

class VelmorApplication : public QApplication {
    Q_OBJECT
public:
    VelmorApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// Runs `action`, logging any error it raises as "Uncaught exception" instead of letting it cross
// Qt's frames. Returns false when it failed.
bool run_guarded(const std::function<void()>& action);

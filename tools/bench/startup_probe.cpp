// Linked into the start-up probes (the program's own main, and the bare window). Reports on
// stdout when the first window is exposed, and the resident set 2 s after the application
// object was made; then ends the program. The parent times the lines it reads.

#include "figures.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWindow>

#include <cstdio>

namespace {

class FirstExpose : public QObject
{
protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Expose && !m_seen) {
            if (const auto *window = qobject_cast<QWindow *>(watched); window && window->isExposed()) {
                m_seen = true;
                std::printf("exposed\n");
                std::fflush(stdout);
            }
        }
        return false;
    }

private:
    bool m_seen = false;
};

void installProbe()
{
    static FirstExpose watch;
    QCoreApplication::instance()->installEventFilter(&watch);
    QTimer::singleShot(2000, QCoreApplication::instance(), [] {
        std::printf("rss %ld\n", statusKiB("VmRSS"));
        std::fflush(stdout);
        QCoreApplication::exit(0);
    });
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installProbe)

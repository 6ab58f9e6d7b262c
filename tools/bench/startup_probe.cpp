// Linked into the start-up probes (the program's own main, and the bare window). Reports on
// stdout when the first window is exposed, and the resident set 2 s after the application
// object was made; then ends the program. The parent times the lines it reads.

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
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

long residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

void installProbe()
{
    static FirstExpose watch;
    QCoreApplication::instance()->installEventFilter(&watch);
    QTimer::singleShot(2000, QCoreApplication::instance(), [] {
        std::printf("rss %ld\n", residentKiB());
        std::fflush(stdout);
        QCoreApplication::exit(0);
    });
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installProbe)

// The reference for start-up and memory: a window of the program's size with one line of
// Chinese text in the application font, nothing else.

#include <QApplication>
#include <QLabel>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(919, 653);
    QFont font = window.font();
    font.setPointSize(9);
    window.setFont(font);
    QLabel line(QStringLiteral("KV4730光照度传感器工具软件"), &window);
    line.move(8, 8);
    window.show();
    return app.exec();
}

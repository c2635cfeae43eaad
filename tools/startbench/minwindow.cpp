// minwindow: the smallest Qt Widgets program with a window, the yardstick of the setup's start.
#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QLabel window(QStringLiteral("Korvana"));
    window.resize(640, 400);
    window.show();
    return app.exec();
}

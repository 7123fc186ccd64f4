#include <QApplication>
#include <QMainWindow>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ORVA_IDE"));
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("ORVA IDE"));
    window.resize(1024, 700);
    window.show();
    return app.exec();
}

// The reference for how fast a settings window can open: a minimal Qt Widgets program that
// listens on a local socket (the path is its one argument) and, on a request line, opens a
// window of the settings window's size, then answers the way the program's second start
// is answered.

#include <QApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QWidget>

#include <cstdio>
#include <memory>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 2) {
        std::fprintf(stderr, "usage: %s <socket path>\n", argv[0]);
        return 2;
    }
    QLocalServer::removeServer(arguments.at(1));
    QLocalServer server;
    if (!server.listen(arguments.at(1))) {
        std::fprintf(stderr, "cannot listen: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    std::unique_ptr<QWidget> window;
    QObject::connect(&server, &QLocalServer::newConnection, [&] {
        while (QLocalSocket* socket = server.nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [&window, socket] {
                if (!socket->canReadLine()) {
                    return;
                }
                socket->readLine();
                if (!window) {
                    window = std::make_unique<QWidget>();
                    window->setWindowTitle(QStringLiteral("Reference Window"));
                    window->resize(750, 520);
                }
                window->show();
                window->raise();
                window->activateWindow();
                socket->write("ok\n");
                socket->flush();
                socket->disconnectFromServer();
            });
        }
    });
    std::printf("LISTENING\n");
    std::fflush(stdout);
    return QApplication::exec();
}

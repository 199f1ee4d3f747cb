// Stand-alone simulated face terminal for trying the program by hand: one simulated reader at bus
// address 0 behind "/device/sendData"; prints its address and serves until stopped.
#include "face_terminal.h"
#include "reader/simulated_bus.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const quint16 port = args.size() > 1 ? args[1].toUShort() : 0;

    kvsim::simulated_bus bus;
    bus.attach(0);
    kvsim::face_terminal terminal;
    terminal.set_send_data_line(bus);
    if (!terminal.listen(port)) {
        QTextStream(stderr) << "cannot listen on 127.0.0.1:" << port << '\n';
        return 1;
    }
    QTextStream(stdout) << terminal.address() << Qt::endl;
    return app.exec();
}

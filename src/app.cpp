#include <QApplication>
#include <QLabel>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QLabel placeholder("crc16poly");
    placeholder.show();
    return application.exec();
}

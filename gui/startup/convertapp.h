#pragma once

#include <QApplication>

// The application: one copy runs the main window; a second start hands its files to that copy,
// shows it and ends. The arguments Qt does not take are files and folders to add, but for
// "--lang L", the language to speak (zh_CN or en) instead of the stored or the system's.
class CConvertApp : public QApplication {
    Q_OBJECT
public:
    CConvertApp(int &argc, char **argv);

    // Runs the program to its end and returns its exit status.
    int InitInstance();

private:
    QList<QByteArray> m_files; // the arguments, by their bytes, made absolute
};

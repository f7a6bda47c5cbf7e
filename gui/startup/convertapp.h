#pragma once

#include <QApplication>

// The application: one copy runs the main window; a second start hands its files to that copy,
// shows it and ends. The arguments Qt does not take are files and folders to add.
class CConvertApp : public QApplication {
    Q_OBJECT
public:
    CConvertApp(int &argc, char **argv);

    // Runs the program to its end and returns its exit status.
    int InitInstance();

private:
    QList<QByteArray> m_files; // the arguments, by their bytes, made absolute
};

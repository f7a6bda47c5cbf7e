#include "startup/convertapp.h"

int main(int argc, char *argv[])
{
    CConvertApp theApp(argc, argv);
    // Wayland shells find the desktop entry, and with it the icon, by this name.
    CConvertApp::setDesktopFileName(QStringLiteral(ZEPORA_APP_ID));
    return theApp.InitInstance();
}

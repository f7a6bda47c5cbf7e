#include "startup/convertapp.h"

#include "window/convertdlg.h"
#include "startup/singleinstance.h"
#include "deploy/tooldeploy.h"
#include "platform/shutdown.h"
#include "platform/toolfolder.h"

CConvertApp::CConvertApp(int &argc, char **argv) : QApplication(argc, argv)
{
    setOrganizationName(QStringLiteral("ZPX"));
    setApplicationName(QStringLiteral("Zepora"));
}

int CConvertApp::InitInstance()
{
    SingleInstance instance;
    if (!instance.claim())
        return 0; // the running copy shows itself; this one reads and writes nothing

    const QString toolDir = DefaultToolFolder();
    CConvertDlg window(toolDir);
    connect(&instance, &SingleInstance::showRequested, &window, &CConvertDlg::OnTrayShow);
    window.OnInitDialog({[&window] { window.OnSettings(); },
                         [toolDir](QString *why) { return DeployStoredTools(toolDir, why); },
                         [] { ShutdownComputer(); }});
    window.show();
    return exec();
}

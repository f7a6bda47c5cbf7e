#include "startup/convertapp.h"

#include "window/convertdlg.h"
#include "startup/singleinstance.h"
#include "deploy/tooldeploy.h"
#include "engine/workjournal.h"
#include "language/language.h"
#include "dialogs/dialogunits.h"
#include "platform/interrupts.h"
#include "platform/nativepath.h"
#include "platform/shutdown.h"
#include "platform/toolfolder.h"
#include "queue/queuefile.h"
#include "queue/sourcequeue.h"

#include <QDir>
#include <QFile>

CConvertApp::CConvertApp(int &argc, char **argv) : QApplication(argc, argv)
{
    setOrganizationName(QStringLiteral("ZPX"));
    setApplicationName(QStringLiteral("Zepora"));
    // QApplication has taken its own options out of argv by now. A running copy has another
    // working folder: every path goes to it whole.
    const QByteArray here = QFile::encodeName(QDir::currentPath());
    QString language;
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (argument == "--lang" && i + 1 < argc)
            language = QString::fromLocal8Bit(argv[++i]);
        else if (argument.startsWith("--lang="))
            language = QString::fromLocal8Bit(argument.mid(7));
        else if (!argument.isEmpty())
            m_files << WithoutDotSegments(argument.startsWith('/') ? argument : here + '/' + argument);
    }
    const QString asked = language.isEmpty() ? ReadLanguage() : language;
    if (!asked.isEmpty() && !NamesALanguage(asked))
        qWarning("zepora: \"%s\" names no language; the system's is spoken", qPrintable(asked));
    const QString spoken = ChooseLanguage(asked, QLocale::system());
    InstallTranslations(spoken);
    if (spoken == kChineseLanguage && !HasChineseFont())
        qWarning("zepora: no installed font has Chinese characters, so the window's texts show as boxes; "
                 "install one (on Debian: apt install %s), or start with --lang en",
                 kChineseFontPackage);
}

int CConvertApp::InitInstance()
{
    SingleInstance instance;
    if (!instance.claim(m_files))
        // The running copy has added the files and shows itself; this one reads and writes nothing.
        return instance.handOverFailed() ? 1 : 0;

    // The tools are written during the window's start-up, into the folder the session runs them from.
    const QString toolDir = DefaultToolFolder();
    SessionSetup setup{toolDir};
    setup.journalFolder = WorkJournal::FolderIn(toolDir);
    ConversionSession session(setup);
    CConvertDlg window(session);
    connect(&instance, &SingleInstance::showRequested, &window, &CConvertDlg::OnTrayShow);
    // Ended from outside, the program still ends its tools and removes what they left half done.
    InterruptWatcher interrupts;
    connect(&interrupts, &InterruptWatcher::interrupted, &window, &CConvertDlg::OnInterrupted);
    connect(&instance, &SingleInstance::filesRequested, &window,
            [&session](const QList<QByteArray> &files) { session.queue().addAll(files); });
    window.OnInitDialog({[&window] { window.OnSettings(); },
                         [toolDir](QString *why) { return DeployStoredTools(toolDir, why); },
                         [] { ShutdownComputer(); },
                         {},
                         QueueFilePath()});
    if (window.wasInterrupted())
        return 0;
    session.queue().addAll(m_files);
    window.show();
    return exec();
}

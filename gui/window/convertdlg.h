#pragma once

#include "profiles/outputprofile.h"
#include "session/conversionsession.h"
#include "window/growinglayout.h"
#include "window/sourcelistmodel.h"

#include <QDialog>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QButtonGroup;
class QComboBox;
class QLabel;
class QMenu;
class QProgressBar;
class QRadioButton;
class QTableView;
class QTimer;
class CPartDlg;
class CTrayIcon;
class CXPGroupBox;
class CXPStyleButton;
class DialogUnits;
class EstimateSampler;

// The main window, laid out from its dialog template in dialog units. It holds no conversion logic:
// the list shows the session's queue through its model, the output panel mirrors OutputPanel and
// hands the session the choice it shows, and the buttons act on the session.
class CConvertDlg : public QDialog {
    Q_OBJECT
public:
    // Start-up work the window does not do itself, given so that tests can stand in for it.
    struct StartUp {
        std::function<void()> settings; // the settings dialog, when no usable root is stored
        std::function<bool(QString *why)> deployTools; // writes the tools; false and why on failure
        std::function<void()> shutdown;                // powers the computer off at the end of a countdown
        // Asks the user a yes-or-no question; a message box when not given.
        std::function<bool(const QString &question)> confirm = {};
        // Where the list and the output choice are kept across restarts; empty: nowhere.
        QString queueFile = {};
        // Tells the user something while the window is away; when not given, the desktop's
        // notification service, else the tray's balloon where there is a notification area.
        std::function<void(const QString &text)> notify = {};
        // Shows a folder in the desktop's file manager; false when no program took it.
        std::function<bool(const QString &folder)> openFolder = {};
        // Opens a file in the desktop's program for it; false when no program took it.
        std::function<bool(const QString &file)> openFile = {};
    };

    // The session outlives the window; the start-up writes the tools into its tool folder.
    explicit CConvertDlg(ConversionSession &session, QWidget *parent = nullptr);
    ~CConvertDlg() override;

    // The initialisation, in the order of the window's start-up.
    void OnInitDialog(const StartUp &startUp);

    // Handlers, each wired to its control.
    void OnAdd();
    void OnAddFolder();
    void OnRemove();
    void OnDropFiles(const QStringList &paths);
    void OnStart();
    void OnPause();
    void OnStop();
    void OnOutputType(OutputType type);
    void OnSelchangeResolution();
    void OnSelchangeBitrate();
    void OnSelchangeFrameRate();
    void OnSelchangeMaxSize();
    void OnOutputDir();
    void OnSettings();
    void OnShowHelp();
    // The countdown to the shutdown, when a batch ends with automatic shutdown on.
    void ShowShutdownReminder();
    void OnBatchFinished(const BatchSummary &summary);
    // Brings the window back from the tray or the taskbar and to the front (a second start, the tray).
    void OnTrayShow();
    // SIGTERM, SIGHUP or Ctrl-C (InterruptWatcher): what Stop does, without asking, then the
    // program ends, as closing the window does once the user has said yes.
    void OnInterrupted();
    // The program was told to end before its loop began: it ends without one.
    bool wasInterrupted() const { return m_interrupted; }

    ConversionSession &session() { return m_session; }
    SourceQueue &queue() { return m_session.queue(); }
    SourceListModel &sources() { return *m_sources; }
    const OutputPanel &outputPanel() const { return m_panel; }
    bool isPauseToggled() const { return m_bPaused; }

    // The list's right-click menu for a row (-1: none): 重新转换, 转换片段…, 播放, 打开所在文件夹, 详细信息, 移除,
    // 清空列表, each enabled where it applies. Made apart from showing it, so that tests can use its
    // actions.
    QMenu *rowMenu(int row, QWidget *parent);
    // The details view of a failed row, shown modeless; null when the row has none.
    QDialog *OnShowDetails(int row);
    // The part dialog of a row ("转换片段…"), shown window-modal; the part it is closed with goes to
    // the row. Null for a row that takes no part (CanTakePart).
    CPartDlg *OnConvertPart(int row);
    CTrayIcon *trayIcon() const { return m_tray; }

    // Controls by their template ids, for the skinned classes and for tests.
    QWidget *control(int id) const;
    QString controlText(int id) const;

    static constexpr int kBannerPeriodMs = 3500;

protected:
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void createControls();
    void keepDesignedPlaces(QSize designedSize, const DialogUnits &units);
    void showPanel();
    void showFrameSize();
    void takeTypedSizeLimit();
    void showSizeLimit();
    void setStatus(const QString &text);
    void swapBanner();
    void hideToTray();
    bool mayQuit();
    void showPauseToggle(bool paused);
    void setExpertMode(bool expert);
    bool takeTypedValues();
    void handChoiceOver();
    void applyChoice(const QueueChoice &choice);
    void showStage(BatchStage stage);
    void showBatchProgress(const BatchProgress &progress);
    void selectFirstRow();
    bool isAway() const;
    void holdSamples();
    void showEstimateTotal();
    void refreshEstimateTotal();

    ConversionSession &m_session;
    OutputPanel m_panel;
    std::unique_ptr<SourceListModel> m_sources;
    EstimateSampler *m_sampler = nullptr;
    // The status line's total of the estimates, while it still shows it.
    QString m_estimateTotalShown;
    bool m_showEstimateTotals = false;
    bool m_bPaused = false;
    bool m_interrupted = false;
    static constexpr int kMostNestedDialogs = 8;
    bool m_bBannerFirst = true;

    QLabel *m_stcBanner = nullptr;
    CXPStyleButton *m_btnPause = nullptr;
    QTableView *m_listFiles = nullptr;
    CXPGroupBox *m_grpFileInfo = nullptr;
    CXPGroupBox *m_grpMode = nullptr;
    CXPGroupBox *m_grpOutputType = nullptr;
    QProgressBar *m_ctlProgress = nullptr;
    QLabel *m_stcStatus = nullptr;
    QLabel *m_stcFormat = nullptr;
    QLabel *m_stcFrameSize = nullptr;
    QLabel *m_stcMaxSize = nullptr;
    QLabel *m_stcBitrate = nullptr;
    QLabel *m_stcFrameRate = nullptr;
    QLabel *m_stcOutputDir = nullptr;
    QComboBox *m_cboResolution = nullptr;
    QComboBox *m_cboBitrate = nullptr;
    QComboBox *m_cboMaxSize = nullptr;
    QComboBox *m_cboFrameRate = nullptr;
    QRadioButton *m_radSmart = nullptr;
    QButtonGroup *m_outputTypes = nullptr;
    QTimer *m_bannerTimer = nullptr;
    CTrayIcon *m_tray = nullptr;
    std::function<void()> m_shutdown;
    std::function<bool(const QString &)> m_confirm;
    std::function<void(const QString &)> m_notify;
    std::function<bool(const QString &)> m_openFolder;
    std::function<bool(const QString &)> m_openFile;

    bool m_expertMode = false;
    QHash<int, QWidget *> m_controls;
    // Every control where the design puts it, at the designed size: a larger window moves and
    // stretches them from there, as the growing layout says.
    std::vector<std::pair<QPointer<QWidget>, QRect>> m_designedPlaces;
    std::optional<GrowingLayout> m_growingLayout;
};

/*
 * Counts down to an automatic shutdown while giving the user a chance to step in. The constructor
 * builds the window and starts a repeating timer at once, and each tick moves the bar until the
 * last one calls the shutdown callback. The buttons cancel the count, call the same callback
 * early, or open the settings through a second callback.
 */
#include "dialogs/shutdowndlg.h"
#include "language/uitext.h"

#include "dialogs/dialogtemplate.h"
#include "dialogs/dialogunits.h"

#include <QProgressBar>
#include <QTimer>

namespace {

constexpr int kWidth = 264;
constexpr int kHeight = 114;
constexpr int kTickMs = 1000;

// The 30 in this text is written out, so it has to change together with kSteps.
const char kNotice[] =
    QT_TRANSLATE_NOOP("Zepora",
                      "Zepora已经处理好了列表中的所有文件，您设置了自动关机功能，如果您不执行取消关机"
                      "操作，ZPX将会在30秒后自动关闭计算机。");

// These ids need to be unique only within this dialog, as each dialog looks them up in its own
// hash.
enum : int {
    IDC_SETTINGS = 1027,
    IDC_SHUTDOWN_NOW = 1028,
    IDC_CANCEL_SHUTDOWN = 1029,
    IDC_PROGRESS = 1050
};

// Template 184, in tab order.
const TemplateControl kControls[] = {
    {0, ControlKind::WrappedLabel, kNotice, 19, 15, 215, 26},
    {IDC_SETTINGS, ControlKind::Button, QT_TRANSLATE_NOOP("Zepora", "设置"), 175, 76, 54, 26},
    {IDC_SHUTDOWN_NOW, ControlKind::Button, QT_TRANSLATE_NOOP("Zepora", "立即关机"), 99, 76, 54, 26},
    {IDC_CANCEL_SHUTDOWN, ControlKind::Button, QT_TRANSLATE_NOOP("Zepora", "取消关机"), 21, 76, 54, 26},
    {IDC_PROGRESS, ControlKind::Progress, "", 65, 54, 161, 8},
    {0, ControlKind::Label, QT_TRANSLATE_NOOP("Zepora", "自动关机"), 29, 54, 33, 8},
};

const ButtonAction<CShutdownDlg> kButtons[] = {
    {IDC_SETTINGS, 145, &CShutdownDlg::OnShutdownSettings},
    {IDC_SHUTDOWN_NOW, 137, &CShutdownDlg::OnShutdownNow},
    {IDC_CANCEL_SHUTDOWN, 132, &CShutdownDlg::OnCancelShutdown},
};

} // namespace

CShutdownDlg::CShutdownDlg(std::function<void()> shutdownComputer, std::function<void()> openSettings,
                           QWidget *parent)
    : QDialog(parent), m_shutdownComputer(std::move(shutdownComputer)),
      m_openSettings(std::move(openSettings))
{
    setWindowTitle(UiText(QT_TRANSLATE_NOOP("Zepora", "Zepora 自动关机提醒")));
    // Set before the window is first shown, because changing the flags of a visible widget hides
    // it.
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    setFont(DialogFont());
    const DialogUnits units(font());
    setFixedSize(units.x(kWidth), units.y(kHeight));

    const QHash<int, QWidget *> controls = BuildFromTemplate(*this, kControls);
    WireButtons(*this, controls, kButtons);
    m_ctlProgress = qobject_cast<QProgressBar *>(controls.value(IDC_PROGRESS));
    m_ctlProgress->setTextVisible(false);
    m_ctlProgress->setRange(0, kSteps);
    m_ctlProgress->setValue(0);

    // A child of the dialog, so the count cannot outlive it.
    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, &CShutdownDlg::OnTimer);
    m_timer->start(kTickMs);
}

// The bar shows the count before it is raised: the first tick shows 0, the second 1, and the 31st
// shows 30 and shuts down.
void CShutdownDlg::OnTimer()
{
    m_ctlProgress->setValue(std::min(m_ticks, kSteps));
    if (m_ticks == kSteps) {
        // Stopped before the callback, so that no further tick can arrive should it run an event
        // loop.
        m_timer->stop();
        m_shutdownComputer();
    }
    ++m_ticks;
}

void CShutdownDlg::OnCancelShutdown()
{
    // Closing only hides the dialog, and a hidden one would still tick.
    m_timer->stop();
    accept();
}

// Called without a check, here and in OnTimer, so the constructor must be given a callable
// shutdown function; the settings callback may be empty.
void CShutdownDlg::OnShutdownNow() { m_shutdownComputer(); }

void CShutdownDlg::OnShutdownSettings()
{
    // The countdown goes on meanwhile, as the reminder promised.
    if (m_openSettings)
        m_openSettings();
    accept();
}

int CShutdownDlg::position() const { return m_ctlProgress->value(); }

// Still true after the settings button has closed the dialog, since only cancelling or the last
// tick stops the timer.
bool CShutdownDlg::isCounting() const { return m_timer->isActive(); }

int CShutdownDlg::tickPeriodMs() const { return m_timer->interval(); }

/*
 * Runs the notification-area icon and its balloons for one window. show() starts a poll that asks
 * m_placement where the icon is; the first valid rectangle ends the poll and releases the
 * greeting. Clicks and the show entry of the menu act on the window directly, while the exit entry
 * only emits exitRequested and leaves the ending to whoever listens.
 */
#include "window/trayicon.h"
#include "language/uitext.h"

#include "artwork/artwork.h"

#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

namespace {

const QString kTitle = QStringLiteral("Zepora ZPX");
const QString kBalloon = QStringLiteral(QT_TRANSLATE_NOOP("Zepora", "Zepora 免费、绿色转换软件"));
constexpr int kBalloonMs = 2000;
constexpr int kNoticeMs = 5000;

} // namespace

CTrayIcon::CTrayIcon(QWidget *window, Placement placement)
    : QObject(window), m_window(window), m_icon(new QSystemTrayIcon(ApplicationIcon(), this)),
      m_menu(new QMenu()), m_placement(std::move(placement)), m_dockTimer(new QTimer(this))
{
    // Without a placement from the caller, the icon's own geometry tells when it is docked.
    if (!m_placement)
        m_placement = [this] { return m_icon->geometry(); };
    m_icon->setToolTip(kTitle);
    m_menu->addAction(UiText(QT_TRANSLATE_NOOP("Zepora", "显示窗口")), this, &CTrayIcon::OnTrayShow);
    m_menu->addSeparator();
    m_menu->addAction(UiText(QT_TRANSLATE_NOOP("Zepora", "退出 ZPX")), this, &CTrayIcon::exitRequested);
    m_icon->setContextMenu(m_menu);
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // A right click arrives with the reason Context and is left to the menu.
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            toggleWindow();
    });
    m_dockTimer->setInterval(kDockPollMs);
    connect(m_dockTimer, &QTimer::timeout, this, &CTrayIcon::greetWhenDocked);
}

CTrayIcon::~CTrayIcon()
{
    m_icon->hide();
    // The menu has no parent, since a QMenu accepts only a widget as one, and setContextMenu does
    // not take ownership.
    delete m_menu;
}

bool CTrayIcon::isAvailable() { return QSystemTrayIcon::isSystemTrayAvailable(); }

void CTrayIcon::show()
{
    m_icon->show();
    // A repeated show() gets the full waiting time again.
    m_dockPolls = 0;
    m_dockTimer->start();
    greetWhenDocked();
}

// show() makes the first attempt and the timer the later ones. At 100 ms a poll, the 100th miss
// reaches the 10000 ms limit and ends the polling.
void CTrayIcon::greetWhenDocked()
{
    if (m_placement().isValid()) {
        m_dockTimer->stop();
        m_icon->showMessage(kTitle, UiText(kBalloon), QSystemTrayIcon::Information, kBalloonMs);
        emit balloonShown(UiText(kBalloon));
    } else if (++m_dockPolls * kDockPollMs >= kDockWaitMs) {
        m_dockTimer->stop();
    }
}

void CTrayIcon::notify(const QString &text)
{
    m_icon->showMessage(kTitle, text, QSystemTrayIcon::Information, kNoticeMs);
    emit balloonShown(text);
}

void CTrayIcon::setProgressText(const QString &progress)
{
    m_icon->setToolTip(progress.isEmpty() ? kTitle : progress + QStringLiteral(" - ") + kTitle);
}

QString CTrayIcon::toolTip() const { return m_icon->toolTip(); }

void CTrayIcon::OnTrayShow()
{
    m_window->showNormal();
    m_window->raise();
    m_window->activateWindow();
}

void CTrayIcon::toggleWindow()
{
    // Qt counts a minimized window as visible, so it needs its own test to be brought back instead
    // of hidden.
    if (m_window->isVisible() && !m_window->isMinimized())
        m_window->hide();
    else
        OnTrayShow();
}

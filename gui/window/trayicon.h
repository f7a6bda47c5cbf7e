#pragma once

#include <QObject>
#include <QRect>

#include <functional>

class QMenu;
class QSystemTrayIcon;
class QTimer;
class QWidget;

// The icon in the notification area: a left click hides or shows the window, its menu shows the
// window or ends the program, and a balloon greets the user once at start. Its tooltip tells a
// batch's progress, and a balloon its end, while the window is away.
class CTrayIcon : public QObject {
    Q_OBJECT
public:
    // Where the icon sits on the screen; invalid until the notification area has docked it.
    using Placement = std::function<QRect()>;

    explicit CTrayIcon(QWidget *window, Placement placement = {});
    ~CTrayIcon() override;

    // False when the desktop has no notification area: then nothing could bring a hidden window back.
    static bool isAvailable();
    // Shows the icon; the greeting follows once the icon is docked, so that it points at the icon
    // rather than at a corner of the screen. An icon not docked within kDockWaitMs goes ungreeted.
    void show();
    // A balloon at the icon.
    void notify(const QString &text);
    // "42% - Zepora ZPX" while a batch runs; empty: the plain title.
    void setProgressText(const QString &progress);
    QString toolTip() const;

    void OnTrayShow();
    void toggleWindow();

    static constexpr int kDockPollMs = 100;
    static constexpr int kDockWaitMs = 10000;

signals:
    void exitRequested();
    void balloonShown(const QString &text);

private:
    void greetWhenDocked();

    QWidget *m_window;
    QSystemTrayIcon *m_icon;
    QMenu *m_menu;
    Placement m_placement;
    QTimer *m_dockTimer;
    int m_dockPolls = 0;
};

/*
 * Runs a push button whose look follows the mouse, the press, the focus and the enabled state. The
 * event handlers turn m_bHover on or off and ask for a repaint; paintEvent copies the other state
 * flags from Qt, then calls the virtual DrawBackground and DrawBorder, and last draws the icon and
 * the caption. The drawing methods therefore read flags that are fresh only during a paint.
 * iconRect and captionRect share one layout, so a caption keeps clear of an icon on its left.
 */
#include "controls/smartbutton.h"

#include "controls/gdipaint.h"
#include "controls/syscolors.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

constexpr int kIconGap = 3; // between the left edge and an icon that has a caption beside it
constexpr int kCaptionFlags = Qt::AlignHCenter | Qt::TextWordWrap | Qt::TextShowMnemonic;

} // namespace

CSmartButton::CSmartButton(const QString &text, QWidget *parent)
    : QPushButton(text, parent), m_clrHotBk(GetSysColor(SysColor::BtnFace)),
      m_clrHotText(GetSysColor(SysColor::BtnText)), m_clrNormalBk(GetSysColor(SysColor::BtnFace)),
      m_clrNormalText(GetSysColor(SysColor::BtnText)), m_clrFocusBk(GetSysColor(SysColor::BtnFace)),
      m_clrFocusText(GetSysColor(SysColor::BtnText))
{
    // Without tracking, Qt sends move events only while a mouse button is held, and plain movement
    // would never start the hover look.
    setMouseTracking(true);
    // Qt makes a push button in a QDialog auto-default on its own; turned off, focus alone does
    // not make this one the default through that mechanism.
    setAutoDefault(false);
    // The lambda calls OnClicked virtually, so an override in a derived class runs. Being
    // connected first, it runs before directly connected handlers that are added later.
    connect(this, &QAbstractButton::clicked, this, [this] { OnClicked(); });
}

void CSmartButton::SetIcon(const QIcon &iconIn, const QIcon &, QSize size)
{
    m_hCaptionIcon = iconIn;
    // Integer division drops an odd pixel: 17 gives 16. A null icon gives a size of zero.
    m_cxIcon = iconIn.isNull() ? 0 : size.width() / 2 * 2;
    m_cyIcon = iconIn.isNull() ? 0 : size.height() / 2 * 2;
    update();
}

bool CSmartButton::OnClicked()
{
    setFocus(Qt::MouseFocusReason);
    return false;
}

void CSmartButton::DrawBackground(QPainter &painter, const QRect &rect)
{
    // Hover and press win over the focus colour.
    const QColor fill = (m_bHover || m_bPressed) ? m_clrHotBk : m_bFocused ? m_clrFocusBk : m_clrNormalBk;
    painter.fillRect(rect, fill);
}

void CSmartButton::DrawBorder(QPainter &painter, const QRect &rect)
{
    const QColor shadow = GetSysColor(SysColor::BtnShadow);
    const QColor highlight = GetSysColor(SysColor::BtnHighlight);
    const Edges r = Edges::of(rect);
    // Swapping the two colours makes the pressed button look sunken.
    if (m_bPressed)
        Draw3dRect(painter, r, shadow, highlight);
    else
        Draw3dRect(painter, r, highlight, shadow);
}

QRect CSmartButton::iconRect(const QRect &item) const
{
    if (m_hCaptionIcon.isNull())
        return {};
    // In an item 100 wide starting at 0, a 16-pixel icon goes to 3 beside a caption and to (100 -
    // 16) / 2 = 42 without one.
    const int left =
        text().isEmpty() ? item.left() + (item.width() - m_cxIcon) / 2 : item.left() + kIconGap;
    const int top = item.top() + (item.height() - m_cyIcon) / 2;
    return QRect(left, top, m_cxIcon, m_cyIcon);
}

QRect CSmartButton::captionRect(const QRect &item) const
{
    // With an item 100 wide starting at 0 and a 16-pixel icon, the free space starts at 19 and is
    // 81 wide; a caption 40 wide then moves right by 41 / 2 = 20, to 39. A block larger than the
    // space gets a negative shift and spills over on both sides.
    QRect centre = item;
    if (!m_hCaptionIcon.isNull() && !text().isEmpty())
        centre.setLeft(centre.left() + m_cxIcon + kIconGap);
    // Measured from the free space's top-left corner, then centred in it as a block.
    const QSize used = fontMetrics().boundingRect(centre, kCaptionFlags, text()).size();
    QRect caption(centre.topLeft(), used);
    caption.translate((centre.width() - used.width()) / 2, (centre.height() - used.height()) / 2);
    return caption;
}

void CSmartButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Must come before the drawing calls below, which choose colours and edges by these flags.
    m_bPressed = isDown();
    m_bFocused = hasFocus();
    m_bDisabled = !isEnabled();
    // The dialog moves the default mark with the focus, as the classic dialog manager did.
    m_bDefault = isDefault();
    const QRect item = rect();
    DrawBackground(painter, item);
    if (m_bPressed || m_bHover)
        DrawBorder(painter, item);

    if (!m_hCaptionIcon.isNull()) {
        const QRect place = iconRect(item);
        const QPixmap picture = m_hCaptionIcon.pixmap(place.size(), devicePixelRatioF(),
                                                      m_bDisabled ? QIcon::Disabled : QIcon::Normal);
        // Drawing into the rectangle scales the picture, since QIcon may return a smaller pixmap
        // than was asked for.
        painter.drawPixmap(place, picture);
    }
    const QString caption = text();
    if (caption.isEmpty())
        return;
    // Drawn with the same flags it was measured with, so the lines break at the same words.
    const QRect place = captionRect(item);
    painter.setFont(font());
    if (m_bDisabled) {
        // Embossed: a light copy one pixel down and right, the shadow colour on top.
        painter.setPen(GetSysColor(SysColor::BtnHighlight));
        painter.drawText(place.translated(1, 1), kCaptionFlags, caption);
        painter.setPen(GetSysColor(SysColor::BtnShadow));
        painter.drawText(place, kCaptionFlags, caption);
        return;
    }
    painter.setPen((m_bHover || m_bPressed) ? m_clrHotText : m_clrNormalText);
    painter.drawText(place, kCaptionFlags, caption);
}

void CSmartButton::mouseMoveEvent(QMouseEvent *event)
{
    QPushButton::mouseMoveEvent(event);
    // A press that started elsewhere never turns the hover look on.
    if ((event->buttons() & Qt::LeftButton) && !m_bHover)
        return;
    // While a button is held, Qt keeps sending moves from outside the widget, so the position has
    // to be tested. Once such a drag has cleared the hover, coming back with the left button still
    // down does not restore it; a move after the release does.
    if (rect().contains(event->position().toPoint())) {
        if (!m_bHover) {
            m_bHover = true;
            update();
        }
    } else {
        CancelHover();
    }
}

void CSmartButton::leaveEvent(QEvent *event)
{
    QPushButton::leaveEvent(event);
    CancelHover();
}

void CSmartButton::focusOutEvent(QFocusEvent *event)
{
    QPushButton::focusOutEvent(event);
    // The hover goes even if the mouse is still over the button; the next move inside brings it
    // back.
    CancelHover();
}

void CSmartButton::changeEvent(QEvent *event)
{
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && !isActiveWindow())
        CancelHover();
    if (event->type() == QEvent::EnabledChange && !isEnabled()) {
        // Reached after the button is already disabled, so the search starts from it but cannot
        // choose it.
        moveFocusOn();
        CancelHover();
    }
}

void CSmartButton::moveFocusOn()
{
    // The next tab stop of the parent after this button takes the focus, whether or not this button
    // had it; with none, the parent itself.
    QWidget *parent = parentWidget();
    if (!parent)
        return;
    // The focus chain is a ring through the whole window, so the walk ends when it comes back to
    // this button.
    for (QWidget *next = nextInFocusChain(); next && next != this; next = next->nextInFocusChain()) {
        // The policy is a bit test: StrongFocus includes TabFocus and passes, ClickFocus does not.
        // isVisibleTo also accepts a control whose parent is not on screen yet.
        if (parent->isAncestorOf(next) && (next->focusPolicy() & Qt::TabFocus) && next->isEnabled() &&
            next->isVisibleTo(parent)) {
            next->setFocus(Qt::TabFocusReason);
            return;
        }
    }
    parent->setFocus(Qt::OtherFocusReason);
}

void CSmartButton::CancelHover()
{
    // Spares a repaint for each move outside the button during a drag.
    if (!m_bHover)
        return;
    m_bHover = false;
    update();
}

/*
 * Works out control places by adding the window's growth to the designed rectangles, never from a
 * previous result, so repeated resizing does not drift.
 */
#include "window/growinglayout.h"

#include <algorithm>

GrowingLayout::GrowingLayout(QSize designedSize, QRect designedList, int rightPanelLeft,
                             int acrossTheLeftRight)
    : m_designedSize(designedSize), m_designedList(designedList), m_rightPanelLeft(rightPanelLeft),
      m_acrossTheLeftRight(acrossTheLeftRight)
{
}

QSize GrowingLayout::growth(QSize windowSize) const
{
    // Each axis is clamped alone: designed at 600 x 400, a window of 800 x 380 grows by 200 x 0.
    return {std::max(0, windowSize.width() - m_designedSize.width()),
            std::max(0, windowSize.height() - m_designedSize.height())};
}

QRect GrowingLayout::listPlace(QSize windowSize) const
{
    const QSize grown = growth(windowSize);
    return m_designedList.adjusted(0, 0, grown.width(), grown.height());
}

QRect GrowingLayout::placeOf(const QRect &designed, QSize windowSize) const
{
    const QSize grown = growth(windowSize);
    QRect now = designed;
    // What spans the whole window (the banner) spans it still.
    if (designed.left() <= 0 && designed.right() >= m_designedSize.width() - 1)
        return now.adjusted(0, 0, grown.width(), 0);
    // Tested before the list's bottom, so a panel control that stands lower than the list moves
    // right but not down. Left-hand controls above that bottom keep their place.
    if (designed.left() >= m_rightPanelLeft) {
        now.translate(grown.width(), 0);
    } else if (designed.top() > m_designedList.bottom()) {
        now.translate(0, grown.height());
        if (designed.right() >= m_acrossTheLeftRight)
            now.adjust(0, 0, grown.width(), 0);
    }
    return now;
}

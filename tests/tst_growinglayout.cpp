/*
 * Checks the layout arithmetic on plain rectangles, so a failure points at a rule and not at a
 * real window. Qt Test runs each `_data` function first and then its test once per row. One test
 * feeds a control's designed rectangle and a window size to `placeOf`; the other checks `growth`
 * and `listPlace` against the same growth figures. Both share one constant layout, so no row
 * depends on another.
 */
#include "window/growinglayout.h"
#include "testsupport.h"

// The growing window's geometry without a window: a window designed at 800 x 600 whose list
// stands at (10, 100) 500 x 200, its right-hand panel from x 600, and the lines under the list
// that reach x 550 stretching with it.
class TstGrowingLayout : public QObject {
    Q_OBJECT
private slots:
    void controlsKeepToTheirEdges_data();
    void controlsKeepToTheirEdges();
    void listTakesTheRoom_data();
    void listTakesTheRoom();
};

namespace {

// Objects at namespace scope are built in the order they are written, so these two must stay above
// `kLayout`, which takes them.
const QSize kDesigned(800, 600);
const QRect kList(10, 100, 500, 200); // its bottom row is y 299
const GrowingLayout kLayout(kDesigned, kList, 600, 550);

} // namespace

void TstGrowingLayout::controlsKeepToTheirEdges_data()
{
    // Names and types here must match the QFETCH calls, and each row streams its values in this
    // order.
    QTest::addColumn<QRect>("designed");
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QRect>("expected");
    const QSize larger(1000, 800);
    const QRect button(10, 50, 60, 30);
    const QRect panel(600, 50, 180, 500);
    const QRect line(10, 320, 560, 20);
    const QRect label(10, 320, 50, 10);
    // clang-format off
    for (const QRect &control : {button, panel, line, label})
        QTest::addRow("at the designed size: %d,%d stays", control.x(), control.y())
            << control << kDesigned << control;
    QTest::newRow("smaller than designed: the line stays") << line << QSize(700, 500) << line;
    QTest::newRow("a button above the list stays") << button << larger << button;
    QTest::newRow("the banner spans the wider window, on top") << QRect(0, 0, kDesigned.width(), 40) << larger
                                                               << QRect(0, 0, larger.width(), 40);
    // The size is kept: the right side goes from 780 of 800 to 980 of 1000, a gap of 20 both
    // times.
    QTest::newRow("the panel keeps to the right edge") << panel << larger << panel.translated(200, 0);
    QTest::newRow("the panel, only wider: to the right") << panel << QSize(1000, 600) << panel.translated(200, 0);
    QTest::newRow("the panel, only taller: stays") << panel << QSize(800, 800) << panel;
    // Moved from y 320 to 520 and widened from 560 to 760.
    QTest::newRow("a line across the left keeps to the bottom and stretches")
        << line << larger << line.translated(0, 200).adjusted(0, 0, 200, 0);
    QTest::newRow("a label under the list keeps to the bottom only") << label << larger << label.translated(0, 200);
    // A QRect's right is x + width - 1, so 10 + 541 - 1 gives exactly 550; one pixel less in the
    // next row gives 549.
    QTest::newRow("a line reaching x 550 stretches")
        << QRect(10, 320, 541, 10) << larger << QRect(10, 520, 741, 10);
    QTest::newRow("a line ending at x 549 does not") << QRect(10, 320, 540, 10) << larger << QRect(10, 520, 540, 10);
    QTest::newRow("beside the list's last row: stays") << QRect(520, 299, 20, 10) << larger << QRect(520, 299, 20, 10);
    QTest::newRow("just under the list: keeps to the bottom")
        << QRect(520, 300, 20, 10) << larger << QRect(520, 500, 20, 10);
    QTest::newRow("under the list within the panel: to the right only")
        << QRect(600, 400, 50, 10) << larger << QRect(800, 400, 50, 10);
    // At x 599 one pixel decides: the row above, at x 600, moves right instead.
    QTest::newRow("just left of the panel, under the list: down and wider")
        << QRect(599, 400, 1, 10) << larger << QRect(599, 600, 201, 10);
    // clang-format on
}

void TstGrowingLayout::controlsKeepToTheirEdges()
{
    QFETCH(QRect, designed);
    QFETCH(QSize, window);
    QFETCH(QRect, expected);
    QCOMPARE(kLayout.placeOf(designed, window), expected);
}

void TstGrowingLayout::listTakesTheRoom_data()
{
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QSize>("growth");
    // clang-format off
    QTest::newRow("at the designed size") << kDesigned << QSize(0, 0);
    QTest::newRow("larger") << QSize(1000, 800) << QSize(200, 200);
    QTest::newRow("only wider") << QSize(900, 600) << QSize(100, 0);
    // Each direction counts by itself: 100 less in height gives 0, not -100, and leaves the
    // width's 100 alone.
    QTest::newRow("wider, less tall") << QSize(900, 500) << QSize(100, 0);
    QTest::newRow("smaller") << QSize(700, 500) << QSize(0, 0);
    // clang-format on
}

void TstGrowingLayout::listTakesTheRoom()
{
    QFETCH(QSize, window);
    QFETCH(QSize, growth);
    QCOMPARE(kLayout.growth(window), growth);
    // Only the right and bottom edges move, so at 1000 x 800 the list is still at (10, 100) but
    // 700 x 400.
    QCOMPARE(kLayout.listPlace(window), kList.adjusted(0, 0, growth.width(), growth.height()));
}

ZEPORA_TEST_MAIN(TstGrowingLayout)
#include "tst_growinglayout.moc"

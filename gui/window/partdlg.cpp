/*
 * Lets the user choose which part of a file to convert, and words that part for the list. The
 * slider and the two text fields are separate: the slider picks a time and drives the preview, and
 * a set button copies its time into a field. Only the fields count on OK, where accept has
 * typedPart check them before m_part changes. Previews run one at a time: the slider restarts a
 * timer, the timer calls makeStill, and the tool's end comes back to stillMade, which starts
 * another if the slider moved on meanwhile.
 */
#include "window/partdlg.h"

#include "engine/encodercommand.h"
#include "engine/toolrunner.h"
#include "language/uitext.h"
#include "queue/sourcequeue.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QFile>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

namespace {

// QT_TRANSLATE_NOOP only marks these texts for translation. They are set up before main runs, so
// UiText is applied where each one is shown.
const QString kTitle = QStringLiteral(QT_TRANSLATE_NOOP("Zepora", "转换片段"));
const QString kStartText = QStringLiteral(QT_TRANSLATE_NOOP("Zepora", "开始："));
const QString kEndText = QStringLiteral(QT_TRANSLATE_NOOP("Zepora", "结束："));
const QString kSetStartText = QStringLiteral(QT_TRANSLATE_NOOP("Zepora", "设为开始"));
const QString kSetEndText = QStringLiteral(QT_TRANSLATE_NOOP("Zepora", "设为结束"));
const QString kWholeFileText = QStringLiteral(QT_TRANSLATE_NOOP("Zepora", "整个文件"));
const QString kOkText = QStringLiteral(QT_TRANSLATE_NOOP("Zepora", "确定"));
const QString kCancelText = QStringLiteral(QT_TRANSLATE_NOOP("Zepora", "取消"));
const QString kHintText =
    QStringLiteral(QT_TRANSLATE_NOOP("Zepora", "时间可写成 秒、分:秒 或 时:分:秒；结束留空即到文件末尾"));
const QString kPartLengthText = QStringLiteral(QT_TRANSLATE_NOOP("Zepora", "片段 %1"));
const QString kLengthText = QStringLiteral(QT_TRANSLATE_NOOP("Zepora", "文件长度 %1"));
const QString kNoPictureText = QStringLiteral(QT_TRANSLATE_NOOP("Zepora", "无法显示这一时刻的画面"));
const QString kBadTimeText =
    QStringLiteral(QT_TRANSLATE_NOOP("Zepora", "“%1”不是时间：请写成 秒、分:秒 或 时:分:秒"));
const QString kEndNotAfterStartText = QStringLiteral(QT_TRANSLATE_NOOP("Zepora", "结束必须晚于开始"));
const QString kStartAfterEndText =
    QStringLiteral(QT_TRANSLATE_NOOP("Zepora", "开始超出了文件的长度（%1）"));

// The picture's room, 16:9; a portrait picture stands in its middle.
constexpr int kPictureWidth = 320;
constexpr int kPictureHeight = 180;
// The slider's steps: tenths of a second.
constexpr int kStepsPerSecond = 10;
// A still is made once the slider has rested this long: dragging it starts no tool per step.
constexpr int kStillRestMs = 150;
// Only one still is made at a time, so a tool that hung without a limit would hold up every later
// picture.
constexpr int kStillTimeLimitMs = 10000;
// The last picture of a file starts at most this long before its end (a rate of 2 frames/s).
constexpr double kLastPictureSeconds = 0.5;

} // namespace

bool CanTakePart(const SourceEntry &entry)
{
    return entry.details.seconds > 0 && !entry.details.codec.isEmpty() &&
           entry.status != SourceStatus::Converting;
}

QString PartRangeText(const SourceEntry &entry)
{
    // A negative part.to means "to the file's end", so the file's length stands in for it. If that
    // is unknown too, nothing follows the dash.
    const double end = entry.part.to >= 0 ? entry.part.to : entry.details.seconds;
    return TimeOf(entry.part.from) + QStringLiteral("–") + (end >= 0 ? TimeOf(end) : QString());
}

QString PartLengthText(const SourceEntry &entry)
{
    const double seconds = ConvertedSeconds(entry);
    // Rounded to the nearest second: 2.6 seconds show as 3.
    return UiText(kPartLengthText).arg(seconds >= 0 ? TimeOf(std::round(seconds)) : QString());
}

CPartDlg::CPartDlg(const SourceEntry &entry, QString toolDir, QWidget *parent)
    : QDialog(parent), m_source(entry.path), m_toolDir(std::move(toolDir)),
      m_length(entry.details.seconds), m_part(entry.part), m_picture(new QLabel(this)),
      m_slider(new QSlider(Qt::Horizontal, this)), m_sliderTime(new QLabel(this)),
      m_start(new QLineEdit(this)), m_end(new QLineEdit(this)), m_problem(new QLabel(this)),
      m_stillDue(new QTimer(this))
{
    setWindowTitle(UiText(kTitle));
    m_picture->setFixedSize(kPictureWidth, kPictureHeight);
    m_picture->setAlignment(Qt::AlignCenter);
    m_picture->setStyleSheet(QStringLiteral("background: black; color: white;"));
    // Rounded down so that the last step does not pass the file's end: 12.34 seconds give 123
    // steps, the last at 12.3. An unknown length leaves the slider a single position, 0.
    m_slider->setRange(0, m_length > 0 ? int(std::floor(m_length * kStepsPerSecond)) : 0);
    // Set before valueChanged is connected, so opening the dialog does not start the timer; the
    // end of the constructor shows the first time and picture itself.
    m_slider->setValue(int(std::lround(std::max(0.0, m_part.from) * kStepsPerSecond)));
    // Room for a long time from the start, so the slider beside it keeps its width as the digits
    // change.
    m_sliderTime->setMinimumWidth(
        m_sliderTime->fontMetrics().horizontalAdvance(QStringLiteral("0:00:00.0")));
    // A whole file leaves both fields empty, and the placeholders then show the times that empty
    // fields stand for.
    m_start->setText(m_part.isWhole() ? QString() : TimeOf(m_part.from));
    m_end->setText(m_part.to >= 0 ? TimeOf(m_part.to) : QString());
    m_start->setPlaceholderText(TimeOf(0));
    m_end->setPlaceholderText(m_length >= 0 ? TimeOf(m_length) : QString());
    m_problem->setStyleSheet(QStringLiteral("color: #c00000;"));
    m_problem->setWordWrap(true);
    m_problem->hide();
    m_stillDue->setSingleShot(true);
    m_stillDue->setInterval(kStillRestMs);
    connect(m_stillDue, &QTimer::timeout, this, &CPartDlg::makeStill);
    // Each move starts the timer afresh, so only a pause in the dragging lets it run out and call
    // makeStill.
    connect(m_slider, &QSlider::valueChanged, this, [this] {
        showSliderTime();
        m_stillDue->start();
    });

    auto *setStart = new QPushButton(UiText(kSetStartText), this);
    auto *setEnd = new QPushButton(UiText(kSetEndText), this);
    connect(setStart, &QPushButton::clicked, this, &CPartDlg::OnSetStart);
    connect(setEnd, &QPushButton::clicked, this, &CPartDlg::OnSetEnd);
    auto *sliderRow = new QHBoxLayout;
    sliderRow->addWidget(m_slider, 1);
    sliderRow->addWidget(m_sliderTime);
    auto *pickRow = new QHBoxLayout;
    pickRow->addWidget(setStart);
    pickRow->addWidget(setEnd);
    pickRow->addStretch(1);
    pickRow->addWidget(
        new QLabel(UiText(kLengthText).arg(m_length >= 0 ? TimeOf(m_length) : QString()), this));

    auto *fields = new QFormLayout;
    fields->addRow(UiText(kStartText), m_start);
    fields->addRow(UiText(kEndText), m_end);
    auto *hint = new QLabel(UiText(kHintText), this);
    hint->setWordWrap(true);

    auto *buttons = new QDialogButtonBox(this);
    connect(buttons->addButton(UiText(kWholeFileText), QDialogButtonBox::ResetRole), &QPushButton::clicked,
            this, &CPartDlg::OnWholeFile);
    QPushButton *ok = buttons->addButton(UiText(kOkText), QDialogButtonBox::AcceptRole);
    ok->setDefault(true);
    // Goes to this class's accept, which can refuse. Cancel goes to QDialog::reject and leaves
    // m_part as it was given.
    connect(ok, &QPushButton::clicked, this, &CPartDlg::accept);
    connect(buttons->addButton(UiText(kCancelText), QDialogButtonBox::RejectRole), &QPushButton::clicked,
            this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_picture, 0, Qt::AlignHCenter);
    layout->addLayout(sliderRow);
    layout->addLayout(pickRow);
    layout->addLayout(fields);
    layout->addWidget(hint);
    layout->addWidget(m_problem);
    layout->addWidget(buttons);
    setMinimumWidth(kPictureWidth + 2 * layout->contentsMargins().left() + 80);

    showSliderTime();
    makeStill();
}

// Defined here because the header only declares ToolRun, and the unique_ptr needs the full type to
// delete it. m_still is declared after m_stills, so the tool run is destroyed before the folder it
// writes to.
CPartDlg::~CPartDlg() = default;

double CPartDlg::sliderSeconds() const { return double(m_slider->value()) / kStepsPerSecond; }

void CPartDlg::showSliderTime() { m_sliderTime->setText(TimeOf(sliderSeconds())); }

void CPartDlg::OnSetStart() { m_start->setText(TimeOf(sliderSeconds())); }

void CPartDlg::OnSetEnd() { m_end->setText(TimeOf(sliderSeconds())); }

void CPartDlg::OnWholeFile()
{
    // Calls the base accept directly, so whatever stands in the fields is ignored, even a text
    // that is no time.
    m_part = {};
    QDialog::accept();
}

std::optional<ClipPart> CPartDlg::typedPart(QString *why) const
{
    // An empty field keeps the default of ClipPart for its side. The first field that cannot be
    // read ends the check, so the start's error is reported before the end's.
    ClipPart part;
    for (QLineEdit *field : {m_start, m_end}) {
        const QString text = field->text().trimmed();
        if (text.isEmpty())
            continue;
        const std::optional<double> seconds = SecondsOfTime(text);
        if (!seconds) {
            *why = UiText(kBadTimeText).arg(text);
            return std::nullopt;
        }
        (field == m_start ? part.from : part.to) = *seconds;
    }
    // An end at or past the file's is its end.
    if (m_length > 0 && part.to >= m_length)
        part.to = -1;
    // Comes after the end is cut to the file's: for a 60 second file, 70 to 80 is checked as 70 to
    // -1. Both problems set the reason and fall through to the empty result.
    switch (ProblemOf(part, m_length)) {
    case PartProblem::None: return part;
    case PartProblem::StartNotBeforeEnd: *why = UiText(kEndNotAfterStartText); break;
    case PartProblem::StartAfterEnd: *why = UiText(kStartAfterEndText).arg(TimeOf(m_length)); break;
    }
    return std::nullopt;
}

void CPartDlg::accept()
{
    QString why;
    const std::optional<ClipPart> typed = typedPart(&why);
    // Returning without QDialog::accept keeps the dialog open with the typed texts, and m_part
    // keeps its earlier value.
    if (!typed) {
        m_problem->setText(why);
        m_problem->show();
        return;
    }
    m_problem->hide();
    // Hiding alone would keep the old text, which problem() would still return.
    m_problem->clear();
    m_part = *typed;
    QDialog::accept();
}

QString CPartDlg::problem() const { return m_problem->text(); }

QPixmap CPartDlg::picture() const { return m_picture->pixmap(); }

void CPartDlg::makeStill()
{
    // Every run writes the same still.png, so a second must not start beside it. However many
    // requests come meanwhile, the flag keeps them as one, and the next run reads the slider's
    // position at that time.
    if (m_still) {
        m_stillAgain = true;
        return;
    }
    const QString png = m_stills.filePath(QStringLiteral("still.png"));
    // The previous picture goes first, so it cannot be taken for the result of a run that wrote
    // nothing.
    QFile::remove(png);
    // At the file's very end no picture starts: the end shows the last of its pictures.
    const double seconds = std::min(sliderSeconds(), std::max(0.0, m_length - kLastPictureSeconds));
    m_still = std::make_unique<ToolRun>(BuildStillPictureCommand(m_toolDir, m_source, seconds,
                                                                 kPictureWidth, kPictureHeight, png),
                                        ToolPriority::Normal);
    // The end was pulled back above: in a 10 second file the slider at 10.0 asks for 9.5, and in a
    // file shorter than half a second for 0.
    m_still->setTimeLimit(kStillTimeLimitMs);
    // Queued because stillMade destroys the ToolRun, which must not happen while that object is
    // still emitting its signal.
    connect(
        m_still.get(), &ToolRun::finished, this,
        [this](const ToolResult &result) { stillMade(result.succeeded()); }, Qt::QueuedConnection);
    if (!m_stills.isValid())
        stillMade(false);
    else
        m_still->start();
}

void CPartDlg::stillMade(bool made)
{
    // Must be cleared before makeStill is called below, which would otherwise take the ended run
    // for one still at work.
    m_still.reset();
    const QPixmap still(m_stills.filePath(QStringLiteral("still.png")));
    if (made && !still.isNull()) {
        m_picture->setPixmap(still);
    } else {
        m_picture->setPixmap({});
        m_picture->setText(UiText(kNoPictureText));
    }
    // The flag is cleared as it is read, so one request gives one more run. pictureShown waits
    // until no newer still is due.
    if (std::exchange(m_stillAgain, false))
        makeStill();
    else
        emit pictureShown();
}

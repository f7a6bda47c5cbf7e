/*
 * Builds the text that explains one file's outcome and shows it in a read-only window that can
 * copy it. FileDetailsText puts the text together once, in the constructor, so an open window does
 * not follow later changes of the entry. The copy button takes its text back from the text box, so
 * the clipboard gets what is shown.
 */
#include "window/detailsdlg.h"
#include "window/statustexts.h"

#include "language/outcometext.h"
#include "language/queuetext.h"
#include "language/uitext.h"

#include "queue/sourcequeue.h"

#include <QClipboard>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString kTitle = QStringLiteral(QT_TRANSLATE_NOOP("Zepora", "详细信息"));
const QString kCopyText = QStringLiteral(QT_TRANSLATE_NOOP("Zepora", "复制"));
const QString kCloseText = QStringLiteral(QT_TRANSLATE_NOOP("Zepora", "关闭"));
constexpr int kColumns = 100; // wide enough for a command line's start without scrolling
constexpr int kRows = 24;

} // namespace

QString FileDetailsText(const SourceEntry &entry)
{
    // The parts are joined by single line breaks, so a missing reason or output file leaves no
    // blank line; only the failure details stand after an empty line.
    QStringList parts{entry.shownPath, StatusTextOf(entry)};
    if (const QString reason = OutcomeText(entry.failure, entry.warning, entry.sizeFit); !reason.isEmpty())
        parts << reason;
    if (IsConverted(entry.status) && !entry.outputFile.isEmpty())
        parts << OutputFileText(entry.outputFile);
    QString text = parts.join(QLatin1Char('\n'));
    if (!entry.failureDetails.isEmpty())
        text += QStringLiteral("\n\n") + entry.failureDetails;
    return text;
}

bool HasDetails(const SourceEntry &entry)
{
    return entry.status == SourceStatus::Failed || entry.status == SourceStatus::DoneWithWarning;
}

CDetailsDlg::CDetailsDlg(const SourceEntry &entry, QWidget *parent)
    : QDialog(parent), m_text(new QPlainTextEdit(this))
{
    setWindowTitle(UiText(kTitle));
    m_text->setReadOnly(true);
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_text->setPlainText(FileDetailsText(entry));
    // Measured after the fixed font is set, because the size is counted in its characters: an "m"
    // 8 pixels wide gives 8 * 100 = 800 pixels.
    const QFontMetrics metrics(m_text->font());
    m_text->setMinimumSize(metrics.horizontalAdvance(QLatin1Char('m')) * kColumns,
                           metrics.lineSpacing() * kRows);

    auto *buttons = new QDialogButtonBox(this);
    // A button of ActionRole does not close the dialog, so it stays open after copying.
    connect(buttons->addButton(UiText(kCopyText), QDialogButtonBox::ActionRole), &QPushButton::clicked,
            this, &CDetailsDlg::OnCopy);
    connect(buttons->addButton(UiText(kCloseText), QDialogButtonBox::RejectRole), &QPushButton::clicked,
            this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_text);
    layout->addWidget(buttons);
}

QString CDetailsDlg::text() const { return m_text->toPlainText(); }

void CDetailsDlg::OnCopy() { QGuiApplication::clipboard()->setText(text()); }

/*
 * Builds the help dialog from a control table and opens its pages from disk. A button handler
 * names a page, HelpPageUrl brings the stored copies in the user's data folder up to date and
 * returns a file address, and openPage offers that address to the opener, falling back to the
 * built-in viewer when the opener returns false. The pages are checked again on each click, so a
 * deleted or altered copy is restored before it is shown.
 */
#include "window/helpdlg.h"
#include "language/uitext.h"

#include "dialogs/dialogtemplate.h"
#include "language/language.h"
#include "dialogs/dialogunits.h"

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QStandardPaths>
#include <QTextBrowser>
#include <QVBoxLayout>

#ifndef ZEPORA_VERSION
// Stands in when the build defines no version, so that the top line still has text.
#define ZEPORA_VERSION "0"
#endif

namespace {

// The build gives the project's version.
constexpr char kVersion[] = ZEPORA_VERSION;
// Width and height are in dialog units, like the places in the control table; the constructor
// converts them to pixels.
constexpr int kWidth = 328;
constexpr int kHeight = 219;

// A page that a handler opens has to be listed here, since this list decides what is written to
// disk. Each name is written twice, once in the main folder and once under en/.
constexpr const char *kStoredPages[] = {"help.html", "index.html", "support.html", "devices.html",
                                        "style.css"};
// The English pages, in a folder of their own beside the Chinese ones, with the same style.
constexpr char kEnglishFolder[] = "en/";

// Template 159, in tab order.
const TemplateControl kControls[] = {
    {1032, ControlKind::Button, QT_TRANSLATE_NOOP("Zepora", "详细帮助"), 112, 24, 79, 26},
    {1033, ControlKind::Button, QT_TRANSLATE_NOOP("Zepora", "官方网站"), 18, 24, 79, 26},
    {1034, ControlKind::Button, QT_TRANSLATE_NOOP("Zepora", "技术支持论坛"), 204, 24, 104, 26},
    {1035, ControlKind::Button, QT_TRANSLATE_NOOP("Zepora", "确定"), 159, 188, 68, 23},
    {1052, ControlKind::Button,
     QT_TRANSLATE_NOOP("Zepora", "常见移动设备分辨率列表推荐 (主流手机、MP4播放器品牌对照列表)"), 17, 59,
     291, 25},
    {0, ControlKind::Label, QT_TRANSLATE_NOOP("Zepora", "操作步骤"), 19, 97, 33, 8},
    {0, ControlKind::Label,
     QT_TRANSLATE_NOOP("Zepora", "1.单击“添加”按钮或直接使用鼠标拖拽需要转换的文件到列表中"), 17, 114, 233,
     8},
    {0, ControlKind::WrappedLabel,
     QT_TRANSLATE_NOOP(
         "Zepora",
         "2.在软件右侧的“输出类型”中选择相应的设备，一般选择“手机视频(MP4)”即可，部分手机或MP3仅支持3GP格式视频"),
     18, 135, 261, 18},
    {0, ControlKind::Label,
     QT_TRANSLATE_NOOP("Zepora", "3.最后直接单击“开始转换”按钮软件就会自动处理列表中的每个视频。"), 17,
     166, 257, 8},
};

// "确定" ends the dialog.
const ButtonAction<CHelpDlg> kButtons[] = {
    {1032, 134, &CHelpDlg::OnHelpPage},   {1033, 172, &CHelpDlg::OnHomePage},
    {1034, 142, &CHelpDlg::OnForum},      {1035, 143, &CHelpDlg::accept},
    {1052, 134, &CHelpDlg::OnDeviceList},
};

} // namespace

QString HelpPageFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("ZPX/help"));
}

// Writes whatever is missing or different, then builds the address. The first failure ends the
// work with an empty address, even when the failing file is not the requested page; files written
// before it stay.
QUrl HelpPageUrl(const QString &page)
{
    const QDir folder(HelpPageFolder());
    if (!folder.mkpath(QStringLiteral(".")))
        return {};
    if (!folder.mkpath(QLatin1String(kEnglishFolder)))
        return {};
    const QString english = QLatin1String(kEnglishFolder);
    QStringList pages;
    // The five names become ten relative paths, each followed by its English twin: help.html,
    // en/help.html, index.html, en/index.html and so on.
    for (const char *name : kStoredPages)
        pages << QLatin1String(name) << english + QLatin1String(name);
    for (const QString &name : std::as_const(pages)) {
        const bool style = name.endsWith(QLatin1String(".css"));
        // The style sheet is stored once, without a language folder: en/style.css is read from
        // :/help/style.css but still written to en/style.css, so the English pages find it beside
        // them.
        QFile stored(QStringLiteral(":/help/") + (style ? QFileInfo(name).fileName() : name));
        QFile written(folder.filePath(name));
        if (!stored.open(QIODevice::ReadOnly))
            return {};
        const QByteArray bytes = stored.readAll();
        // Equal bytes leave the file untouched. Otherwise it may still be open for reading here,
        // and it must be closed before it can be opened again for writing.
        if (written.open(QIODevice::ReadOnly) && written.readAll() == bytes)
            continue;
        written.close();
        if (!written.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            written.write(bytes) != bytes.size())
            return {};
    }
    return QUrl::fromLocalFile(
        folder.filePath(CurrentLanguage() == kEnglishLanguage ? english + page : page));
}

CHelpDlg::CHelpDlg(QWidget *parent, PageOpener opener) : QDialog(parent), m_opener(std::move(opener))
{
    // An empty opener means the desktop's own handler; a caller can pass another one to intercept
    // the pages.
    if (!m_opener)
        m_opener = [](const QUrl &page) { return QDesktopServices::openUrl(page); };
    setWindowTitle(UiText(QT_TRANSLATE_NOOP("Zepora", "Zepora帮助")));
    // The font comes before the units, because the units are worked out from it and every size and
    // place below depends on them.
    setFont(DialogFont());
    const DialogUnits units(font());
    setFixedSize(units.x(kWidth), units.y(kHeight));
    WireButtons(*this, BuildFromTemplate(*this, kControls), kButtons);
    // The product and its version.
    m_topLine = QStringLiteral("Zepora ") + QLatin1String(kVersion);
    PlaceControl(new QLabel(m_topLine, this), units.rect(21, 8, 165, 8), width() - units.x(4));
}

QString CHelpDlg::topLine() const { return m_topLine; }

// With an empty address nothing opens, neither the browser nor the viewer.
void CHelpDlg::openPage(const char *page)
{
    const QUrl url = HelpPageUrl(QLatin1String(page));
    if (!url.isEmpty() && !m_opener(url))
        showInViewer(url);
}

// The pages are plain local HTML: the viewer follows their links to one another.
void CHelpDlg::showInViewer(const QUrl &page)
{
    constexpr QSize kViewerSize(720, 560);
    auto *viewer = new QDialog(this);
    viewer->setObjectName(QStringLiteral("pageViewer"));
    // The viewer is modeless and frees itself when closed; one still open goes with the help
    // dialog, its parent.
    viewer->setAttribute(Qt::WA_DeleteOnClose);
    auto *browser = new QTextBrowser(viewer);
    browser->setSource(page);
    const auto showTitle = [viewer, browser] { viewer->setWindowTitle(browser->documentTitle()); };
    // The first page was loaded before the connection below exists, so its title is set by hand;
    // later pages set theirs through the signal.
    showTitle();
    connect(browser, &QTextBrowser::sourceChanged, viewer, showTitle);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, viewer);
    connect(buttons, &QDialogButtonBox::rejected, viewer, &QDialog::reject);
    auto *layout = new QVBoxLayout(viewer);
    layout->addWidget(browser);
    layout->addWidget(buttons);
    viewer->resize(kViewerSize);
    viewer->show();
}

void CHelpDlg::OnHelpPage() { openPage("help.html"); }

void CHelpDlg::OnHomePage() { openPage("index.html"); }

void CHelpDlg::OnForum() { openPage("support.html"); }

void CHelpDlg::OnDeviceList() { openPage("devices.html"); }

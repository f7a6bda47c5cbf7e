/*
 * Builds the settings window from a template table, fills it from the stored settings and writes
 * them back on Save. The constructor makes the controls, wires the buttons, fills the three boxes
 * and only then calls OnInitDialog, which needs every control pointer set. Each change of the path
 * runs through OnChangePath, which refreshes the free-space figure. Nothing is stored before
 * OnSave, which checks the folder first; OnCancelButton also goes through OnSave when no usable
 * root is stored yet.
 */
#include "dialogs/settingsdlg.h"
#include "language/language.h"
#include "language/uitext.h"

#include "artwork/artwork.h"
#include "dialogs/dialogtemplate.h"
#include "dialogs/dialogunits.h"
#include "controls/xpgroupbox.h"
#include "platform/diskspace.h"
#include "settings/outputlocations.h"
#include "settings/settingsstore.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QStyle>

namespace {

// These ids tie the rows of kControls to the lookups in the constructor and to kButtons, so an id
// changed here changes in all three places together.
enum : int {
    IDC_BROWSE = 1037,
    IDC_SAVE = 1038,
    IDC_CANCEL = 1039,
    IDC_PATH = 1036,
    IDC_FREE_SPACE = 1043,
    IDC_NAME_BY_TIME = 1044,
    IDC_NAME_BY_SOURCE = 1046,
    IDC_AUTO_SHUTDOWN = 1047,
    IDC_MULTI_CORE = 1048,
    IDC_FILES_AT_ONCE = 1050,
    IDC_PICTURE_FIT = 1051,
    IDC_LANGUAGE = 1053,
    IDC_LANGUAGE_NOTE = 1054,
};

// The window's size in dialog units. At the 12-pixel dialog font the bases are 6 and 12, so 414 by
// 256 units become (414 * 6 + 2) / 4 = 621 by (256 * 12 + 4) / 8 = 384 pixels.
constexpr int kWidth = 414;
constexpr int kHeight = 256;
// The closed boxes, tall enough for a line's descenders in either language.
constexpr int kBoxHeight = 13;

// Template 173, in tab order.
const TemplateControl kControls[] = {
    {1042, ControlKind::Group, QT_TRANSLATE_NOOP("Zepora", "转换后文件保存路径"), 5, 7, 329, 54},
    {IDC_BROWSE, ControlKind::Button, QT_TRANSLATE_NOOP("Zepora", "重新选择"), 341, 7, 63, 54},
    {IDC_SAVE, ControlKind::Button, QT_TRANSLATE_NOOP("Zepora", "保存"), 113, 222, 72, 26},
    {IDC_CANCEL, ControlKind::Button, QT_TRANSLATE_NOOP("Zepora", "取消"), 211, 222, 70, 26},
    {IDC_PATH, ControlKind::Edit, "", 15, 24, 310, 12},
    {0, ControlKind::Label, QT_TRANSLATE_NOOP("Zepora", "该分区剩余空间"), 15, 45, 57, 8},
    {IDC_FREE_SPACE, ControlKind::RightLabel, "0", 76, 45, 27, 8},
    {0, ControlKind::Label, "MB", 111, 45, 9, 8},
    {1045, ControlKind::Group, QT_TRANSLATE_NOOP("Zepora", "转换后文件命名方式"), 5, 70, 400, 33},
    {IDC_NAME_BY_TIME, ControlKind::Radio, QT_TRANSLATE_NOOP("Zepora", "当前时间日期"), 16, 87, 64, 10},
    {IDC_NAME_BY_SOURCE, ControlKind::Radio, QT_TRANSLATE_NOOP("Zepora", "原始文件名"), 89, 87, 56, 10},
    // A group of its own: the language the program speaks, from its next start.
    {1055, ControlKind::Group, QT_TRANSLATE_NOOP("Zepora", "界面语言"), 5, 110, 400, 33},
    {IDC_LANGUAGE, ControlKind::Combo, "", 16, 126, 96, kBoxHeight},
    {IDC_LANGUAGE_NOTE, ControlKind::Label, QT_TRANSLATE_NOOP("Zepora", "下次启动时生效"), 120, 128, 200,
     8},
    {1049, ControlKind::Group, QT_TRANSLATE_NOOP("Zepora", "高级设置"), 5, 150, 400, 66},
    {IDC_AUTO_SHUTDOWN, ControlKind::Check,
     QT_TRANSLATE_NOOP(
         "Zepora",
         "当所有视频转换完成后自动关闭当前计算机 (自动关机时有30秒倒计时提醒功能，防止错误关机) "),
     12, 167, 388, 10},
    {IDC_MULTI_CORE, ControlKind::Check,
     QT_TRANSLATE_NOOP(
         "Zepora", "针对多核处理器或多个物理处理器进行优化 (ZPX针对各种使用类似HT超线程技术CPU做专门优化)"),
     12, 183, 388, 10},
    // Beside the two switches: how many files a batch converts side by side.
    {0, ControlKind::Label, QT_TRANSLATE_NOOP("Zepora", "同时转换的文件数"), 12, 200, 112, 8},
    {IDC_FILES_AT_ONCE, ControlKind::Combo, "", 128, 198, 32, kBoxHeight},
    // And how the picture fills the frame.
    {0, ControlKind::Label, QT_TRANSLATE_NOOP("Zepora", "画面比例"), 176, 200, 56, 8},
    {IDC_PICTURE_FIT, ControlKind::Combo, "", 236, 198, 150, kBoxHeight},
};

// The picture-fit box's entries, in its order.
struct FitEntry {
    // Kept as the item's data, as an int. Loading and saving go by this data and not by the
    // position, so the entries can be reordered freely.
    PictureFit fit;
    const char *text;
};
const FitEntry kFitEntries[] = {
    {PictureFit::Bars, QT_TRANSLATE_NOOP("Zepora", "保持原比例，空白处加黑边")},
    {PictureFit::Stretch, QT_TRANSLATE_NOOP("Zepora", "拉伸填满画面")},
};

// The language box's entries: each language named in its own words, the system's in the user's.
struct LanguageEntry {
    QString language; // as stored; empty: the system's
    const char *text;
    bool translated;
};
// The system's entry has to stay first: OnInitDialog falls back to index 0 when the stored
// language matches no entry.
const LanguageEntry kLanguageEntries[] = {
    {QString(), QT_TRANSLATE_NOOP("Zepora", "跟随系统"), true},
    {kChineseLanguage, "中文", false},
    {kEnglishLanguage, "English", false},
};

// WireButtons looks each id up among the built controls and connects it without a test for null,
// so every id here needs a button row in kControls.
const ButtonAction<CSettingsDlg> kButtons[] = {
    {IDC_BROWSE, 174, &CSettingsDlg::OnBrowse},
    {IDC_SAVE, 133, &CSettingsDlg::OnSave},
    {IDC_CANCEL, 132, &CSettingsDlg::OnCancelButton},
};

// Holds the untranslated source text, since this constant is made before any translation is
// installed; OnSave passes it through UiText when it is shown.
const QString kInvalidFolderText = QStringLiteral(QT_TRANSLATE_NOOP("Zepora", "您选择的目录无效，请重试"));
const QString kMessageCaption = QStringLiteral("Zepora ZPX");

} // namespace

// The box has both a parent and an owning pointer, so the caller must let go of it before the
// parent is destroyed, or it would be deleted twice.
std::unique_ptr<QMessageBox> ProgramMessageBox(QWidget *parent, const QString &caption,
                                               const QString &text)
{
    auto box = std::make_unique<QMessageBox>(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, parent);
    const int side = box->style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, box.get());
    box->setIconPixmap(ApplicationIcon().pixmap(side, side));
    return box;
}

CSettingsDlg::CSettingsDlg(QWidget *parent, Messenger messenger)
    : QDialog(parent), m_messenger(std::move(messenger))
{
    if (!m_messenger) {
        m_messenger = [this](const QString &caption, const QString &text) {
            ProgramMessageBox(this, caption, text)->exec();
        };
    }
    setWindowTitle(UiText(QT_TRANSLATE_NOOP("Zepora", "Zepora设置")));
    // The font comes before the units and the template, because both measure by the dialog's font;
    // set later, it would leave the window and its controls sized for another one.
    setFont(DialogFont());
    const DialogUnits units(font());
    setFixedSize(units.x(kWidth), units.y(kHeight));
    const QHash<int, QWidget *> controls = BuildFromTemplate(*this, kControls);
    // The group rows carry ids although nothing looks them up by number: only controls with an id
    // are returned, so a group with id 0 would miss this loop and keep the frame style.
    for (QWidget *widget : controls)
        if (auto *group = qobject_cast<CXPGroupBox *>(widget))
            group->SetGroupStyle(CXPGroupBox::GBS_WINDOW);
    WireButtons(*this, controls, kButtons);
    // The casts give null when a row's kind does not fit the type asked for, and the pointers are
    // used below without a test, so kinds and casts have to agree.
    m_edtPath = qobject_cast<QLineEdit *>(controls.value(IDC_PATH));
    m_stcFreeSpace = qobject_cast<QLabel *>(controls.value(IDC_FREE_SPACE));
    m_radCurrentTime = qobject_cast<QRadioButton *>(controls.value(IDC_NAME_BY_TIME));
    m_radSourceName = qobject_cast<QRadioButton *>(controls.value(IDC_NAME_BY_SOURCE));
    m_chkAutoShutdown = qobject_cast<QCheckBox *>(controls.value(IDC_AUTO_SHUTDOWN));
    m_chkMultiCore = qobject_cast<QCheckBox *>(controls.value(IDC_MULTI_CORE));
    m_cboFilesAtOnce = qobject_cast<QComboBox *>(controls.value(IDC_FILES_AT_ONCE));
    for (int files = 1; files <= MaxFilesAtOnce(); ++files)
        m_cboFilesAtOnce->addItem(QString::number(files), files);
    m_cboPictureFit = qobject_cast<QComboBox *>(controls.value(IDC_PICTURE_FIT));
    for (const FitEntry &entry : kFitEntries)
        m_cboPictureFit->addItem(UiText(entry.text), int(entry.fit));
    m_cboLanguage = qobject_cast<QComboBox *>(controls.value(IDC_LANGUAGE));
    for (const LanguageEntry &entry : kLanguageEntries)
        m_cboLanguage->addItem(entry.translated ? UiText(entry.text) : QString::fromUtf8(entry.text),
                               entry.language);
    m_stcLanguageNote = qobject_cast<QLabel *>(controls.value(IDC_LANGUAGE_NOTE));
    // Connected only after the boxes are filled: the first item added moves the current index from
    // -1 to 0, which would already run the language handler.
    connect(m_edtPath, &QLineEdit::textChanged, this, &CSettingsDlg::OnChangePath);
    connect(m_cboLanguage, &QComboBox::currentIndexChanged, this, &CSettingsDlg::OnSelchangeLanguage);
    OnInitDialog();
}

void CSettingsDlg::OnInitDialog()
{
    const QString root = ReadUsableRoot();
    // A proposed folder is only shown here; it is stored when OnSave runs.
    setPathText(root.isEmpty() ? SelectLargestFixedDrive() : root);
    (ReadNamingBySource() ? m_radSourceName : m_radCurrentTime)->setChecked(true);
    m_chkMultiCore->setChecked(ReadSwitch(kMultiCoreValue));
    m_chkAutoShutdown->setChecked(ReadSwitch(kAutoShutdownValue));
    // Found by data and not by position: the value 1 sits at index 0.
    m_cboFilesAtOnce->setCurrentIndex(m_cboFilesAtOnce->findData(ReadFilesAtOnce()));
    m_cboPictureFit->setCurrentIndex(m_cboPictureFit->findData(int(ReadPictureFit())));
    const QString stored = ReadLanguage();
    // The stored name is first resolved to a language the box can list, with a fixed locale so
    // that the desktop's does not affect the result. A name that is not recognised selects the
    // system's entry.
    const int chosen =
        m_cboLanguage->findData(NamesALanguage(stored) ? ChooseLanguage(stored, QLocale::c()) : QString());
    m_cboLanguage->setCurrentIndex(std::max(chosen, 0));
    // Called directly because setting an index that is already current, such as 0, emits no signal
    // and would leave the note's visibility unset.
    OnSelchangeLanguage();
}

// The window's texts are made as it opens: another language is spoken from the next start, which
// the note beside the box says.
void CSettingsDlg::OnSelchangeLanguage()
{
    const QString language = m_cboLanguage->currentData().toString();
    // The system's entry is resolved to a real language before comparing, so the note stays hidden
    // when that choice comes to the language already spoken.
    const QString spoken = ChooseLanguage(language, QLocale::system());
    m_stcLanguageNote->setVisible(spoken != CurrentLanguage());
}

QString CSettingsDlg::pathText() const { return m_edtPath->text(); }

void CSettingsDlg::setPathText(const QString &path)
{
    m_edtPath->setText(path);
    OnChangePath(); // the label follows every text the box gets, the same one included
}

QString CSettingsDlg::freeSpaceText() const { return m_stcFreeSpace->text(); }

int CSettingsDlg::GetFreeSpaceMB(const QString &path)
{
    if (path.isEmpty() || !QFileInfo::exists(path))
        return 0;
    // Asked of the folder itself, not of the volume list, which a chroot or a container may not show.
    const qint64 bytes = BytesLeftForWriting(path);
    // The shift divides by 1,048,576 and rounds down: 5,368,709,120 bytes give 5120, and anything
    // under one megabyte gives 0. The cap keeps a huge volume from overflowing the int.
    return bytes > 0 ? int(std::min<qint64>(bytes >> 20, INT_MAX)) : 0;
}

QString CSettingsDlg::SelectLargestFixedDrive()
{
    const QStringList candidates = FixedDiskRoots() << QDir::homePath();

    QString proposal;
    int best = 0;
    for (const QString &candidate : std::as_const(candidates)) {
        const int free = GetFreeSpaceMB(candidate);
        // A volume may be a single file mounted in place; only a folder the user can write to will do.
        const QFileInfo folder(candidate);
        // With >= the later candidate wins a tie, so the home folder, last in the list, beats a
        // volume with the same figure. Since best starts at 0, a writable folder on a full volume
        // can still be proposed. Unwritable candidates never raise best.
        if (folder.isDir() && folder.isWritable() && free >= best) {
            best = free;
            proposal = candidate;
        }
    }
    return proposal;
}

void CSettingsDlg::OnChangePath()
{
    // Runs on each keystroke too, so a half-typed path that does not exist shows 0.
    m_stcFreeSpace->setText(QString::number(GetFreeSpaceMB(m_edtPath->text())));
}

void CSettingsDlg::OnBrowse()
{
    const QString folder =
        QFileDialog::getExistingDirectory(this, UiText(QT_TRANSLATE_NOOP("Zepora", "Zepora输出目录")),
                                          pathText());
    // The chooser returns an empty string when it is cancelled, and the path then stays as it was.
    if (!folder.isEmpty())
        setPathText(folder);
}

void CSettingsDlg::OnSave()
{
    const QString root = pathText();
    // Only a folder can hold the output folders.
    if (root.isEmpty() || !QFileInfo(root).isDir()) {
        m_messenger(kMessageCaption, UiText(kInvalidFolderText));
        // Leaves before the first write, so a refused folder changes no setting and the dialog
        // stays open for another try.
        return;
    }
    WriteSettings(root, m_chkMultiCore->isChecked(), m_chkAutoShutdown->isChecked());
    WriteNamingBySource(m_radSourceName->isChecked());
    WriteFilesAtOnce(m_cboFilesAtOnce->currentData().toInt());
    WritePictureFit(PictureFit(m_cboPictureFit->currentData().toInt()));
    WriteLanguage(m_cboLanguage->currentData().toString());
    QDir().mkpath(OutputDirFor(root, QDate::currentDate()));
    accept();
}

void CSettingsDlg::OnCancelButton()
{
    const QString stored = ReadUsableRoot();
    if (stored.isEmpty()) {
        // The program cannot work without a root: the proposal is kept, if there is one.
        setPathText(SelectLargestFixedDrive());
        // Stores the other controls as they stand along with the proposal. If there was no
        // proposal, OnSave shows its message and stores nothing, and the dialog still closes
        // below.
        OnSave();
    } else {
        setPathText(stored);
    }
    // Cancel also ends with the accepted result, so a caller cannot tell it from Save by that.
    accept();
}

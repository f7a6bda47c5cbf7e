#include "window/convertdlg.h"
#include "language/uitext.h"

#include "dialogs/dialogtemplate.h"
#include "dialogs/dialogunits.h"
#include "window/detailsdlg.h"
#include "window/partdlg.h"
#include "window/filelistimages.h"
#include "window/helpdlg.h"
#include "window/outputfolder.h"
#include "window/queuerestore.h"
#include "window/startupwork.h"
#include "window/statustexts.h"
#include "window/trayicon.h"
#include "controls/xpgroupbox.h"
#include "controls/xpstylebutton.h"
#include "platform/desktopnotification.h"
#include "platform/nativepath.h"
#include "artwork/artwork.h"
#include "settings/outputlocations.h"
#include "dialogs/settingsdlg.h"
#include "dialogs/shutdowndlg.h"
#include "settings/settingsstore.h"
#include "profiles/panelentries.h"
#include "engine/estimatesampler.h"
#include "engine/sizelimit.h"
#include "language/estimatetext.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QCloseEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QUrl>
#include <QMenu>
#include <QProgressBar>
#include <QRadioButton>
#include <QResizeEvent>
#include <QTableView>
#include <QTimer>

namespace {

// Ids of the template's controls.
enum ControlId {
    IDC_ADD = 1000,
    IDC_REMOVE = 1001,
    IDC_START = 1002,
    IDC_STOP = 1003,
    IDC_LIST = 1004,
    IDC_PROGRESS = 1005,
    IDC_STATUS = 1006,
    IDC_PAUSE = 1007,
    IDC_SMART = 1012,
    IDC_EXPERT = 1013,
    IDC_RESOLUTION = 1014,
    IDC_HELP = 1023,
    IDC_GROUP_MODE = 1024,
    IDC_GROUP_TYPE = 1025,
    IDC_BITRATE = 1026,
    IDC_SETTINGS = 1027,
    IDC_GROUP_INFO = 1028,
    IDC_FORMAT = 1031,
    IDC_FRAMESIZE = 1032,
    IDC_BITRATE_TEXT = 1033,
    IDC_FRAMERATE_TEXT = 1034,
    IDC_FRAMERATE = 1035,
    IDC_OUTPUT_DIR = 1041,
    IDC_OUTPUT_DIR_TEXT = 1048,
    IDC_BANNER = 1051,
    IDC_MAX_SIZE = 1052,
    IDC_MAX_SIZE_TEXT = 1053,
};

constexpr int kDialogWidth = 573;
constexpr int kDialogHeight = 383;
constexpr int kComboHeight = 12; // the closed box; the template's height includes its drop list

// Template 102, in tab order; the radio buttons follow from the profile table below.
const TemplateControl kControls[] = {
    {IDC_GROUP_MODE, ControlKind::Group, QT_TRANSLATE_NOOP("Zepora", "模式选择"), 411, 71, 156, 47},
    {IDC_ADD, ControlKind::Button, QT_TRANSLATE_NOOP("Zepora", "添加"), 4, 72, 41, 23},
    {IDC_REMOVE, ControlKind::Button, QT_TRANSLATE_NOOP("Zepora", "移除"), 49, 72, 50, 23},
    {IDC_START, ControlKind::Button, QT_TRANSLATE_NOOP("Zepora", "开始转换"), 104, 72, 49, 23},
    {IDC_STOP, ControlKind::Button, QT_TRANSLATE_NOOP("Zepora", "停止"), 211, 72, 41, 23},
    {IDC_LIST, ControlKind::List, "", 4, 101, 398, 154},
    {IDC_GROUP_INFO, ControlKind::Group, QT_TRANSLATE_NOOP("Zepora", "当前文件输出描述"), 5, 260, 398, 51},
    {0, ControlKind::Label, QT_TRANSLATE_NOOP("Zepora", "文件格式"), 14, 281, 33, 8},
    {IDC_PROGRESS, ControlKind::Progress, "", 78, 317, 326, 10},
    {0, ControlKind::Label, QT_TRANSLATE_NOOP("Zepora", "当前文件转换进度"), 7, 318, 65, 8},
    {0, ControlKind::Label, QT_TRANSLATE_NOOP("Zepora", "分辨率"), 81, 281, 25, 8},
    {0, ControlKind::Label, QT_TRANSLATE_NOOP("Zepora", "采样率"), 175, 281, 25, 8},
    {0, ControlKind::Label, QT_TRANSLATE_NOOP("Zepora", "帧率(FPS)"), 258, 281, 37, 8},
    {IDC_STATUS, ControlKind::Status, QT_TRANSLATE_NOOP("Zepora", "支持拖拽方式添加文件"), 6, 332, 398, 45},
    {IDC_BANNER, ControlKind::Label, "", 0, 0, 573, 67},
    {IDC_GROUP_TYPE, ControlKind::Group, QT_TRANSLATE_NOOP("Zepora", "输出类型"), 411, 122, 158, 255},
    {IDC_HELP, ControlKind::Button, QT_TRANSLATE_NOOP("Zepora", "帮助"), 367, 72, 40, 23},
    {IDC_RESOLUTION, ControlKind::Combo, "", 457, 307, 86, kComboHeight},
    {0, ControlKind::Label, QT_TRANSLATE_NOOP("Zepora", "分辨率"), 427, 311, 25, 8},
    {0, ControlKind::Label, QT_TRANSLATE_NOOP("Zepora", "采样率"), 427, 328, 25, 8},
    {IDC_BITRATE, ControlKind::EditCombo, "", 457, 325, 86, kComboHeight},
    {IDC_SETTINGS, ControlKind::Button, QT_TRANSLATE_NOOP("Zepora", "设置"), 324, 72, 40, 23},
    {0, ControlKind::Label, QT_TRANSLATE_NOOP("Zepora", "文件输出路径"), 14, 296, 49, 8},
    {IDC_FORMAT, ControlKind::Label, QT_TRANSLATE_NOOP("Zepora", "未知"), 56, 281, 17, 8},
    {IDC_FRAMESIZE, ControlKind::CentredLabel, QT_TRANSLATE_NOOP("Zepora", "未知"), 114, 281, 48, 8},
    {IDC_BITRATE_TEXT, ControlKind::CentredLabel, QT_TRANSLATE_NOOP("Zepora", "未知"), 211, 281, 35, 8},
    {IDC_FRAMERATE_TEXT, ControlKind::CentredLabel, QT_TRANSLATE_NOOP("Zepora", "未知"), 301, 281, 48, 8},
    {IDC_MAX_SIZE_TEXT, ControlKind::Label, "", 352, 281, 48, 8},
    {0, ControlKind::Label, QT_TRANSLATE_NOOP("Zepora", "帧率FPS"), 427, 344, 29, 8},
    {IDC_FRAMERATE, ControlKind::Combo, "", 457, 342, 86, kComboHeight},
    {0, ControlKind::Label, QT_TRANSLATE_NOOP("Zepora", "大小上限"), 427, 361, 29, 8},
    {IDC_MAX_SIZE, ControlKind::EditCombo, "", 457, 359, 86, kComboHeight},
    {IDC_OUTPUT_DIR, ControlKind::Button, QT_TRANSLATE_NOOP("Zepora", "输出路径"), 273, 72, 48, 23},
    {IDC_OUTPUT_DIR_TEXT, ControlKind::Label, "", 69, 296, 316, 8},
    {IDC_PAUSE, ControlKind::Button, QT_TRANSLATE_NOOP("Zepora", "暂停"), 157, 72, 41, 23},
};

// A badge left of a radio button: a picture in a cell of 20 x 20 units.
struct PicturePlace {
    int picture;
    int x, y;
};

struct RadioSpec {
    int id;
    const char *text;
    int x, y, width;
    bool enabled;
    PicturePlace badge;
};

// The two mode radios; the output radios take their ids and captions from the profile table.
const RadioSpec kModeRadios[] = {
    {IDC_SMART, QT_TRANSLATE_NOOP("Zepora", "智能模式 (推荐使用)"), 438, 88, 92, true, {142, 424, 87}},
    {IDC_EXPERT, QT_TRANSLATE_NOOP("Zepora", "高级模式 (专家使用)"), 438, 103, 93, true, {145, 424, 103}},
};

struct OutputRadioPlace {
    OutputType type;
    int y, width;
    PicturePlace badge;
};
// clang-format off
const OutputRadioPlace kOutputRadios[] = {
    {OUT_MPG,       139, 84,  {157, 421, 139}},
    {OUT_AVI,       154, 84,  {158, 421, 154}},
    {OUT_RM,        169, 84,  {154, 421, 169}},
    {OUT_3GP,       184, 84,  {155, 420, 184}},
    {OUT_MP4,       199, 84,  {150, 422, 198}},
    {OUT_FLV,       215, 84,  {149, 422, 213}},
    {OUT_PSP,       231, 95,  {147, 422, 230}},
    {OUT_PS3,       246, 96,  {146, 421, 244}},
    {OUT_IPOD_NANO, 261, 110, {152, 420, 260}},
    {OUT_IPHONE,    275, 123, {153, 420, 274}},
    {OUT_HD,        290, 123, {156, 420, 289}},
};
// clang-format on
static_assert(std::size(kOutputRadios) == kOutputTypeCount, "one radio for every output type");
constexpr int kOutputRadioX = 440;
constexpr int kRadioHeight = 10;
// The template sized the captions for the Song face; other faces run wider, so a caption may use
// the group's width up to its frame.
constexpr int kOutputGroupInnerRight = 411 + 158 - 4;
constexpr int kModeGroupInnerRight = 411 + 156 - 4;

// The status column is wide enough for "转换中 100%".
// The codec's column fits "MPEG-2" and "无视频"; the path's gave it the room.
// The estimate's column fits "约 123.4 MB"; the path's and the index's gave it the room.
constexpr int kColumnWidths[SourceListModel::ColumnCount] = {46, 122, 60, 52, 70, 60, 78, 84};
// In dialog units: where the right-hand panel begins, and how far right a line under the list
// reaches that stretches across the left side with it (the description's group, the output
// folder's line, the progress bar, the status line).
constexpr int kRightPanelX = 406;
constexpr int kAcrossTheLeftRight = 380;

constexpr int kPauseIcon = 138;
constexpr int kContinueIcon = 137;

// The push buttons' pictures and handlers.
const ButtonAction<CConvertDlg> kButtons[] = {
    {IDC_PAUSE, kPauseIcon, &CConvertDlg::OnPause},
    {IDC_STOP, 144, &CConvertDlg::OnStop},
    {IDC_REMOVE, 132, &CConvertDlg::OnRemove},
    {IDC_START, 136, &CConvertDlg::OnStart},
    {IDC_ADD, 143, &CConvertDlg::OnAdd},
    {IDC_HELP, 134, &CConvertDlg::OnShowHelp},
    {IDC_OUTPUT_DIR, 174, &CConvertDlg::OnOutputDir},
    {IDC_SETTINGS, 145, &CConvertDlg::OnSettings},
};

const QString kQuitDuringBatchText =
    QStringLiteral(QT_TRANSLATE_NOOP("Zepora", "正在转换，确定要停止并退出吗？"));
const QString kClearListQuestion = QStringLiteral(QT_TRANSLATE_NOOP("Zepora", "确定要清空文件列表吗？"));
// The list's right-click menu.
const QString kConvertAgainText = QStringLiteral(QT_TRANSLATE_NOOP("Zepora", "重新转换"));
const QString kConvertPartText = QStringLiteral(QT_TRANSLATE_NOOP("Zepora", "转换片段…"));
const QString kOpenOutputFolderText = QStringLiteral(QT_TRANSLATE_NOOP("Zepora", "打开所在文件夹"));
const QString kPlayText = QStringLiteral(QT_TRANSLATE_NOOP("Zepora", "播放"));
const QString kRemoveText = QStringLiteral(QT_TRANSLATE_NOOP("Zepora", "移除"));
const QString kClearListText = QStringLiteral(QT_TRANSLATE_NOOP("Zepora", "清空列表"));
const QString kAddFolderText = QStringLiteral(QT_TRANSLATE_NOOP("Zepora", "添加文件夹..."));
const QString kDetailsText = QStringLiteral(QT_TRANSLATE_NOOP("Zepora", "详细信息"));
const QString kWindowTitle = QStringLiteral("Zepora");
const QString kPausedCaption = QStringLiteral(QT_TRANSLATE_NOOP("Zepora", "继续"));
const QString kPauseCaption = QStringLiteral(QT_TRANSLATE_NOOP("Zepora", "暂停"));
const QString kNoSizeLimitText = QStringLiteral(QT_TRANSLATE_NOOP("Zepora", "不限"));
// The size limit in the output description.
const QString kSizeLimitShownText = QStringLiteral(QT_TRANSLATE_NOOP("Zepora", "上限 %1"));
const QString kNoLimitForTypeText =
    QStringLiteral(QT_TRANSLATE_NOOP("Zepora", "只有输出 MP4 的类型可以限制文件大小"));
const QString kBadSizeLimitText =
    QStringLiteral(QT_TRANSLATE_NOOP("Zepora", "【提示】大小上限应为大于 0 的数 (MB)，例如 16 或 12.5"));

// Each entry is shown in the user's words ("原始大小" for "source") and kept as the item's data.
void fillBox(QComboBox *box, PanelList list, const QStringList &entries, int current)
{
    const QSignalBlocker quiet(box);
    box->clear();
    for (const QString &entry : entries)
        box->addItem(UiText(ShownEntry(list, entry)), entry);
    box->setCurrentIndex(current);
}

QString shown(PanelList list, const QString &entry) { return UiText(ShownEntry(list, entry)); }

// A typed text that is one of the box's entries as shown stands for that entry; any other is a
// value of the user's own.
QString typedEntry(const QComboBox *box)
{
    const QString typed = box->currentText().trimmed();
    const int index = box->findText(typed);
    return index >= 0 ? box->itemData(index).toString() : typed;
}

} // namespace

CConvertDlg::CConvertDlg(ConversionSession &session, QWidget *parent) : QDialog(parent), m_session(session)
{
    setWindowTitle(kWindowTitle);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFont(DialogFont());
    m_sources = std::make_unique<SourceListModel>(queue());
    m_sampler = new EstimateSampler(this);
    m_sources->setSampler(m_sampler, m_session.toolDir());
    createControls();
    // What an add says, and, on the status line's tooltip, the files it did not take and why.
    connect(&queue(), &SourceQueue::statusMessage, this, [this](const QueueNotice &notice) {
        setStatus(QueueNoticeText(notice));
        m_stcStatus->setToolTip(RefusalsText(queue().refusals()));
    });
    connect(&m_session, &ConversionSession::stageChanged, this, &CConvertDlg::showStage);
    // The samples give way to the probes and to a batch.
    connect(&m_session, &ConversionSession::stageChanged, this, &CConvertDlg::holdSamples);
    connect(&m_session, &ConversionSession::batchFinished, this, &CConvertDlg::holdSamples);
    connect(&queue(), &SourceQueue::added, this, &CConvertDlg::holdSamples);
    connect(&queue(), &SourceQueue::probesFinished, this, &CConvertDlg::holdSamples);
    connect(m_sampler, &EstimateSampler::sampled, this, &CConvertDlg::refreshEstimateTotal);
    connect(&m_session, &ConversionSession::progressChanged, m_ctlProgress, &QProgressBar::setValue);
    connect(&m_session, &ConversionSession::batchFinished, this, &CConvertDlg::OnBatchFinished);
    // The row that converts stays in view.
    connect(&m_session, &ConversionSession::fileStarted, this, [this](quint64 id) {
        if (const int row = m_sources->rowOf(id); row >= 0)
            m_listFiles->scrollTo(m_listFiles->model()->index(row, 0));
    });
    connect(&m_session, &ConversionSession::batchProgressed, this, &CConvertDlg::showBatchProgress);
    connect(&queue(), &SourceQueue::probesFinished, this, &CConvertDlg::selectFirstRow);
    connect(&m_session, &ConversionSession::sideStepFailed, this, [this](quint64 id) {
        const SourceEntry *entry = queue().find(id);
        setStatus(ThumbnailFailedText(entry ? entry->shownPath : QString()));
    });
    qApp->installEventFilter(this);
}

CConvertDlg::~CConvertDlg()
{
    qApp->removeEventFilter(this);
    m_session.saveListNow();
}

void CConvertDlg::createControls()
{
    const DialogUnits units(font());
    // The designed size is the least: a larger window gives the list the room.
    const QSize designedSize(units.x(kDialogWidth), units.y(kDialogHeight));
    setMinimumSize(designedSize);
    resize(designedSize);

    m_controls = BuildFromTemplate(*this, kControls);

    const auto at = [this](int id) { return m_controls.value(id); };
    m_grpMode = qobject_cast<CXPGroupBox *>(at(IDC_GROUP_MODE));
    m_grpFileInfo = qobject_cast<CXPGroupBox *>(at(IDC_GROUP_INFO));
    m_grpOutputType = qobject_cast<CXPGroupBox *>(at(IDC_GROUP_TYPE));
    m_btnPause = qobject_cast<CXPStyleButton *>(at(IDC_PAUSE));
    m_listFiles = qobject_cast<QTableView *>(at(IDC_LIST));
    m_ctlProgress = qobject_cast<QProgressBar *>(at(IDC_PROGRESS));
    m_stcStatus = qobject_cast<QLabel *>(at(IDC_STATUS));
    // What it says may be a path to copy.
    m_stcStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_stcBanner = qobject_cast<QLabel *>(at(IDC_BANNER));
    m_stcFormat = qobject_cast<QLabel *>(at(IDC_FORMAT));
    m_stcFrameSize = qobject_cast<QLabel *>(at(IDC_FRAMESIZE));
    m_stcBitrate = qobject_cast<QLabel *>(at(IDC_BITRATE_TEXT));
    m_stcFrameRate = qobject_cast<QLabel *>(at(IDC_FRAMERATE_TEXT));
    m_stcOutputDir = qobject_cast<QLabel *>(at(IDC_OUTPUT_DIR_TEXT));
    m_cboResolution = qobject_cast<QComboBox *>(at(IDC_RESOLUTION));
    m_cboBitrate = qobject_cast<QComboBox *>(at(IDC_BITRATE));
    m_cboFrameRate = qobject_cast<QComboBox *>(at(IDC_FRAMERATE));
    m_cboMaxSize = qobject_cast<QComboBox *>(at(IDC_MAX_SIZE));
    m_cboMaxSize->addItem(UiText(kNoSizeLimitText), qint64(0));
    for (const int megabytes : kSizeLimitChoices)
        m_cboMaxSize->addItem(QStringLiteral("%1 MB").arg(megabytes),
                              qint64(megabytes) * kBytesPerMegabyte);
    // The entries are suggestions: any limit may be typed, in MB.
    m_cboMaxSize->setInsertPolicy(QComboBox::NoInsert);
    m_stcMaxSize = qobject_cast<QLabel *>(at(IDC_MAX_SIZE_TEXT));

    const auto addBadge = [this, &units](const PicturePlace &place) {
        auto *picture = new QLabel(this);
        // The template's 20 units are the icon's whole cell; the picture sits in its first 16.
        const QRect cell = units.rect(place.x, place.y, 20, 20);
        const int side = std::min(cell.width(), cell.height()) - units.y(4);
        picture->setPixmap(ResourceIcon(place.picture).pixmap(side, side));
        picture->setGeometry(QRect(cell.topLeft(), QSize(side, side)));
    };

    auto *modes = new QButtonGroup(this);
    for (const RadioSpec &item : kModeRadios) {
        auto *radio = new QRadioButton(UiText(item.text), this);
        radio->setGeometry(
            units.rect(item.x, item.y, std::max(item.width, kModeGroupInnerRight - item.x), kRadioHeight));
        radio->setEnabled(item.enabled);
        modes->addButton(radio, item.id);
        m_controls.insert(item.id, radio);
    }
    connect(modes, &QButtonGroup::idClicked, this, [this](int id) {
        setExpertMode(id == IDC_EXPERT);
        WriteSwitch(kExpertModeValue, id == IDC_EXPERT);
    });
    m_radSmart = qobject_cast<QRadioButton *>(at(IDC_SMART));

    m_outputTypes = new QButtonGroup(this);
    for (const OutputRadioPlace &place : kOutputRadios) {
        const OutputProfile &profile = ProfileOf(place.type);
        // A caption's "&" is a character ("Phone & tablet HD"), not the mark of a shortcut key.
        auto *radio =
            new QRadioButton(UiText(profile.radioText).replace(u'&', QStringLiteral("&&")), this);
        radio->setGeometry(units.rect(kOutputRadioX, place.y,
                                      std::max(place.width, kOutputGroupInnerRight - kOutputRadioX),
                                      kRadioHeight));
        radio->setEnabled(profile.selectable);
        m_outputTypes->addButton(radio, profile.radioId);
        m_controls.insert(profile.radioId, radio);
        // A click on the type already chosen applies its profile again.
        connect(radio, &QRadioButton::clicked, this, [this, type = place.type] { OnOutputType(type); });
    }

    auto *listed = new FileListImages(this);
    listed->setSourceModel(m_sources.get());
    m_listFiles->setModel(listed);
    // The description's frame size is the one the current row gets.
    connect(m_listFiles->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &CConvertDlg::showFrameSize);
    connect(&queue(), &SourceQueue::changed, this, [this](quint64 id) {
        if (id == m_sources->idAt(m_listFiles->selectionModel()->currentIndex().row()))
            showFrameSize();
    });
    m_listFiles->setIconSize(QSize(FileListImages::kImageSide, FileListImages::kImageSide));
    m_listFiles->verticalHeader()->hide();
    m_listFiles->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_listFiles->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_listFiles, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        const QModelIndex index = m_listFiles->indexAt(at);
        if (index.isValid() && !m_listFiles->selectionModel()->isRowSelected(index.row(), {}))
            m_listFiles->selectRow(index.row());
        QMenu *menu = rowMenu(index.isValid() ? index.row() : -1, this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_listFiles->viewport()->mapToGlobal(at));
    });
    m_listFiles->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_listFiles->setShowGrid(true);
    m_listFiles->setWordWrap(false);
    // A long path gives up its folders' middle, not the file's name at its end.
    m_listFiles->setTextElideMode(Qt::ElideMiddle);
    m_listFiles->horizontalHeader()->setSectionsClickable(false);
    m_listFiles->horizontalHeader()->setHighlightSections(false);
    for (int column = 0; column < SourceListModel::ColumnCount; ++column)
        m_listFiles->setColumnWidth(column, kColumnWidths[column]);
    m_listFiles->verticalHeader()->setDefaultSectionSize(QFontMetrics(font()).height() + 4);
    m_ctlProgress->setTextVisible(false);

    m_stcBanner->setPixmap(BannerPixmap(129));
    m_stcBanner->setScaledContents(true);

    WireButtons(*this, m_controls, kButtons);
    connect(m_cboResolution, &QComboBox::activated, this, &CConvertDlg::OnSelchangeResolution);
    connect(m_cboBitrate, &QComboBox::activated, this, &CConvertDlg::OnSelchangeBitrate);
    connect(m_cboFrameRate, &QComboBox::activated, this, &CConvertDlg::OnSelchangeFrameRate);
    connect(m_cboMaxSize, &QComboBox::activated, this, &CConvertDlg::OnSelchangeMaxSize);
    connect(m_cboMaxSize->lineEdit(), &QLineEdit::editingFinished, this, &CConvertDlg::takeTypedSizeLimit);

    for (const OutputRadioPlace &place : kOutputRadios)
        addBadge(place.badge);
    for (const RadioSpec &item : kModeRadios)
        addBadge(item.badge);

    m_bannerTimer = new QTimer(this);
    connect(m_bannerTimer, &QTimer::timeout, this, &CConvertDlg::swapBanner);
    keepDesignedPlaces(designedSize, units);
}

void CConvertDlg::keepDesignedPlaces(QSize designedSize, const DialogUnits &units)
{
    for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (!child->isWindow())
            m_designedPlaces.emplace_back(child, child->geometry());
    m_growingLayout.emplace(designedSize, m_listFiles->geometry(), units.x(kRightPanelX),
                            units.x(kAcrossTheLeftRight));
}

// Beyond the designed size, the controls move and stretch as the growing layout puts them; the
// list's path column takes the width.
void CConvertDlg::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    if (!m_growingLayout)
        return;
    const QSize now = size();
    for (const auto &[widget, place] : m_designedPlaces) {
        if (!widget)
            continue;
        widget->setGeometry(widget == m_listFiles ? m_growingLayout->listPlace(now)
                                                  : m_growingLayout->placeOf(place, now));
    }
    if (m_stcBanner->pixmap().width() != m_stcBanner->width())
        m_stcBanner->setPixmap(BannerPixmap(m_bBannerFirst ? 129 : 185, m_stcBanner->width()));
    const int wider = m_growingLayout->growth(now).width();
    m_listFiles->setColumnWidth(SourceListModel::FileColumn,
                                kColumnWidths[SourceListModel::FileColumn] + wider);
}

void CConvertDlg::OnInitDialog(const StartUp &startUp)
{
    m_shutdown = startUp.shutdown;
    m_confirm = startUp.confirm;
    m_notify = startUp.notify;
    m_openFolder = startUp.openFolder ? startUp.openFolder : OpenFolder;
    m_openFile = startUp.openFile ? startUp.openFile : OpenFile;
    if (!m_confirm) {
        m_confirm = [this](const QString &question) {
            return QMessageBox::question(this, windowTitle(), UiText(question)) == QMessageBox::Yes;
        };
    }
    if (!m_notify) {
        // The desktop's notification service first, which every desktop shows alike; the tray's
        // balloon where there is none.
        m_notify = [this](const QString &text) {
            if (!SendDesktopNotification(kWindowTitle, text) && CTrayIcon::isAvailable())
                m_tray->notify(text);
        };
    }
    // Every window of the program has its icon, the first start's settings dialog too, which
    // comes before this window shows.
    QApplication::setWindowIcon(ApplicationIcon());
    setWindowIcon(QApplication::windowIcon());
    m_radSmart->setChecked(true);
    m_outputTypes->button(ProfileOf(OUT_MP4).radioId)->setChecked(true);
    m_tray = new CTrayIcon(this);
    connect(m_tray, &CTrayIcon::exitRequested, this, [this] {
        if (mayQuit())
            accept();
    });
    if (CTrayIcon::isAvailable())
        m_tray->show();
    setAcceptDrops(true);
    for (CXPGroupBox *group : {m_grpMode, m_grpOutputType, m_grpFileInfo})
        group->SetGroupStyle(CXPGroupBox::GBS_WINDOW);
    m_ctlProgress->setRange(0, 100);
    m_ctlProgress->setValue(0);
    const StartUpReport started = DoStartUpWork(startUp.settings, startUp.deployTools);
    if (!started.outputDirMade)
        setStatus(OutputDirFailedText(started.outputDir));
    else
        m_stcOutputDir->setText(started.outputDir); // where the next batch's files go
    if (!started.toolsWritten)
        setStatus(ToolsNotWrittenText(started.toolsNotWritten));
    OnOutputType(OUT_MP4);
    OnSelchangeBitrate();
    OnSelchangeFrameRate();
    OnSelchangeResolution();
    const bool expert = ReadSwitch(kExpertModeValue);
    if (expert)
        qobject_cast<QRadioButton *>(m_controls.value(IDC_EXPERT))->setChecked(true);
    setExpertMode(expert);
    // The list and the choice as the last run left them; from then on, the session writes every
    // change.
    if (!startUp.queueFile.isEmpty()) {
        const RestoredQueue restored = RestoreQueue(m_session, startUp.queueFile);
        if (!restored.problem.isEmpty())
            setStatus(restored.problem);
        applyChoice(restored.choice);
    }
    m_bannerTimer->start(kBannerPeriodMs);
    // From now on a changed choice says the list's total; the start-up's own words stay.
    m_showEstimateTotals = true;
}

// The session converts with what the panel shows.
void CConvertDlg::handChoiceOver()
{
    m_session.setChoice(ChoiceFromPanel(m_panel, ReadNamingBySource(), ReadPictureFit()));
    m_sources->showEstimates(m_session.choice());
    showEstimateTotal();
}

void CConvertDlg::holdSamples() { m_sampler->setHeld(queue().isProbing() || m_session.isRunning()); }

// The total of the list's estimates on the status line, when the choice changes; a sample that
// ends while the line still shows it brings it up to date.
void CConvertDlg::showEstimateTotal()
{
    if (!m_showEstimateTotals || m_session.isRunning() || m_sources->rowCount() == 0)
        return;
    const EstimateTotal total = TotalOf(m_sources->estimates());
    if (total.files == total.unknown)
        return;
    setStatus(EstimateTotalText(total));
    m_estimateTotalShown = m_stcStatus->text();
}

void CConvertDlg::refreshEstimateTotal()
{
    if (!m_estimateTotalShown.isEmpty() && m_stcStatus->text() == m_estimateTotalShown)
        showEstimateTotal();
}

void CConvertDlg::showStage(BatchStage stage) { setStatus(StageText(stage)); }

void CConvertDlg::applyChoice(const QueueChoice &choice)
{
    const std::optional<OutputType> type = KeptOutputType(choice);
    if (!type)
        return;
    if (QAbstractButton *radio = m_outputTypes->button(ProfileOf(*type).radioId))
        radio->setChecked(true);
    OnOutputType(*type);
    ShowKeptEntries(choice, {m_cboResolution, m_cboBitrate, m_cboFrameRate, m_cboMaxSize});
    OnSelchangeResolution();
    OnSelchangeBitrate();
    OnSelchangeFrameRate();
    takeTypedSizeLimit(); // a kept limit that is none of the entries shows as typed
}

QWidget *CConvertDlg::control(int id) const { return m_controls.value(id); }

QString CConvertDlg::controlText(int id) const
{
    QWidget *widget = control(id);
    if (auto *label = qobject_cast<QLabel *>(widget))
        return label->text();
    if (auto *button = qobject_cast<QAbstractButton *>(widget))
        return button->text();
    if (auto *group = qobject_cast<CXPGroupBox *>(widget))
        return group->title();
    if (auto *box = qobject_cast<QComboBox *>(widget))
        return box->currentText();
    return {};
}

void CConvertDlg::setStatus(const QString &text)
{
    m_stcStatus->setText(UiText(text));
    m_stcStatus->setToolTip({});
}

void CConvertDlg::showPanel()
{
    fillBox(m_cboResolution, PanelList::FrameSize, m_panel.frameSizes, m_panel.frameSizeIndex);
    fillBox(m_cboBitrate, PanelList::Bitrate, m_panel.bitrates, m_panel.bitrateIndex);
    fillBox(m_cboFrameRate, PanelList::FrameRate, m_panel.frameRates, m_panel.frameRateIndex);
    m_stcFormat->setText(UiText(m_panel.formatLabel));
    showFrameSize();
    m_stcBitrate->setText(shown(PanelList::Bitrate, m_panel.bitrateLabel));
    m_stcFrameRate->setText(shown(PanelList::FrameRate, m_panel.frameRateLabel));
    showSizeLimit();
}

// The frame size the current row's output gets, where the type bounds the picture by the frame
// in its own shape and orientation (a portrait clip at 1280x720 gets 720x1280); the panel's
// otherwise, and while no row, or no probed row, is current.
void CConvertDlg::showFrameSize()
{
    QString size = m_panel.frameSizeLabel;
    const SourceEntry *entry =
        queue().find(m_sources->idAt(m_listFiles->selectionModel()->currentIndex().row()));
    if (ProfileOf(m_panel.type).oneRunOptions && entry && !entry->details.frameSize.isEmpty())
        size = OutputFrameSizeOf(SelectionOf(ChoiceFromPanel(m_panel)), entry->details.frameSize);
    m_stcFrameSize->setText(shown(PanelList::FrameSize, size));
}

void CConvertDlg::OnOutputType(OutputType type)
{
    ApplyOutputProfile(m_panel, type);
    showPanel();
    handChoiceOver();
}

void CConvertDlg::OnSelchangeResolution()
{
    ::OnSelchangeResolution(m_panel, m_cboResolution->currentIndex());
    showFrameSize();
    handChoiceOver();
}

void CConvertDlg::OnSelchangeBitrate()
{
    ::OnSelchangeBitrate(m_panel, m_cboBitrate->currentIndex());
    m_stcBitrate->setText(shown(PanelList::Bitrate, m_panel.bitrateLabel));
    handChoiceOver();
}

void CConvertDlg::OnSelchangeFrameRate()
{
    ::OnSelchangeFrameRate(m_panel, m_cboFrameRate->currentIndex());
    m_stcFrameRate->setText(shown(PanelList::FrameRate, m_panel.frameRateLabel));
    handChoiceOver();
}

// A limit typed into the box, or an entry's text: the panel takes it and the box shows it as an
// entry shows ("16 MB"); anything else is said on the status line, and the limit stays as it was.
void CConvertDlg::takeTypedSizeLimit()
{
    const QString typed = m_cboMaxSize->currentText().trimmed();
    std::optional<qint64> bytes;
    if (const int index = m_cboMaxSize->findText(typed); index >= 0)
        bytes = m_cboMaxSize->itemData(index).toLongLong();
    else
        bytes = SizeLimitOfText(typed);
    if (!bytes)
        setStatus(kBadSizeLimitText);
    else if (*bytes != m_panel.maxBytes) {
        m_panel.maxBytes = *bytes;
        handChoiceOver();
    }
    const int entry = m_cboMaxSize->findData(m_panel.maxBytes);
    {
        const QSignalBlocker quiet(m_cboMaxSize);
        if (entry >= 0)
            m_cboMaxSize->setCurrentIndex(entry);
        m_cboMaxSize->setEditText(entry >= 0 ? m_cboMaxSize->itemText(entry)
                                             : MegabytesText(m_panel.maxBytes));
    }
    showSizeLimit();
}

// The limit in the output description, for a type that takes one; the box says why where the
// type takes none, and keeps the limit for the next type that does.
void CConvertDlg::showSizeLimit()
{
    const bool takes = TakesSizeLimit(m_panel.type);
    m_cboMaxSize->setEnabled(takes);
    m_cboMaxSize->setToolTip(takes ? QString() : UiText(kNoLimitForTypeText));
    m_stcMaxSize->setText(takes && m_panel.maxBytes > 0
                              ? UiText(kSizeLimitShownText).arg(MegabytesText(m_panel.maxBytes))
                              : QString());
}

void CConvertDlg::OnSelchangeMaxSize()
{
    m_panel.maxBytes = m_cboMaxSize->currentData().toLongLong();
    showSizeLimit();
    handChoiceOver();
}

void CConvertDlg::OnAdd()
{
    const QStringList paths =
        QFileDialog::getOpenFileNames(this, UiText(kAddDialogTitle), QString(),
                                      AddDialogNameFilters().join(QStringLiteral(";;")));
    // The dialog gives text; a name that is not valid text is found again by its bytes.
    QList<QByteArray> native;
    for (const QString &path : paths)
        native << ResolveNativePath(path);
    queue().addAll(native);
}

// A folder: the videos under it, as a dropped folder gives them.
void CConvertDlg::OnAddFolder()
{
    const QString folder = QFileDialog::getExistingDirectory(this, UiText(kAddDialogTitle));
    if (!folder.isEmpty())
        queue().addAll({ResolveNativePath(folder)});
}

void CConvertDlg::OnRemove()
{
    // Every selected row, or the row at the selection mark when none is selected.
    QList<quint64> ids;
    for (const QModelIndex &row : m_listFiles->selectionModel()->selectedRows())
        ids << m_sources->idAt(row.row());
    const QModelIndex mark = m_listFiles->selectionModel()->currentIndex();
    if (ids.isEmpty() && mark.isValid())
        ids << m_sources->idAt(mark.row());
    for (const quint64 id : std::as_const(ids))
        queue().remove(id);
}

QMenu *CConvertDlg::rowMenu(int row, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    const SourceEntry *entry = queue().find(m_sources->idAt(row));
    // The selected rows, the clicked one among them.
    QList<quint64> rows;
    for (const QModelIndex &selected : m_listFiles->selectionModel()->selectedRows())
        rows << m_sources->idAt(selected.row());
    if (entry && !rows.contains(entry->id))
        rows = {entry->id};

    QAction *again = menu->addAction(UiText(kConvertAgainText), this, [this, rows] {
        for (const quint64 id : rows)
            queue().convertAgain(id);
    });
    again->setEnabled(std::ranges::any_of(rows, [this](quint64 id) {
        const SourceEntry *listed = queue().find(id);
        return listed && listed->status != SourceStatus::Waiting &&
               listed->status != SourceStatus::Converting;
    }));
    QAction *part = menu->addAction(UiText(kConvertPartText), this, [this, row] { OnConvertPart(row); });
    part->setEnabled(entry && rows.size() == 1 && CanTakePart(*entry));
    const QString output = entry ? entry->outputFile : QString();
    const bool made = !output.isEmpty() && QFileInfo::exists(output);
    QAction *play = menu->addAction(UiText(kPlayText), this, [this, output] {
        if (!m_openFile(output))
            setStatus(FileNotOpenedText(output));
    });
    play->setEnabled(made);
    QAction *folder = menu->addAction(UiText(kOpenOutputFolderText), this, [this, output] {
        if (!m_openFolder(QFileInfo(output).absolutePath()))
            setStatus(FileNotOpenedText(output));
    });
    folder->setEnabled(made);
    QAction *details = menu->addAction(UiText(kDetailsText), this, [this, row] { OnShowDetails(row); });
    details->setEnabled(entry && HasDetails(*entry));
    QAction *remove = menu->addAction(UiText(kRemoveText), this, [this, rows] {
        for (const quint64 id : rows)
            queue().remove(id);
    });
    remove->setEnabled(!rows.isEmpty());
    menu->addSeparator();
    menu->addAction(UiText(kAddFolderText), this, &CConvertDlg::OnAddFolder);
    QAction *clear = menu->addAction(UiText(kClearListText), this, [this] {
        if (m_confirm(kClearListQuestion))
            queue().clear();
    });
    clear->setEnabled(queue().count() > 0 && !m_session.isRunning());
    return menu;
}

CPartDlg *CConvertDlg::OnConvertPart(int row)
{
    const SourceEntry *entry = queue().find(m_sources->idAt(row));
    if (!entry || !CanTakePart(*entry))
        return nullptr;
    auto *dialog = new CPartDlg(*entry, m_session.toolDir(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this,
            [this, dialog, id = entry->id] { queue().setPart(id, dialog->part()); });
    dialog->open();
    return dialog;
}

QDialog *CConvertDlg::OnShowDetails(int row)
{
    const SourceEntry *entry = queue().find(m_sources->idAt(row));
    if (!entry || !HasDetails(*entry))
        return nullptr;
    auto *details = new CDetailsDlg(*entry, this);
    details->setAttribute(Qt::WA_DeleteOnClose);
    details->show();
    return details;
}

// After a probe the first row is selected and the list has the focus, so that 移除 and Delete act
// without a click; a selection the user made stays.
void CConvertDlg::selectFirstRow()
{
    if (m_sources->rowCount() == 0)
        return;
    if (!m_listFiles->selectionModel()->hasSelection())
        m_listFiles->selectRow(0);
    m_listFiles->setFocus();
}

void CConvertDlg::OnDropFiles(const QStringList &paths) { queue().OnDropFiles(paths); }

void CConvertDlg::OnStart()
{
    if (queue().count() >= 1 && !m_session.isRunning())
        m_stcOutputDir->setText(GetOutputDir());
    // The batch takes the description's texts, the naming and the picture's fit as they stand now,
    // and says what it does.
    if (!m_session.isRunning()) {
        m_session.setFilesAtOnce(ReadFilesAtOnce());
        if (m_expertMode && !takeTypedValues())
            return;
        handChoiceOver();
    }
    m_session.start();
}

// Expert mode: the three boxes take typed values as well as their lists' entries. The bitrate's
// box keeps its edit field in smart mode too, as designed, but nothing typed shows there: the batch
// would not use it.
void CConvertDlg::setExpertMode(bool expert)
{
    m_expertMode = expert;
    for (QComboBox *box : {m_cboResolution, m_cboFrameRate}) {
        box->setEditable(expert);
        if (expert)
            box->setInsertPolicy(QComboBox::NoInsert);
    }
    m_cboBitrate->lineEdit()->setReadOnly(!expert);
    if (!expert) {
        // Back to the lists: the boxes show, and the panel takes, their entries again; what was
        // typed in the bitrate's edit field goes, for the batch would not use it.
        m_cboBitrate->setEditText(m_cboBitrate->itemText(m_cboBitrate->currentIndex()));
        OnSelchangeResolution();
        OnSelchangeBitrate();
        OnSelchangeFrameRate();
    }
}

// The typed values become the description's, when they will do; otherwise the status line says why
// and nothing starts.
bool CConvertDlg::takeTypedValues()
{
    const QString size = typedEntry(m_cboResolution);
    const QString bitrate = typedEntry(m_cboBitrate);
    const QString rate = typedEntry(m_cboFrameRate);
    if (const QString problem = ExpertValuesProblem(m_panel.type, size, bitrate, rate);
        !problem.isEmpty()) {
        setStatus(problem);
        return false;
    }
    m_panel.frameSizeLabel = size;
    m_panel.bitrateLabel = bitrate;
    m_panel.frameRateLabel = rate;
    showFrameSize();
    m_stcBitrate->setText(shown(PanelList::Bitrate, bitrate));
    m_stcFrameRate->setText(shown(PanelList::FrameRate, rate));
    return true;
}

void CConvertDlg::showPauseToggle(bool paused)
{
    m_bPaused = paused;
    m_btnPause->setText(UiText(m_bPaused ? kPausedCaption : kPauseCaption));
    m_btnPause->SetIcon(ResourceIcon(m_bPaused ? kContinueIcon : kPauseIcon));
}

void CConvertDlg::OnPause()
{
    // The button is a toggle of its own: it flips on every click, batch or not.
    showPauseToggle(!m_bPaused);
    if (m_bPaused)
        m_session.pause();
    else
        m_session.resume();
}

// Nothing converting, nothing to stop: the status line keeps what it says. Stopped, nothing is
// paused any more, and the toggle says so.
void CConvertDlg::OnStop()
{
    showPauseToggle(false);
    if (!m_session.isRunning())
        return;
    m_ctlProgress->setValue(0);
    m_session.stop();
}

void CConvertDlg::OnInterrupted()
{
    m_interrupted = true;
    OnStop();
    m_session.saveListNow();
    // A dialog open (the first start's settings, a question) runs a loop of its own, which the
    // program's end does not reach.
    for (int open = 0; open < kMostNestedDialogs; ++open) {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            break;
        dialog->reject();
    }
    QCoreApplication::quit();
}

void CConvertDlg::OnOutputDir()
{
    const QString folder = OutputFolderToOpen(m_stcOutputDir->text());
    if (folder.isEmpty() || !m_openFolder(folder))
        setStatus(OutputDirNotOpenedText(folder.isEmpty() ? GetOutputDir() : folder));
}

// "42% - Zepora" in the title and the tray's tooltip, so that a window put away still tells it.
void CConvertDlg::showBatchProgress(const BatchProgress &progress)
{
    setStatus(BatchProgressText(progress));
    const QString percent = QStringLiteral("%1%").arg(progress.batchPercent);
    setWindowTitle(percent + QStringLiteral(" - ") + kWindowTitle);
    if (m_tray)
        m_tray->setProgressText(percent);
}

bool CConvertDlg::isAway() const { return !isVisible() || isMinimized() || !isActiveWindow(); }

void CConvertDlg::OnBatchFinished(const BatchSummary &summary)
{
    const QString said = SummaryText(summary);
    setStatus(said);
    setWindowTitle(kWindowTitle);
    if (m_tray)
        m_tray->setProgressText({});
    if (isAway())
        m_notify(said);
    // A batch that ended by itself offers the shutdown when the user asked for it.
    if (!summary.stopped && ReadSwitch(kAutoShutdownValue))
        ShowShutdownReminder();
}

void CConvertDlg::OnSettings()
{
    CSettingsDlg settings(isVisible() ? this : nullptr);
    // A new root shows in the output line at once, and the session has the naming and the fit,
    // unless a batch still works with the old ones.
    if (settings.exec() == QDialog::Accepted && !m_session.isRunning()) {
        m_stcOutputDir->setText(GetOutputDir());
        handChoiceOver();
    }
}

void CConvertDlg::OnShowHelp()
{
    CHelpDlg help(this);
    help.exec();
}

void CConvertDlg::ShowShutdownReminder()
{
    CShutdownDlg reminder(
        [this] {
            if (m_shutdown)
                m_shutdown();
        },
        [this] { OnSettings(); });
    reminder.exec();
}

void CConvertDlg::swapBanner()
{
    m_bBannerFirst = !m_bBannerFirst;
    m_stcBanner->setPixmap(BannerPixmap(m_bBannerFirst ? 129 : 185, m_stcBanner->width()));
}

// Quitting while a batch runs stops it, as Stop does, once the user has said so. A batch stopped
// already (by Stop, or by a signal, whose end of the program closes the window) asks nothing: its
// tools end with the session.
bool CConvertDlg::mayQuit()
{
    if (!m_session.isRunning() || m_session.isStopping())
        return true;
    if (!m_confirm(kQuitDuringBatchText))
        return false;
    m_session.stop();
    return true;
}

void CConvertDlg::closeEvent(QCloseEvent *event)
{
    if (!mayQuit()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void CConvertDlg::hideToTray()
{
    m_bannerTimer->stop();
    // With no notification area to bring it back, the window is minimised rather than hidden.
    if (m_tray && CTrayIcon::isAvailable())
        hide();
    else
        showMinimized();
}

void CConvertDlg::OnTrayShow()
{
    showNormal();
    raise();
    activateWindow();
}

void CConvertDlg::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void CConvertDlg::dropEvent(QDropEvent *event)
{
    // A local file's URL carries its name's bytes, percent-encoded: a name that is not valid text
    // keeps them only there. Every item counts, files and folders.
    QList<QByteArray> native;
    for (const QUrl &url : event->mimeData()->urls())
        if (url.isLocalFile())
            native << QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    queue().addAll(native);
    event->acceptProposedAction();
}

bool CConvertDlg::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || widget->window() != this)
        return false;
    // Keys reach the controls as anywhere else (Tab and the arrows move, Space presses), but for
    // the window's own: Escape puts the window away, Ctrl+O adds, F1 helps, Delete in the list
    // removes the selected rows.
    const auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() == Qt::Key_Escape)
        hideToTray();
    else if (key->matches(QKeySequence::Open))
        OnAdd();
    else if (key->key() == Qt::Key_F1)
        OnShowHelp();
    else if (key->key() == Qt::Key_Delete && (widget == m_listFiles || m_listFiles->isAncestorOf(widget)))
        OnRemove();
    else
        return false;
    return true;
}

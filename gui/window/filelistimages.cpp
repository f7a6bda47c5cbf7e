#include "window/filelistimages.h"

#include "artwork/artwork.h"
#include "queue/sourcestatus.h"
#include "window/sourcelistmodel.h"

#include <QGuiApplication>
#include <QPainter>

namespace {

// The list's small images, 16 x 16: every row shows the first, at the head of its first column.
const int kListImages[] = {138, 137, 133};
constexpr int kListImageSide = FileListImages::kImageSide;

// How a row shows its state at a glance: a colour for its status text and a mark at its head.
// A waiting row keeps the list's first image, as designed.
struct StateLook {
    SourceStatus status;
    QColor colour;
    QChar mark;
};
const StateLook kStateLooks[] = {
    {SourceStatus::Converting, QColor(0x1f, 0x6f, 0xd1), QChar(0x25B6)}, // ▶
    {SourceStatus::Done, QColor(0x2e, 0x8b, 0x3a), QChar(0x2713)},       // ✓
    {SourceStatus::DoneWithWarning, QColor(0xc7, 0x7c, 0x00), QChar('!')},
    {SourceStatus::Failed, QColor(0xc6, 0x28, 0x28), QChar(0x2715)},  // ✕
    {SourceStatus::Stopped, QColor(0x75, 0x75, 0x75), QChar(0x25A0)}, // ■
    {SourceStatus::Missing, QColor(0x75, 0x75, 0x75), QChar('?')},
};

// The key of the images without a look of their own (waiting, or no state at all).
constexpr int kFirstImageKey = -1;

const StateLook *lookOf(const QVariant &status)
{
    for (const StateLook &look : kStateLooks)
        if (status.isValid() && int(look.status) == status.toInt())
            return &look;
    return nullptr;
}

QPixmap stateMark(const StateLook &look)
{
    const qreal ratio = qApp->devicePixelRatio();
    QPixmap mark(QSize(kListImageSide, kListImageSide) * ratio);
    mark.setDevicePixelRatio(ratio);
    mark.fill(Qt::transparent);
    QPainter painter(&mark);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(look.colour);
    painter.drawEllipse(QRectF(1, 1, kListImageSide - 2, kListImageSide - 2));
    QFont font = painter.font();
    font.setPixelSize(kListImageSide - 6);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(0, 0, kListImageSide, kListImageSide), Qt::AlignCenter, QString(look.mark));
    return mark;
}

} // namespace

QVariant FileListImages::data(const QModelIndex &index, int role) const
{
    if (role == Qt::DecorationRole && index.column() == 0)
        return imageOf(QIdentityProxyModel::data(index, SourceListModel::kStatusRole));
    if (role == Qt::ForegroundRole && index.column() == SourceListModel::StatusColumn)
        if (const StateLook *look = lookOf(QIdentityProxyModel::data(index, SourceListModel::kStatusRole)))
            return look->colour;
    return QIdentityProxyModel::data(index, role);
}

QPixmap FileListImages::imageOf(const QVariant &status) const
{
    if (const qreal ratio = qApp->devicePixelRatio(); ratio != m_imagesRatio) {
        m_images.clear();
        m_imagesRatio = ratio;
    }
    const StateLook *look = lookOf(status);
    const int key = look ? int(look->status) : kFirstImageKey;
    if (const auto drawn = m_images.constFind(key); drawn != m_images.constEnd())
        return *drawn;
    QPixmap image =
        look ? stateMark(*look) : ResourceIcon(kListImages[0]).pixmap(kListImageSide, kListImageSide);
    m_images.insert(key, image);
    return image;
}

#pragma once

#include <QHash>
#include <QIdentityProxyModel>
#include <QPixmap>

// The list's images over SourceListModel: each row shows a mark and a colour of its state at a
// glance, the mark at the head of its first column, the colour on its status text. A waiting row
// keeps the list's first image, as designed.
class FileListImages : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    // The side of a row's image, in pixels.
    static constexpr int kImageSide = 16;

    QVariant data(const QModelIndex &index, int role) const override;

private:
    // The image of a row in this state (SourceListModel::kStatusRole), drawn once per state: a
    // long list asks for it on every paint.
    QPixmap imageOf(const QVariant &status) const;

    // By state, for the pixel ratio they were drawn at; drawn again when the ratio changes.
    mutable QHash<int, QPixmap> m_images;
    mutable qreal m_imagesRatio = 0;
};

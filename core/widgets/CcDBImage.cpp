/*
 * Keeps a decoded copy of the bound field's JPEG bytes and paints from that copy, so a repaint
 * neither reads the field nor decodes again. The link's data-change event refreshes the copy
 * through DataChange. Storing a photo only writes the field and leaves the copy to that event.
 */
#include "core/widgets/CcDBImage.h"

#include "platform/dataset/AppError.h"
#include "core/widgets/CcUi.h"
#include "platform/dataset/ClientDataSet.h"
#include "core/widgets/JpegCodec.h"

#include <QFile>
#include <QPainter>

TCcDBImage::TCcDBImage(QWidget* parent) : QWidget(parent)
{
    // Keeps the link out of editing state, which is why StoreJpeg puts the dataset into edit state
    // itself.
    m_link.SetReadOnly(true);
    m_link.OnDataChange = [this] { DataChange(); };
}

void TCcDBImage::DataChange()
{
    // Cleared first, so a null field or a failed decode does not leave the previous record's photo
    // showing.
    m_picture = QImage();
    const TField* field = m_link.Field();
    if (field != nullptr && !field->IsNull()) {
        // A damaged photo is reported, not thrown into the dataset's notification of the other
        // controls.
        CcUi::Guard([&] { m_picture = DecodeJpeg(field->AsBytes()); });
    }
    update();
}

QRect TCcDBImage::PictureRect() const
{
    if (m_picture.isNull())
        return QRect();
    // A 400x600 photo in a 300x300 control becomes 200x300, placed at x 50, y 0.
    const QSize size = m_picture.size().scaled(this->size(), Qt::KeepAspectRatio);
    return QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
}

void TCcDBImage::StoreJpeg(const QByteArray& jpeg)
{
    // Decoded only to reject bad bytes before the record is touched.
    DecodeJpeg(jpeg);
    TField* field = m_link.Field();
    if (field == nullptr)
        return;
    TClientDataSet* dataSet = field->DataSet();
    if (dataSet->State() != dsEdit && dataSet->State() != dsInsert)
        dataSet->Edit();
    field->SetAsBytes(jpeg);
}

void TCcDBImage::LoadFromFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("无法打开%1!").arg(fileName));
    StoreJpeg(file.readAll());
}

void TCcDBImage::paintEvent(QPaintEvent*)
{
    if (m_picture.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(PictureRect(), m_picture);
}

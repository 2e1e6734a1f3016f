#pragma once
// TCcDBImage: a read-only image that shows the JPEG photo held in a blob field of the current
// record, scaled to fit its area with its proportions kept. A null field shows nothing. A new
// photo is stored into the field from a JPEG file or stream.
#include "core/widgets/CcDataLink.h"

#include <QImage>
#include <QWidget>

class TDataSource;

class TCcDBImage : public QWidget {
    Q_OBJECT
public:
    explicit TCcDBImage(QWidget* parent = nullptr);

    TDataSource* DataSource() const { return m_link.DataSource(); }
    void SetDataSource(TDataSource* source) { m_link.SetDataSource(source); }
    QString DataField() const { return m_link.FieldName(); }
    void SetDataField(const QString& name) { m_link.SetFieldName(name); }
    TFieldDataLink& FieldLink() { return m_link; }

    // The decoded photo of the current record (null when none).
    QImage Picture() const { return m_picture; }
    // Where the photo is drawn: scaled to fit the control, centred.
    QRect PictureRect() const;

    // Stores a JPEG stream into the field (the record goes into edit state); a stream that does
    // not decode raises the decoder's error and leaves the field unchanged.
    void StoreJpeg(const QByteArray& jpeg);
    void LoadFromFile(const QString& fileName);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void DataChange();

    TFieldDataLink m_link;
    QImage m_picture;
};

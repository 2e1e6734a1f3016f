#pragma once
// TXsJbxxScanForm: the photo capture. The user opens a picture file (BMP or JPEG), zooms it,
// adjusts brightness, contrast and saturation, turns it by quarter turns and places a crop frame
// of at most 300 by 420 pixels over it; the cut-out is saved as "ScResult.Jpg" in the "Image/"
// folder of the client folder, from which the caller loads it. The dialog never calls the
// server.
#include "core/CcRegIni.h"
#include "core/forms/DialogFrm.h"

#include <QImage>
#include <QString>

class QLabel;
class QScrollArea;
class QSpinBox;
class TCcDrag;

class TXsJbxxScanForm : public TDialogForm {
    Q_OBJECT
public:
    explicit TXsJbxxScanForm(QWidget* AParent = nullptr);
    ~TXsJbxxScanForm() override;

    QScrollArea* sbxScan = nullptr;
    QLabel* imgScan = nullptr;
    TCcDrag* BZDrag = nullptr;
    QSpinBox* speZoom = nullptr;
    QSpinBox* speLight = nullptr;
    QSpinBox* speContrast = nullptr;
    QSpinBox* speSatur = nullptr;
    QLabel* lblZP = nullptr;
    QAction* actBrCoDone = nullptr;
    QAction* actReset = nullptr;
    QAction* actLeft = nullptr;
    QAction* actRight = nullptr;
    QAction* actOpen = nullptr;
    QAction* actSave = nullptr;
    QAction* actOkReturn = nullptr;
    TCcRegIni criScan;
    bool PhotoChanged = false;

    // The work files of the "Image/" folder.
    static QString ImageFolder();
    static QString ImageFile();    // "Image.Bmp": the picture last opened
    static QString ImageBakFile(); // "ImageBak.Bmp": the source picture as opened
    static QString ResultBmpFile();
    static QString ResultJpgFile(); // "ScResult.Jpg": what OK hands the caller

    const QImage& Picture() const { return m_picture; }
    QSize RememberedSize() const { return m_size; }

    // Opens the picture file as "打开照片文件" does after the user chose it.
    void OpenPicture(const QString& AFileName);
    void speZoomChange();
    void actBrCoDoneExecute();
    void actResetExecute();
    void actLeftExecute();
    void actRightExecute();
    void actSaveExecute();
    void actOkExecute();

protected:
    void done(int AResult) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void ShowPicture(const QImage& AImage);
    void ShowSize(int AHeight, int AWidth);

    QImage m_picture;
    QSize m_size; // of the picture as opened: the base of every zoom
    bool m_savedThisRun = false;
    bool m_stored = false;
};

// Runs the capture dialog with the caption; QDialog::Accepted when "ScResult.Jpg" holds a picture
// saved in this run.
int ShowXsJbxxScanForm(const QString& ACaption);
// The bitmap file as a JPEG of quality 80 over the target.
void ConvertBmpToJpeg(const QString& ABmpFile, const QString& AJpegFile);

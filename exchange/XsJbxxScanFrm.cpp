/*
 * Lets the user crop and adjust a student's photo from a picture file through work files in one
 * folder. Opening a file writes it to two work copies, and zoom, adjustment and reset render again
 * from the untouched one, while turns work on the picture shown. ShowPicture puts each result in
 * m_picture and the label beneath the crop frame, and saving cuts the framed part of m_picture
 * into a bitmap, then a JPEG. PhotoChanged marks a picture or frame not yet saved and
 * m_savedThisRun decides whether OK accepts. The frame and zoom are read from the settings at
 * creation and written back on closing.
 */
#include "exchange/XsJbxxScanFrm.h"

#include "core/DataUtils.h"
#include "core/StdGlbal.h"
#include "core/forms/PictureDialog.h"
#include "core/forms/UiSeams.h"
#include "core/widgets/CcDrag.h"
#include "core/widgets/JpegCodec.h"
#include "core/widgets/UtilImage.h"
#include "exchange/ExchangeUi.h"
#include "platform/dataset/AppError.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QScopeGuard>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>

namespace {

// The frame's upper limits in pixels, and also the defaults for the remembered frame size. The
// hint text in the constructor quotes the same two numbers, so they have to change together.
constexpr int kMaxWidth = 300;
constexpr int kMaxHeight = 420;

// Adds the owner's write permission and keeps the other bits, because a read-only work file could
// not be overwritten. A file that does not exist yet is skipped.
void MakeWritable(const QString& AFile)
{
    if (QFile::exists(AFile))
        QFile::setPermissions(AFile, QFile::permissions(AFile) | QFileDevice::WriteOwner);
}

// Reads the file strictly as BMP, whatever its name. A missing or unreadable file gives a null
// image, which callers have to test; anything else comes back with three bytes a pixel.
QImage LoadBmp(const QString& AFile)
{
    QImage image(AFile, "BMP");
    return image.isNull() ? image : image.convertToFormat(QImage::Format_RGB888);
}

// A picture file as the dialog opens it: a ".bmp" as a bitmap, anything else as a JPEG; a null
// image when it is neither.
QImage ReadPicture(const QString& AFile)
{
    // The suffix alone chooses the reader, without regard to case: "A.BMP" is read as a bitmap,
    // "a.jpeg" or a name with no suffix goes to the JPEG decoder.
    if (QFileInfo(AFile).suffix().compare(QLatin1String("bmp"), Qt::CaseInsensitive) == 0)
        return LoadBmp(AFile);
    QFile file(AFile);
    if (!file.open(QIODevice::ReadOnly))
        return QImage();
    // A decoder failure becomes the same null image as a file that cannot be opened, so callers
    // need only one test.
    try {
        return DecodeJpeg(file.readAll()).convertToFormat(QImage::Format_RGB888);
    } catch (const AppError&) {
        return QImage();
    }
}

bool SaveBmp(const QImage& AImage, const QString& AFile)
{
    MakeWritable(AFile);
    return AImage.save(AFile, "BMP");
}

// Hourglass for a long step, the normal cursor again on every path.
auto BusyCursor()
{
    // Qt stacks override cursors, so each call here needs exactly one restore. The caller must
    // keep the returned guard in a named variable; a discarded guard would restore the cursor at
    // once.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    return qScopeGuard([] { QApplication::restoreOverrideCursor(); });
}

} // namespace

// Worked out from the current AppId at each call, and the four file paths below build on it.
QString TXsJbxxScanForm::ImageFolder() { return ClientFolder(SysInfo.AppId) + QStringLiteral("Image/"); }
QString TXsJbxxScanForm::ImageFile() { return ImageFolder() + QStringLiteral("Image.Bmp"); }
QString TXsJbxxScanForm::ImageBakFile() { return ImageFolder() + QStringLiteral("ImageBak.Bmp"); }
QString TXsJbxxScanForm::ResultBmpFile() { return ImageFolder() + QStringLiteral("ScResult.Bmp"); }
QString TXsJbxxScanForm::ResultJpgFile() { return ImageFolder() + QStringLiteral("ScResult.Jpg"); }

// Builds the controls and connects them first and calls FormCreate last, because that step already
// fills the frame, the zoom box and the labels.
TXsJbxxScanForm::TXsJbxxScanForm(QWidget* AParent) : TDialogForm(AParent)
{
    setObjectName(QStringLiteral("XsJbxxScanForm"));
    setSizeGripEnabled(true);
    resize(760, 560);
    // The dialog's stock buttons give way to its own OK action, which may save first, and its own
    // cancel button.
    bbtnOk->hide();
    bbtnCancel->hide();

    auto* row = new QHBoxLayout;
    BodyLayout()->addLayout(row, 1);
    sbxScan = new QScrollArea(Body());
    sbxScan->setObjectName(QStringLiteral("sbxScan"));
    sbxScan->setFrameShape(QFrame::NoFrame);
    // The picture and the crop frame are both children of this canvas, so their positions share
    // one coordinate system and scroll together. It has no layout, so ShowPicture has to size it.
    auto* canvas = new QWidget;
    imgScan = new QLabel(canvas);
    imgScan->setObjectName(QStringLiteral("imgScan"));
    // A move over the picture shows the frame's size, as one over the frame does.
    imgScan->setMouseTracking(true);
    imgScan->installEventFilter(this);
    BZDrag = new TCcDrag(canvas);
    BZDrag->setObjectName(QStringLiteral("BZDrag"));
    BZDrag->setMaximumSize(kMaxWidth, kMaxHeight);
    sbxScan->setWidget(canvas);
    row->addWidget(sbxScan, 1);

    auto* side = new QVBoxLayout;
    row->addLayout(side);
    auto* zoomRow = new QHBoxLayout;
    zoomRow->addWidget(new QLabel(U("照片缩放(%)"), Body()));
    speZoom = new QSpinBox(Body());
    speZoom->setObjectName(QStringLiteral("speZoom"));
    speZoom->setRange(1, 400);
    speZoom->setSingleStep(5);
    speZoom->setValue(100);
    // A typed value is taken on Enter or on leaving the box: each keystroke re-rendered a large
    // picture.
    speZoom->setKeyboardTracking(false);
    zoomRow->addWidget(speZoom);
    side->addLayout(zoomRow);

    auto* settings = new QGroupBox(U("照片参数设置"), Body());
    auto* grid = new QGridLayout(settings);
    // These three boxes have no change handler: their values take effect only when actBrCoDone
    // runs.
    auto spin = [&](QSpinBox*& box, const char* name, const char* caption, int row, const char* hint) {
        box = new QSpinBox(settings);
        box->setObjectName(QLatin1String(name));
        box->setRange(-100, 100);
        box->setValue(0);
        if (hint)
            box->setToolTip(U(hint));
        grid->addWidget(new QLabel(U(caption), settings), row, 0);
        grid->addWidget(box, row, 1);
    };
    spin(speLight, "speLight", "亮  度", 0, "亮度调整");
    spin(speContrast, "speContrast", "对比度", 1, "对比度调整");
    spin(speSatur, "speSatur", "饱和度", 2, nullptr);
    side->addWidget(settings);

    // Creates the action into the given member and a button for it. Without a hint, QAction falls
    // back to its text, so the open button's tooltip is its own caption.
    auto button = [this](QAction*& action, const char* name, const char* caption, const char* hint, QWidget* parent,
                         QLayout* layout) {
        action = new QAction(U(caption), this);
        action->setObjectName(QLatin1String(name));
        if (hint)
            action->setToolTip(U(hint));
        QPushButton* b = ActionButton(action, parent);
        b->setToolTip(action->toolTip());
        layout->addWidget(b);
        addAction(action);
    };
    auto* applyRow = new QHBoxLayout;
    button(actBrCoDone, "actBrCoDone", "应用", "按所设对比度和亮度调整图像", settings, applyRow);
    button(actReset, "actReset", "复位", "照片设置复位", settings, applyRow);
    grid->addLayout(applyRow, 3, 0, 1, 2);
    auto* turns = new QGroupBox(U("照片调整"), Body());
    auto* turnRow = new QHBoxLayout(turns);
    button(actLeft, "actLeft", "左旋90度", "照片左旋90度", turns, turnRow);
    button(actRight, "actRight", "右旋90度", "照片右旋90度", turns, turnRow);
    side->addWidget(turns);
    button(actOpen, "actOpen", "打开照片文件", nullptr, Body(), side);
    button(actSave, "actSave", "本地保存照片", "把照片保存在本地", Body(), side);
    button(actOkReturn, "actOk", "确定并返回", "确定并返回前一页面", Body(), side);
    auto* cancel = new QPushButton(U("取消"), Body());
    cancel->setToolTip(U("取消并关闭当前窗体"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    side->addWidget(cancel);
    auto* infoRow = new QHBoxLayout;
    infoRow->addWidget(new QLabel(U("照片信息:"), Body()));
    lblZP = new QLabel(Body());
    lblZP->setObjectName(QStringLiteral("lblZP"));
    infoRow->addWidget(lblZP, 1);
    side->addLayout(infoRow);
    auto* note = new QLabel(U("提示：请使用左边窗体的取景框确定照片的大小，照片最大尺寸是420*300，这样可以保证打印时300dpi的分辨率。调整好大小并保存后返回。"),
                            Body());
    note->setWordWrap(true);
    note->setMaximumWidth(200);
    side->addWidget(note);
    side->addStretch(1);

    // Handlers report failure by throwing AppError, and exceptions must not travel through Qt's
    // signal delivery, so each one runs inside UiSeams::Guard. The returned lambda takes no
    // arguments, which lets it serve valueChanged(int) as well.
    const auto guarded = [this](void (TXsJbxxScanForm::*handler)()) {
        return [this, handler] { UiSeams::Guard([this, handler] { (this->*handler)(); }); };
    };
    connect(actBrCoDone, &QAction::triggered, this, guarded(&TXsJbxxScanForm::actBrCoDoneExecute));
    connect(actReset, &QAction::triggered, this, guarded(&TXsJbxxScanForm::actResetExecute));
    connect(actLeft, &QAction::triggered, this, guarded(&TXsJbxxScanForm::actLeftExecute));
    connect(actRight, &QAction::triggered, this, guarded(&TXsJbxxScanForm::actRightExecute));
    connect(actSave, &QAction::triggered, this, guarded(&TXsJbxxScanForm::actSaveExecute));
    connect(actOkReturn, &QAction::triggered, this, guarded(&TXsJbxxScanForm::actOkExecute));
    connect(actOpen, &QAction::triggered, this, [this] {
        UiSeams::Guard([this] {
            // The dialog previews a picture as the form will read it.
            const QString file = UiSeams::GetOpenPictureFileName(
                this, U("打开照片文件"), QString(),
                U("所有文件(*.bmp *.jpg *.jpeg);;BMP文件(*.bmp);;JPG文件(*.jpg);;JPEG文件(*.jpeg)"), ReadPicture);
            if (!file.isEmpty())
                OpenPicture(file);
        });
    });
    connect(speZoom, &QSpinBox::valueChanged, this, guarded(&TXsJbxxScanForm::speZoomChange));
    // Moving the frame changes what would be cut out, so it counts as an unsaved change even when
    // the picture is the same.
    connect(BZDrag, &TCcDrag::FrameMouseMove, this, [this] {
        PhotoChanged = true;
        ShowSize(BZDrag->height(), BZDrag->width());
        UpdateActions();
    });
    // The rule reads PhotoChanged, so code that changes the flag calls UpdateActions afterwards.
    EnableWhen(actSave, [this] { return PhotoChanged; });
    FollowRules();
    FormCreate();
}

TXsJbxxScanForm::~TXsJbxxScanForm() = default;

void TXsJbxxScanForm::FormCreate()
{
    criScan.FileName = ClientIniFile(SysInfo.AppId);
    criScan.Section = ClientRegistryKey(SysInfo.AppId) + QStringLiteral("\\ScanForm");
    TRegItems& items = criScan.RegItems();
    // Items are registered with their defaults before LoadItems reads the stored values.
    items.AddInteger(QStringLiteral("StartX"), 0);
    items.AddInteger(QStringLiteral("StartY"), 0);
    items.AddInteger(QStringLiteral("PhotoWidth"), kMaxWidth);
    items.AddInteger(QStringLiteral("PhotoHeight"), kMaxHeight);
    items.AddInteger(QStringLiteral("Resize"), 100);
    criScan.LoadItems();

    PhotoChanged = false;
    QDir().mkpath(ImageFolder());
    for (const QString& file : {ImageFile(), ImageBakFile(), ResultBmpFile(), ResultJpgFile()})
        MakeWritable(file);
    // What OK hands over must come from this run, never from the last student's capture.
    QFile::remove(ResultJpgFile());

    // Stored values are clamped before use: a width of 500 becomes 300, a width of 5 becomes 20,
    // and a start of -8 becomes 0.
    BZDrag->setGeometry(std::max(0, criScan.Item(QStringLiteral("StartX")).GetIntegerValue()),
                        std::max(0, criScan.Item(QStringLiteral("StartY")).GetIntegerValue()),
                        std::min(kMaxWidth, std::max(20, criScan.Item(QStringLiteral("PhotoWidth")).GetIntegerValue())),
                        std::min(kMaxHeight, std::max(20, criScan.Item(QStringLiteral("PhotoHeight")).GetIntegerValue())));
    const QImage last = LoadBmp(ImageFile());
    if (!last.isNull()) {
        // The zoom step below computes from m_size, so it has to be set before speZoomChange runs.
        m_size = last.size();
        ShowPicture(last);
    } else {
        // With no earlier picture, a white sheet of the full frame size is shown and stored in its
        // place.
        BZDrag->resize(kMaxWidth, kMaxHeight);
        QImage blank(BZDrag->size(), QImage::Format_RGB888);
        blank.fill(Qt::white);
        SaveBmp(blank, ImageFile());
        ShowPicture(blank);
    }
    BZDrag->SetLtdControl(imgScan);
    const int zoom = criScan.Item(QStringLiteral("Resize")).GetIntegerValue();
    // The signal is blocked and speZoomChange called directly, so that its AppError reaches this
    // catch and not the guarded handler. A missing source copy then just means 100 percent. The
    // test reads the box and not the stored number, since setValue clamps: 900 becomes 400.
    try {
        const QSignalBlocker block(speZoom);
        speZoom->setValue(zoom);
        if (speZoom->value() != 100)
            speZoomChange();
    } catch (const AppError&) {
        const QSignalBlocker block(speZoom);
        speZoom->setValue(100);
    }
    ShowSize(m_picture.height(), m_picture.width());
    UpdateActions();
}

// The one place that sets m_picture, so the data that gets cropped and the label stay in step. A
// null image is allowed: the canvas then shrinks to one pixel by one. The frame is raised so that
// it stays above the picture.
void TXsJbxxScanForm::ShowPicture(const QImage& AImage)
{
    m_picture = AImage;
    imgScan->setPixmap(QPixmap::fromImage(AImage));
    imgScan->resize(AImage.size());
    imgScan->parentWidget()->resize(AImage.size().expandedTo(QSize(1, 1)));
    BZDrag->raise();
}

void TXsJbxxScanForm::ShowSize(int AHeight, int AWidth)
{
    lblZP->setText(U("高=%1; 宽=%2").arg(AHeight).arg(AWidth));
}

void TXsJbxxScanForm::OpenPicture(const QString& AFileName)
{
    {
        // Blocked so that returning to 100 percent does not render the previous picture again.
        const QSignalBlocker block(speZoom);
        speZoom->setValue(100);
    }
    BZDrag->hide();
    const auto busy = BusyCursor();
    // Shows the frame again on the throwing paths too.
    const auto showFrame = qScopeGuard([this] { BZDrag->show(); });
    // Opened only to find out whether the file can be read; ReadPicture opens it again by itself.
    QFile file(AFileName);
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(U("文件打开失败"));
    file.close();
    const QImage picture = ReadPicture(AFileName);
    if (picture.isNull())
        throw AppError(U("文件打开失败"));
    // Other bitmap depths are brought to 24 bits here, so the work copies and filters see one kind.
    if (!SaveBmp(picture, ImageFile()) || !SaveBmp(picture, ImageBakFile()))
        throw AppError(U("文件打开失败"));
    m_size = picture.size();
    // The frame starts at the top left corner and never exceeds the new picture: 200 by 600 pixels
    // gives a frame of 200 by 420.
    BZDrag->setGeometry(0, 0, std::min(kMaxWidth, picture.width()), std::min(kMaxHeight, picture.height()));
    ShowPicture(picture);
    ShowSize(picture.height(), picture.width());
    PhotoChanged = true;
    UpdateActions();
}

bool TXsJbxxScanForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == imgScan && event->type() == QEvent::MouseMove)
        ShowSize(BZDrag->height(), BZDrag->width());
    // The move is only observed; the base class still decides whether the event goes on.
    return TDialogForm::eventFilter(watched, event);
}

// Renders from the source copy and not from m_picture, so going to 10 percent and back to 100
// loses no detail.
void TXsJbxxScanForm::speZoomChange()
{
    const int p = speZoom->value();
    if (p <= 0)
        return;
    // Computed in 64 bits because the product can exceed an int, then truncated: 35 percent of 421
    // gives 147.
    const int height = int(qint64(p) * m_size.height() / 100);
    const int width = int(qint64(p) * m_size.width() / 100);
    // If the smaller picture ends before the frame's corner, the frame would cover none of it.
    // With the frame at y 500, 40 percent of 1000 pixels is 400, so it moves to the origin.
    if (height < BZDrag->y() || width < BZDrag->x())
        BZDrag->move(0, 0);
    if (!QFile::exists(ImageBakFile()))
        throw AppError(U("照片缩放失败！找不到原图文件，请重新打开原文件。"));
    const auto busy = BusyCursor();
    const QImage source = LoadBmp(ImageBakFile());
    QImage zoomed;
    // A side can truncate to zero, as 1 percent of 50 pixels does; scaling is then skipped and an
    // empty picture shown.
    if (width > 0 && height > 0 && !source.isNull())
        zoomed = source.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    ShowPicture(zoomed);
}

// Starts from the source copy each time, so applying the same values twice does not add them up.
// The three filters work in place, each on the result of the one before.
void TXsJbxxScanForm::actBrCoDoneExecute()
{
    const auto busy = BusyCursor();
    QImage picture = LoadBmp(ImageBakFile());
    if (picture.isNull())
        throw AppError(U("照片缩放失败！找不到原图文件，请重新打开原文件。"));
    AdjustBrightness(picture, picture, speLight->value());
    AdjustContrast(picture, picture, speContrast->value());
    AdjustSaturation(picture, picture, speSatur->value());
    ShowPicture(picture);
}

void TXsJbxxScanForm::actResetExecute()
{
    const auto busy = BusyCursor();
    // QFile::copy refuses to overwrite, so the old work file has to be removed first, and it is
    // made writable so that the removal can succeed.
    MakeWritable(ImageFile());
    QFile::remove(ImageFile());
    QFile::copy(ImageBakFile(), ImageFile());
    BZDrag->hide();
    const QImage picture = LoadBmp(ImageFile());
    ShowPicture(picture);
    BZDrag->show();
    for (QSpinBox* box : {speLight, speContrast, speSatur})
        box->setValue(0);
    {
        // The full-size picture is already shown, so the zoom handler need not render it a second
        // time.
        const QSignalBlocker block(speZoom);
        speZoom->setValue(100);
    }
    BZDrag->move(0, 0);
}

// Turns the picture as shown, so repeated turns add up. It is brought back to RGB888 because the
// crop copies three bytes a pixel.
void TXsJbxxScanForm::actLeftExecute()
{
    QImage picture = m_picture;
    RotateLeft90(picture);
    ShowPicture(picture.convertToFormat(QImage::Format_RGB888));
}

void TXsJbxxScanForm::actRightExecute()
{
    QImage picture = m_picture;
    RotateRight90(picture);
    ShowPicture(picture.convertToFormat(QImage::Format_RGB888));
}

void TXsJbxxScanForm::actSaveExecute()
{
    if (!PhotoChanged)
        return;
    const auto busy = BusyCursor();
    // What the frame covers of the picture as shown, with zoom, adjustments and turns.
    const QRect frame = BZDrag->geometry().translated(-imgScan->pos());
    // Starts white, so parts of the frame that lie outside the picture come out white and not as
    // random memory.
    QImage cut(frame.size(), QImage::Format_RGB888);
    cut.fill(Qt::white);
    for (int y = 0; y < frame.height(); ++y) {
        const int sy = frame.top() + y;
        if (sy < 0 || sy >= m_picture.height())
            continue;
        // Clips the row to the picture. With the frame's left at -10, width 300 and a picture 200
        // wide, left is 0 and right is 200, so 600 bytes go to byte offset 30 of the row.
        const int left = std::max(0, frame.left());
        const int right = std::min(m_picture.width(), frame.left() + frame.width());
        if (right > left)
            memcpy(cut.scanLine(y) + (left - frame.left()) * 3, m_picture.constScanLine(sy) + left * 3, size_t(right - left) * 3);
    }
    if (!SaveBmp(cut, ResultBmpFile()))
        throw AppError(U("图象文件保存失败!"));
    ConvertBmpToJpeg(ResultBmpFile(), ResultJpgFile());
    // Cleared only after both files are written: a failure above throws and leaves the change
    // pending, so saving can be tried again.
    PhotoChanged = false;
    m_savedThisRun = true;
    UpdateActions();
}

// Saves a pending change first; if that throws, the dialog stays open. When nothing was saved in
// this run it rejects, so the caller does not take a result.
void TXsJbxxScanForm::actOkExecute()
{
    if (PhotoChanged)
        actSaveExecute();
    if (m_savedThisRun && QFile::exists(ResultJpgFile()))
        accept();
    else
        reject();
}

void TXsJbxxScanForm::done(int AResult)
{
    // Both accept and reject end here, and the flag lets the settings be written only once.
    if (!m_stored) {
        m_stored = true;
        criScan.Item(QStringLiteral("StartX")).SetIntegerValue(std::max(0, BZDrag->x()));
        criScan.Item(QStringLiteral("StartY")).SetIntegerValue(std::max(0, BZDrag->y()));
        criScan.Item(QStringLiteral("PhotoWidth")).SetIntegerValue(std::max(20, BZDrag->width()));
        criScan.Item(QStringLiteral("PhotoHeight")).SetIntegerValue(std::max(20, BZDrag->height()));
        criScan.Item(QStringLiteral("Resize")).SetIntegerValue(speZoom->value());
        try {
            criScan.SaveItems();
        } catch (const std::exception&) {
            // The frame's place is a convenience: a settings file that cannot be written costs nothing else.
        }
    }
    TDialogForm::done(AResult);
}

void ConvertBmpToJpeg(const QString& ABmpFile, const QString& AJpegFile)
{
    if (!QFile::exists(ABmpFile))
        throw AppError(U("%1不存在!").arg(ABmpFile));
    const QImage bitmap(ABmpFile, "BMP");
    MakeWritable(AJpegFile);
    // QSaveFile writes to a temporary file and replaces the target on commit, so a failed
    // conversion leaves an existing JPEG as it was. The chain stops at the first failure, so a
    // null bitmap never opens the output.
    QSaveFile out(AJpegFile);
    if (bitmap.isNull() || !out.open(QIODevice::WriteOnly) || out.write(EncodeJpeg(bitmap, 80)) < 0 || !out.commit())
        throw AppError(U("图象文件保存失败!"));
}

int ShowXsJbxxScanForm(const QString& ACaption)
{
    TXsJbxxScanForm form;
    form.setWindowTitle(ACaption);
    return UiSeams::ExecModal(form);
}

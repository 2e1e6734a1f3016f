/*
 * Shows the photos of one class as a scrollable wall of fixed-size cells. The caller constructs
 * the form, runs BuildWall once and then opens the dialog; BuildWall fetches the student list,
 * then one photo per student, and places each cell by computed coordinates instead of a layout.
 * The wall widget is enlarged as cells are added, which gives the scroll area its range.
 * Cancelling the loading keeps the cells made so far, and the dialog still opens with them.
 */
#include "roll/XsJbxxPicViewFrm.h"

#include "core/DataUtils.h"
#include "core/forms/ProgressFrm.h"
#include "core/forms/UiSeams.h"
#include "core/widgets/JpegCodec.h"
#include "exchange/ExchangeUi.h"
#include "platform/dataset/AppError.h"
#include "roll/PhotoStore.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>

namespace {

constexpr int kCellWidth = 90;
constexpr int kCellHeight = 126; // the 300 by 420 proportion
constexpr int kPerRow = 8;
constexpr int kGap = 8;
constexpr int kLabelHeight = 16;

} // namespace

TXsJbxxPicViewForm::TXsJbxxPicViewForm(const QString& ASchoolCode, const QString& AClassCode, QWidget* AParent)
    : TDialogForm(AParent), m_school(ASchoolCode), m_class(AClassCode)
{
    setObjectName(QStringLiteral("XsJbxxPicViewForm"));
    // The wall is 8 * (90 + 8) + 8 = 792 pixels wide; the dialog gets 40 more, 832 in all.
    resize(kPerRow * (kCellWidth + kGap) + kGap + 40, 640);
    bbtnOk->hide();
    bbtnCancel->hide();
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(U("总人数："), Body()));
    lblTotal = new QLabel(Body());
    lblTotal->setObjectName(QStringLiteral("lblTotal"));
    top->addWidget(lblTotal);
    top->addSpacing(20);
    top->addWidget(new QLabel(U("照片数量："), Body()));
    lblPhotoCount = new QLabel(Body());
    lblPhotoCount->setObjectName(QStringLiteral("lblPhotoCount"));
    top->addWidget(lblPhotoCount);
    top->addStretch(1);
    actClose = new QAction(U("关闭"), this);
    actClose->setObjectName(QStringLiteral("actClose"));
    actClose->setToolTip(U("关闭窗体"));
    addAction(actClose);
    QPushButton* close = ActionButton(actClose, Body());
    close->setToolTip(actClose->toolTip());
    connect(actClose, &QAction::triggered, this, &QDialog::reject);
    top->addWidget(close);
    BodyLayout()->addLayout(top);
    sbxPhoto = new QScrollArea(Body());
    sbxPhoto->setObjectName(QStringLiteral("sbxPhoto"));
    pnlWall = new QWidget;
    pnlWall->setAutoFillBackground(true);
    QPalette white = pnlWall->palette();
    white.setColor(QPalette::Window, Qt::white);
    pnlWall->setPalette(white);
    // The scroll area takes ownership of the wall. It is not told to resize its widget, so the
    // wall keeps the size BuildWall gives it.
    sbxPhoto->setWidget(pnlWall);
    BodyLayout()->addWidget(sbxPhoto, 1);
}

TXsJbxxPicViewForm::~TXsJbxxPicViewForm() = default;

// Meant for one call per form, before it is shown: the cell lists and PhotoCount are added to, not
// reset, and child widgets created under a visible parent would each need their own show(). A
// class without students leaves the counters and the wall blank.
void TXsJbxxPicViewForm::BuildWall()
{
    cdsStudent.SetData(OpenPhotoProc(101, QString(), m_school, m_class));
    const int total = cdsStudent.RecordCount();
    if (total == 0)
        return;
    // A student whose XBM is neither "0" nor "1" is counted in the total but in neither group, so
    // the two numbers may add up to less than the total.
    int boys = 0;
    for (cdsStudent.First(); !cdsStudent.Eof(); cdsStudent.Next())
        boys += cdsStudent.FieldByName(QStringLiteral("XBM"))->AsString().trimmed() == QLatin1String("0") ? 1 : 0;
    int girls = 0;
    for (cdsStudent.First(); !cdsStudent.Eof(); cdsStudent.Next())
        girls += cdsStudent.FieldByName(QStringLiteral("XBM"))->AsString().trimmed() == QLatin1String("1") ? 1 : 0;
    lblTotal->setText(U("%1(男%2,女%3)").arg(total).arg(boys).arg(girls));

    if (ProgressForm) {
        ProgressForm->ProgressStart(total, true);
        ProgressForm->show();
    }
    // Also runs after a cancel, so the label then gives the number of photos loaded up to that
    // point.
    const auto finish = qScopeGuard([this] {
        lblPhotoCount->setText(QString::number(PhotoCount));
        if (ProgressForm)
            ProgressForm->ProgressHide();
    });
    int left = kGap;
    int top = kGap;
    int n = 0;
    for (cdsStudent.First(); !cdsStudent.Eof(); cdsStudent.Next()) {
        const QString xm = cdsStudent.FieldByName(QStringLiteral("XM"))->AsString().trimmed();
        if (ProgressForm && ProgressForm->ProgressStep(cdsStudent.RecNo(), U("正在准备%1同学的照片信息,请稍候...").arg(xm)))
            return;
        cdsZP.SetData(OpenPhotoProc(21, cdsStudent.FieldByName(QStringLiteral("XH"))->AsString().trimmed(), m_school, m_class));
        // A sky-blue cell with a raised outer and a lowered inner bevel, the photo inside both.
        auto* panel = new QFrame(pnlWall);
        panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
        panel->setLineWidth(1);
        panel->setAutoFillBackground(true);
        QPalette sky = panel->palette();
        sky.setColor(QPalette::Window, QColor(0xA6, 0xCA, 0xF0));
        panel->setPalette(sky);
        // Sizes go from outside in, since each inner rectangle is taken from its parent's
        // contentsRect. With frames 1 pixel wide, the 90 by 126 panel leaves 88 by 124 for the
        // inner frame and 86 by 122 for the picture, which is stretched to fill it.
        panel->setGeometry(left, top, kCellWidth, kCellHeight);
        auto* inner = new QFrame(panel);
        inner->setObjectName(QStringLiteral("InnerBevel"));
        inner->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        inner->setLineWidth(1);
        inner->setGeometry(panel->contentsRect());
        auto* picture = new QLabel(inner);
        picture->setScaledContents(true);
        picture->setGeometry(inner->contentsRect());
        if (!cdsZP.IsEmpty()) {
            // A stored photo that is not a readable JPEG leaves its cell empty.
            try {
                picture->setPixmap(QPixmap::fromImage(DecodeJpeg(cdsZP.FieldByName(QStringLiteral("ZP"))->AsBytes())));
                // Stands after the decoding on purpose: an unreadable photo throws before this
                // line and is not counted.
                ++PhotoCount;
            } catch (const AppError&) {
            }
        }
        const QString bnbh = cdsStudent.FieldByName(QStringLiteral("BNBH"))->AsString().trimmed();
        auto* label = new QLabel(bnbh.isEmpty() ? xm : bnbh + QLatin1Char('-') + xm, pnlWall);
        label->setAlignment(Qt::AlignCenter);
        label->setGeometry(left, top + kCellHeight + kGap, kCellWidth, kLabelHeight);
        Panels << panel;
        Pictures << picture;
        Labels << label;
        ++n;
        left += kCellWidth + kGap;
        // After the eighth cell the next row starts. QRect::bottom() is the last pixel inside,
        // hence the + 1: the first row's label covers 142 to 157, so the second row begins at 157
        // + 1 + 8 = 166.
        if (n % kPerRow == 0) {
            left = kGap;
            top = label->geometry().bottom() + 1 + kGap;
        }
        // Grown with each cell, so a cancelled run still leaves a wall just large enough for its
        // last label.
        pnlWall->resize(kPerRow * (kCellWidth + kGap) + kGap, label->geometry().bottom() + 1 + kGap);
    }
}

int ShowXsJbxxPicViewForm(const QString& ASchoolCode, const QString&, const QString& AClassCode, const QString& AClassName)
{
    TXsJbxxPicViewForm form(ASchoolCode, AClassCode);
    form.setWindowTitle(U("全班照片浏览(%1)").arg(AClassName));
    form.BuildWall();
    return UiSeams::ExecModal(form);
}

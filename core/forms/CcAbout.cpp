/*
 * Reads a program file's version block, formats version, memory and processor texts, and shows
 * them with the support contacts in a frameless about box. The constructor builds the labels with
 * placeholder texts and then calls the three Show methods, which overwrite what they can find out.
 * The same object filters the events of its links and its two pictures, so a click on a link and a
 * drag of the window both end in one event filter. Closing goes through a fade, and the dialog
 * finishes only when that animation ends.
 */
#include "core/forms/CcAbout.h"

#include "core/StdGlbal.h"
#include "core/forms/UiSeams.h"

#include <QApplication>
#include <QColor>
#include <QDesktopServices>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QPropertyAnimation>
#include <QWindow>
#include <QPushButton>
#include <QSysInfo>
#include <QUrl>
#include <QVBoxLayout>

#include <unistd.h>

namespace {

// Changes one role in a copy of the label's palette, so its other colours stay as they were. The
// event filter calls this again on enter and leave.
void SetLinkColour(QLabel* link, const QColor& colour)
{
    QPalette p = link->palette();
    p.setColor(QPalette::WindowText, colour);
    link->setPalette(p);
}

// A web address as a label shows it: http or https to a named host, one word; else invalid (a
// text such as "-" opens nothing).
QUrl WebUrl(const QString& text)
{
    const QString t = text.trimmed();
    // fromUserInput supplies a scheme for a bare host name, so the checks below run on the
    // completed address. A host without a dot is refused, which keeps single words from opening a
    // browser.
    const QUrl url = QUrl::fromUserInput(t);
    if (t.contains(QLatin1Char(' ')) || !url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))
        || !url.host().contains(QLatin1Char('.')))
        return QUrl();
    return url;
}

// "mailto:" and the address a label shows; invalid for a text that is no address.
QUrl MailUrl(const QString& text)
{
    const QString t = text.trimmed();
    const qsizetype at = t.indexOf(QLatin1Char('@'));
    // at <= 0 covers both a missing "@" (-1) and one with nothing before it (0). A "?" would start
    // the header fields of a mailto address, and a ":" would let the text bring its own scheme.
    if (at <= 0 || at == t.size() - 1 || t.contains(QLatin1Char(' ')) || t.contains(QLatin1Char('?')) || t.contains(QLatin1Char(':')))
        return QUrl();
    return QUrl(QStringLiteral("mailto:") + t);
}

// The four numbers of the file's version block (the block GetFileVersionNumber reads); false
// when the file has none.
bool ReadVersionNumbers(const QString& fileName, int numbers[4])
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // The numbers passed here don't matter: just the first 16 bytes are used, as the mark to
    // search for. This relies on those bytes being the same for every version.
    const QByteArray probe = FileVersionBlock(0, 0, 0, 0).left(16);
    const QByteArray data = file.readAll();
    const qsizetype at = data.indexOf(probe);
    // The mark must be followed by 8 more bytes, four numbers of two bytes each. A file cut off
    // inside them counts as having no block, and numbers stays untouched.
    if (at < 0 || at + 16 + 8 > data.size())
        return false;
    const auto* p = reinterpret_cast<const uchar*>(data.constData() + at + 16);
    // Low byte first: the bytes 0x02 0x01 give 0x0102, which is 258. Reading through uchar keeps
    // bytes above 127 from turning negative.
    for (int i = 0; i < 4; ++i)
        numbers[i] = p[i * 2] | (p[i * 2 + 1] << 8);
    return true;
}

// The title picture: the product name on a blue band.
QPixmap TitlePicture(const QString& productName)
{
    QPixmap picture(416, 76);
    QPainter painter(&picture);
    QLinearGradient band(0, 0, 416, 76);
    band.setColorAt(0, QColor(0x1c, 0x4f, 0x9c));
    band.setColorAt(1, QColor(0x6f, 0xa8, 0xe8));
    // A new pixmap has undefined contents, so the band has to cover the whole rectangle before the
    // text is drawn.
    painter.fillRect(picture.rect(), band);
    QFont font = painter.font();
    font.setPointSize(20);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(picture.rect().adjusted(20, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, productName);
    return picture;
}

// The caption picture: the window's caption on a light strip.
QPixmap CaptionPicture(const QString& caption)
{
    QPixmap picture(416, 25);
    QPainter painter(&picture);
    painter.fillRect(picture.rect(), QColor(0xd4, 0xe2, 0xf4));
    painter.setPen(QColor(0x1c, 0x4f, 0x9c));
    // Row 24 is the last of the 25 rows and column 415 the last of the 416 columns, so the line
    // closes the strip at its lower edge.
    painter.drawLine(0, 24, 415, 24);
    painter.drawText(picture.rect().adjusted(10, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, caption);
    return picture;
}

} // namespace

void GetFileVersionStrings(const QString& FileName, QString& ProductVersion, QString& FileVersion,
                           QString& ProductName)
{
    int v[4];
    if (!ReadVersionNumbers(FileName, v))
        return;
    ProductVersion = QStringLiteral("%1.%2.%3").arg(v[0]).arg(v[1]).arg(v[2]);
    FileVersion = QStringLiteral("%1.%2.%3.%4").arg(v[0]).arg(v[1]).arg(v[2]).arg(v[3]);
    ProductName = QString::fromUtf8(kProductName);
}

QString FormatThousands(quint64 Value)
{
    QString digits = QString::number(Value);
    // Works from the right, so an inserted comma never shifts the positions still to come. 1048576
    // has 7 digits: i = 4 gives "1048,576", then i = 1 gives "1,048,576". Stopping at i > 0 keeps
    // a six-digit number from getting a leading comma.
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, QLatin1Char(','));
    return digits;
}

QString MemoryLineText(quint64 KB, const QString& Processor)
{
    return QStringLiteral("系统信息：内存：") + FormatThousands(KB) + QStringLiteral(" KB  CPU：") + Processor;
}

// Both texts are constants of this program, handed out only when the file has a readable version
// block; otherwise the caller's strings keep their values.
void GetFileCopyright(const QString& FileName, QString& LegalCopyright, QString& CompanyName)
{
    int v[4];
    if (!ReadVersionNumbers(FileName, v))
        return;
    LegalCopyright = QString::fromUtf8(kLegalCopyright);
    CompanyName = QString::fromUtf8(kCompanyName);
}

QString ProcessorLevelText(int Level)
{
    switch (Level) {
    case 3: return QStringLiteral("Intel 80386");
    case 4: return QStringLiteral("Intel 80486");
    case 5: return QStringLiteral("Intel Pentium");
    case 6: return QStringLiteral("Intel Pentium Pro");
    default: return QStringLiteral("级别 %1").arg(Level);
    }
}

TAboutForm::TAboutForm(QWidget* parent) : QDialog(parent)
{
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setWindowTitle(QStringLiteral("关于..."));
    resize(418, 326);
    // The selector is the class name, so the grey background applies to the dialog and not to its
    // child widgets. Renaming the class without changing this text would lose the background.
    setStyleSheet(QStringLiteral("TAboutForm { background: #e0e0e0; }"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 8);
    ImageTitle = new QLabel(this);
    ImageTitle->setObjectName(QStringLiteral("ImageTitle"));
    ImageTitle->setPixmap(TitlePicture(QString::fromUtf8(kProductName)));
    ImageCaption = new QLabel(this);
    ImageCaption->setObjectName(QStringLiteral("ImageCaption"));
    ImageCaption->setPixmap(CaptionPicture(QStringLiteral("关于...")));
    // The frameless window has no title bar to drag, so the pictures take that part through the
    // event filter. Their width of 416 plus the layout's margins of 1 on each side makes the
    // window width of 418.
    for (QLabel* picture : {ImageTitle, ImageCaption}) {
        picture->setFixedSize(picture->pixmap().size());
        picture->setCursor(Qt::SizeAllCursor);
        picture->installEventFilter(this);
        layout->addWidget(picture);
    }
    lblProductName = new QLabel(QStringLiteral("*产品名称"), this);
    lblProductNameEx = new QLabel(QStringLiteral("*产品名称"), this);
    lblProductVersion = new QLabel(QStringLiteral("*版本号"), this);
    lblProductVersionPt = new QLabel(QStringLiteral("*版本号"), this);
    lblLegalCopyright = new QLabel(QStringLiteral("*版权所有"), this);
    lblLegalCopyright->setCursor(Qt::PointingHandCursor);
    lblLegalCopyright->installEventFilter(this);
    lblOS = new QLabel(QStringLiteral("*操作系统:"), this);
    lblMemory = new QLabel(QStringLiteral("*系统内存"), this);
    QFont big = lblProductName->font();
    big.setPointSize(big.pointSize() + 4);
    big.setBold(true);
    lblProductName->setFont(big);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(12, 4, 12, 0);
    auto* version = new QHBoxLayout;
    version->addWidget(lblProductVersion);
    version->addStretch(1);
    version->addWidget(lblProductVersionPt);
    body->addWidget(lblProductName);
    body->addWidget(lblProductNameEx);
    body->addLayout(version);
    for (QLabel* l : {lblLegalCopyright, lblOS, lblMemory})
        body->addWidget(l);
    layout->addLayout(body);
    auto* contacts = new QGridLayout;
    LabelTeleValue = new QLabel(this);
    LabeleMailValue = new QLabel(this);
    LabelHomeValue = new QLabel(this);
    LabelQQValue = new QLabel(this);
    const std::pair<const char*, QLabel*> rows[] = {
        {"联系电话：", LabelTeleValue}, {"电子邮件：", LabeleMailValue}, {"学籍网站：", LabelHomeValue}, {"服务QQ：", LabelQQValue}};
    for (int i = 0; i < 4; ++i) {
        contacts->addWidget(new QLabel(QString::fromUtf8(rows[i].first), this), i, 0);
        contacts->addWidget(rows[i].second, i, 1);
    }
    for (QLabel* link : {LabeleMailValue, LabelHomeValue}) {
        link->setCursor(Qt::PointingHandCursor);
        SetLinkColour(link, Qt::blue);
        link->installEventFilter(this);
    }
    contacts->setContentsMargins(12, 0, 12, 0);
    layout->addLayout(contacts);
    btnOK = new QPushButton(QStringLiteral("确定"), this);
    btnOK->setDefault(true);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(12, 0, 12, 0);
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    layout->addLayout(buttons);

    // These calls write into the labels, so they must come after all of them have been created.
    ShowVersionInfo(QCoreApplication::applicationFilePath());
    ShowSystemInfo();
    ShowSupportContacts();
}

void TAboutForm::ShowSupportContacts()
{
    const TSupportContacts c = SupportContacts();
    LabelTeleValue->setText(c.Phone);
    LabeleMailValue->setText(c.Email);
    LabelHomeValue->setText(c.Web);
    LabelQQValue->setText(c.QQ);
}

void TAboutForm::ShowVersionInfo(const QString& FileName)
{
    QString productVersion, fileVersion, productName;
    GetFileVersionStrings(FileName, productVersion, fileVersion, productName);
    // The strings start empty and stay so without a version block; testing them keeps the
    // placeholders instead of blanking the labels.
    if (!productName.isEmpty()) {
        lblProductName->setText(productName);
        lblProductNameEx->setText(productName);
    }
    if (!fileVersion.isEmpty()) {
        lblProductVersion->setText(fileVersion);
        lblProductVersionPt->setText(fileVersion);
    }
    QString copyright, company;
    GetFileCopyright(FileName, copyright, company);
    if (!copyright.isEmpty() || !company.isEmpty())
        lblLegalCopyright->setText(copyright + QLatin1Char(' ') + company);
}

void TAboutForm::ShowSystemInfo()
{
    lblOS->setText(QStringLiteral("操作系统：%1 (%2 %3)")
                       .arg(QSysInfo::prettyProductName(), QSysInfo::kernelType(), QSysInfo::kernelVersion()));
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    // sysconf returns -1 for a value it cannot give, and then the line shows 0 KB. Widening before
    // the product avoids overflow where long has 32 bits. 262144 pages of 4096 bytes make 1048576
    // KB.
    const quint64 kb = pages > 0 && pageSize > 0 ? quint64(pages) * quint64(pageSize) / 1024 : 0;
    int family = 0;
    QFile cpu(QStringLiteral("/proc/cpuinfo"));
    if (cpu.open(QIODevice::ReadOnly | QIODevice::Text)) {
        while (!cpu.atEnd()) {
            const QByteArray line = cpu.readLine();
            if (line.startsWith("cpu family")) {
                family = line.mid(line.indexOf(':') + 1).trimmed().toInt();
                break;
            }
        }
    }
    // A family of 0 means none was found; the name of the CPU architecture then takes its place.
    const QString processor = family > 0 ? ProcessorLevelText(family) : QSysInfo::currentCpuArchitecture();
    lblMemory->setText(MemoryLineText(kb, processor));
}

bool TAboutForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == LabeleMailValue || watched == LabelHomeValue) {
        auto* link = static_cast<QLabel*>(watched);
        switch (event->type()) {
        case QEvent::Enter: SetLinkColour(link, Qt::red); break;
        case QEvent::Leave: SetLinkColour(link, Qt::blue); break;
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
                // The address is built from the label's text at the moment of the click, so it
                // follows whatever ShowSupportContacts last set.
                const QUrl url = link == LabeleMailValue ? MailUrl(link->text()) : WebUrl(link->text());
                if (url.isValid())
                    QDesktopServices::openUrl(url);
                // A left click ends here even when the text gave no valid address; other buttons
                // go on to the label.
                return true;
            }
            break;
        default: break;
        }
        return QDialog::eventFilter(watched, event);
    }
    if (watched == lblLegalCopyright) {
        // A click opens the line through the desktop where it names a web address; other text
        // opens nothing.
        if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            if (const QUrl url = WebUrl(lblLegalCopyright->text()); url.isValid())
                QDesktopServices::openUrl(url);
            return true;
        }
        return QDialog::eventFilter(watched, event);
    }
    // Below this point only the two pictures are left, and their events move the window.
    if (watched != ImageTitle && watched != ImageCaption)
        return QDialog::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        // The window manager moves a frameless window best; where it cannot, the box follows the
        // mouse itself.
        if (windowHandle() != nullptr && windowHandle()->startSystemMove())
            return true;
        // Reached only when the system move was not started; after a successful one m_dragging
        // stays false and the branches below ignore the mouse.
        m_dragging = true;
        // Keeps the distance from the window's corner to the mouse. Pressed at (300, 200) with the
        // window at (250, 150), the offset is (50, 50); a move to (310, 220) then puts the window
        // at (260, 170).
        m_dragOffset = mouse->globalPosition().toPoint() - pos();
        return true;
    }
    case QEvent::MouseMove:
        if (!m_dragging)
            return false;
        move(static_cast<QMouseEvent*>(event)->globalPosition().toPoint() - m_dragOffset);
        return true;
    case QEvent::MouseButtonRelease:
        if (!m_dragging)
            return false;
        m_dragging = false;
        return true;
    default:
        return false;
    }
}

void TAboutForm::done(int result)
{
    // A second close during the fade is dropped, so the first result stands.
    if (m_fading)
        return;
    // A hidden window has nothing to fade and finishes at once.
    if (!isVisible()) {
        QDialog::done(result);
        return;
    }
    m_fading = true;
    auto* fade = new QPropertyAnimation(this, "windowOpacity", this);
    fade->setDuration(400);
    fade->setStartValue(windowOpacity());
    fade->setEndValue(0.0);
    // QDialog::done runs only here, so a modal loop goes on until the fade is over. Opacity and
    // flag are reset afterwards, with the window already hidden, so that the same dialog can be
    // shown and closed again.
    connect(fade, &QPropertyAnimation::finished, this, [this, result] {
        QDialog::done(result);
        setWindowOpacity(1.0);
        m_fading = false;
    });
    // The animation deletes itself when it stops; otherwise each close would leave another one
    // behind as a child of the dialog.
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void TCcAbout::ShowAboutBox()
{
    // The box lives on the stack for the length of the ExecModal call. With no active window the
    // parent is null and the box stands alone.
    TAboutForm form(QApplication::activeWindow());
    UiSeams::ExecModal(form);
}

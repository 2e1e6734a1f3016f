#include "core/forms/CcAbout.h"

#include "core/StdGlbal.h"
#include "core/forms/UiSeams.h"

#include <QApplication>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSysInfo>
#include <QVBoxLayout>

#include <unistd.h>

namespace {

// The four numbers of the file's version block (the block GetFileVersionNumber reads); false
// when the file has none.
bool ReadVersionNumbers(const QString& fileName, int numbers[4])
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray probe = FileVersionBlock(0, 0, 0, 0).left(16);
    const QByteArray data = file.readAll();
    const qsizetype at = data.indexOf(probe);
    if (at < 0 || at + 16 + 8 > data.size())
        return false;
    const auto* p = reinterpret_cast<const uchar*>(data.constData() + at + 16);
    for (int i = 0; i < 4; ++i)
        numbers[i] = p[i * 2] | (p[i * 2 + 1] << 8);
    return true;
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
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, QLatin1Char(','));
    return digits;
}

QString MemorySizeText(quint64 KB)
{
    constexpr quint64 kMB = 1024;
    constexpr quint64 kGB = 1024 * 1024;
    if (KB >= kGB)
        return QStringLiteral("%1 GB").arg(double(KB) / double(kGB), 0, 'f', 1);
    return QStringLiteral("%1 MB").arg((KB + kMB / 2) / kMB);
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
    setStyleSheet(QStringLiteral("TAboutForm { background: #e0e0e0; }"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("关于..."), this));
    lblProductName = new QLabel(QStringLiteral("*产品名称"), this);
    lblProductNameEx = new QLabel(QStringLiteral("*产品名称"), this);
    lblProductVersion = new QLabel(QStringLiteral("*版本号"), this);
    lblProductVersionPt = new QLabel(QStringLiteral("*版本号"), this);
    lblLegalCopyright = new QLabel(QStringLiteral("*版权所有"), this);
    lblOS = new QLabel(QStringLiteral("*操作系统:"), this);
    lblMemory = new QLabel(QStringLiteral("*系统内存"), this);
    QFont big = lblProductName->font();
    big.setPointSize(big.pointSize() + 4);
    big.setBold(true);
    lblProductName->setFont(big);
    for (QLabel* l : {lblProductName, lblProductNameEx, lblProductVersion, lblLegalCopyright, lblOS, lblMemory})
        layout->addWidget(l);
    lblProductVersionPt->hide();
    auto* contacts = new QGridLayout;
    contacts->addWidget(new QLabel(QStringLiteral("联系电话："), this), 0, 0);
    contacts->addWidget(new QLabel(QStringLiteral("请联系本县教育局学籍管理员"), this), 0, 1);
    contacts->addWidget(new QLabel(QStringLiteral("电子邮件："), this), 1, 0);
    contacts->addWidget(new QLabel(QStringLiteral("-"), this), 1, 1);
    contacts->addWidget(new QLabel(QStringLiteral("学籍网站："), this), 2, 0);
    contacts->addWidget(new QLabel(QStringLiteral("-"), this), 2, 1);
    contacts->addWidget(new QLabel(QStringLiteral("服务QQ："), this), 3, 0);
    contacts->addWidget(new QLabel(QStringLiteral("-"), this), 3, 1);
    layout->addLayout(contacts);
    btnOK = new QPushButton(QStringLiteral("确定"), this);
    btnOK->setDefault(true);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(btnOK, 0, Qt::AlignRight);

    ShowVersionInfo(QCoreApplication::applicationFilePath());
    ShowSystemInfo();
}

void TAboutForm::ShowVersionInfo(const QString& FileName)
{
    QString productVersion, fileVersion, productName;
    GetFileVersionStrings(FileName, productVersion, fileVersion, productName);
    if (!productName.isEmpty()) {
        lblProductName->setText(productName);
        lblProductNameEx->setText(productName);
    }
    // The product version, as the login dialog and the window caption show it.
    if (!productVersion.isEmpty()) {
        lblProductVersion->setText(productVersion);
        lblProductVersionPt->setText(productVersion);
    }
    lblLegalCopyright->setText(QString());
}

void TAboutForm::ShowSystemInfo()
{
    lblOS->setText(QStringLiteral("操作系统：%1 (%2 %3)")
                       .arg(QSysInfo::prettyProductName(), QSysInfo::kernelType(), QSysInfo::kernelVersion()));
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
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
    const QString processor = family > 0 ? ProcessorLevelText(family) : QSysInfo::currentCpuArchitecture();
    lblMemory->setText(QStringLiteral("系统信息：内存：%1  CPU：%2").arg(MemorySizeText(kb), processor));
}

void TCcAbout::ShowAboutBox()
{
    TAboutForm form(QApplication::activeWindow());
    UiSeams::ExecModal(form);
}

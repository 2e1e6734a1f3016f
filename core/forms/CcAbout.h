#pragma once
// The about box and the version strings of a program file.
#include <QDialog>
#include <QFont>
#include <QObject>
#include <QString>
#include <QStringList>

class QLabel;
class QPushButton;

// The product name that the version block of our programs stands for.
inline constexpr const char* kProductName = "学籍管理系统";

// Reads the version block of a file: product version "a.b.c", file version "a.b.c.d" and the
// product name. A file without a block leaves the three strings unchanged.
void GetFileVersionStrings(const QString& FileName, QString& ProductVersion, QString& FileVersion,
                           QString& ProductName);

// A number of kilobytes with a comma between every group of three digits from the right.
QString FormatThousands(quint64 Value);
// A memory size given in KB as people read it: "512 MB", "23.5 GB".
QString MemorySizeText(quint64 KB);
// The processor text of a processor level (x86 family): 3..6 by name, else "级别 %1".
QString ProcessorLevelText(int Level);

class TAboutForm : public QDialog {
    Q_OBJECT
public:
    explicit TAboutForm(QWidget* parent = nullptr);

    QLabel* lblProductName = nullptr;
    QLabel* lblProductNameEx = nullptr;
    QLabel* lblProductVersion = nullptr;
    QLabel* lblProductVersionPt = nullptr;
    QLabel* lblLegalCopyright = nullptr;
    QLabel* lblOS = nullptr;
    QLabel* lblMemory = nullptr;
    QPushButton* btnOK = nullptr;

    void ShowVersionInfo(const QString& FileName);
    void ShowSystemInfo();
};

// The non-visual component on the main window whose only action shows the about box.
class TCcAbout : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    QFont Font;        // kept, no effect on the box
    QStringList Items; // kept, no effect on the box
    void ShowAboutBox();
};

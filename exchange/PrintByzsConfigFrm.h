#pragma once
// TPrintByzsConfigForm: the diploma print selection. The user picks a school, a graduation year
// and a graduated class, ticks the students and sets the options; opened for one student (a
// graduation page's current row, or a reissue with his school year) only he is ticked.
#include "exchange/PrintGraduatesBaseFrm.h"

class QCheckBox;
class QDateEdit;

class TPrintByzsConfigForm : public TPrintGraduatesBaseForm {
    Q_OBJECT
public:
    TPrintByzsConfigForm(QWidget* Owner, int Kind, const QString& Title, const QString& SchoolCode,
                         const QString& Stage, const QString& Vocational, int NavId, const QString& StudentXH,
                         const QString& ClassCode, const QString& ClassName, const QString& StudentXN);

    QString StudentXH, ClassCode, ClassName, StudentXN;
    TClientDataSet& cdsStudent;
    TClientDataSet cdsBJ;

    QLineEdit* cedtBJ = nullptr;
    QAction* actSelectBJ = nullptr;
    QCheckBox *ckbTD = nullptr, *ckbKB = nullptr, *ckbZZ = nullptr;
    QDateEdit* dtpFZRQ = nullptr;
    QCheckBox *ckbS = nullptr, *ckbX = nullptr, *ckbZ = nullptr, *ckbC = nullptr;
    QCheckBox* ckbIsJC = nullptr;

    void FormShow() override;
    void SchoolChanged() override;
    void actSelectBJExecute();
    void actOkExecute() override;
    // The household place's parts as the print takes them: 省, 县, 镇/街, 社区/村, "1" or "0" each.
    QString AddressParts() const;

private:
    void LoadGivenStudent();
};

// Kind 8 with the caller's title; StudentXH given: that student ticked, of his school year when
// StudentXN is given, else of the class's graduates of the newest year.
void ShowPrintByzsConfig(int Kind, const QString& Title, const QString& SchoolCode, const QString& Stage,
                         const QString& Vocational, int NavId, const QString& ImeName, const QString& StudentXH,
                         const QString& ClassCode, const QString& ClassName, const QString& StudentXN);

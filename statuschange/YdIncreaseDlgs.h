#pragma once
// The two dialogs of the increases' entry page: TShowMultiSfzForm "重复身份证号码" lists the
// students of the county's server who already hold a number being entered, with their record
// keepers' contacts; TYdQtzjSearchForm finds, by number or by name, a student who left the county
// by dropping out, an other decrease or a transfer out of the province, whose archive the entry
// page can bring back. Both only read.
#include "core/forms/DialogFrm.h"

#include <memory>

class QLabel;
class QLineEdit;
class QRadioButton;
class TCcClientDataSet;
class TClientDataSet;
class TDataSource;
class TDBGridEhVorendEx;

class TShowMultiSfzForm : public TDialogForm {
    Q_OBJECT
public:
    TShowMultiSfzForm(bool ALocalServer, const QString& AGradeCode, const QString& ANumber, QWidget* parent = nullptr);
    ~TShowMultiSfzForm() override;

    QString GradeCode;
    std::unique_ptr<TCcClientDataSet> cdsMbXB, cdsMbSX, cdsMbXSZT;
    std::unique_ptr<TClientDataSet> cdsMulti;
    std::unique_ptr<TDataSource> dsMulti;
    QLabel* lblHint = nullptr;
    QLabel* lblError = nullptr;
    TDBGridEhVorendEx* dbgResult = nullptr;

    // "pub_open_stu_multisfz" op 1 for the number into cdsMulti.
    void LoadHolders(const QString& ANumber);
};

// Shows the duplicate dialog; the modal result (the caller does not use it).
int ShowMultiSfzForm(bool LocalServer, const QString& GradeCode, const QString& Number);

class TYdQtzjSearchForm : public TDialogForm {
    Q_OBJECT
public:
    TYdQtzjSearchForm(const QString& AGradeCode, const QString& ASchoolCode, QWidget* parent = nullptr);
    ~TYdQtzjSearchForm() override;

    QString GradeCode, SchoolCode;
    std::unique_ptr<TCcClientDataSet> cdsMbSX, cdsMbXB, cdsMbXX;
    std::unique_ptr<TClientDataSet> cdsXS;
    std::unique_ptr<TDataSource> dsXS;
    QRadioButton* rabSFZ = nullptr;
    QRadioButton* rabXM = nullptr;
    QLineEdit* cedtSFZ = nullptr;
    QLineEdit* cedtXM = nullptr;
    QAction* actSearch = nullptr;
    TDBGridEhVorendEx* dbgResult = nullptr;

    void rabChange();
    void actSearchExecute();
    void actOkExecute();
};

// On OK: the chosen row's XH, name, and its school's name followed by its class.
int ShowYdQtzjSearchForm(const QString& ImeName, const QString& GradeCode, const QString& SchoolCode, QString& ClassText,
                         QString& Name, QString& StudentNo);

#pragma once
// The two read-only look-ups of the scoring standards the server applies: TXsTZCsbzForm
// ("项目测试标准查询") shows which result of an item earns which score and grade in a grade band,
// TXsTZSgbzForm ("身高体重标准查询") the height-for-weight table of a band and sex.
#include "core/forms/DialogFrm.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"

class QComboBox;
class TDBGridEhVorendEx;

class TXsTZCsbzForm : public TDialogForm {
    Q_OBJECT
public:
    explicit TXsTZCsbzForm(const QString& ASchoolCode, QWidget* parent = nullptr);
    ~TXsTZCsbzForm() override;

    QComboBox* cobNjd = nullptr;
    QComboBox* cobXm = nullptr; // each entry holds its item code
    TClientDataSet cdsDxbz;
    TDataSource dsDxbz{&cdsDxbz};
    TDBGridEhVorendEx* dbgResult = nullptr;

    // The band's items as the server lists them, by their names.
    void cobNjdSelect();
    // The item list opened before a band was chosen.
    void cobXmCloseUp();
    void actOkExecute();

private:
    QString m_school;
};

class TXsTZSgbzForm : public TDialogForm {
    Q_OBJECT
public:
    explicit TXsTZSgbzForm(const QString& ASchoolCode, QWidget* parent = nullptr);
    ~TXsTZSgbzForm() override;

    QComboBox* cobNjd = nullptr;
    QComboBox* cobXb = nullptr;
    TClientDataSet cdsSgbztz;
    TDataSource dsSgbztz{&cdsSgbztz};
    TDBGridEhVorendEx* dbgResult = nullptr;

    void actOkExecute();

private:
    QString m_school;
};

void ShowXsTZCsbz(const QString& ASchoolCode);
void ShowXsTZSgbz(const QString& ASchoolCode);

#pragma once
// THkBkAddKdForm ("增加考点信息" / "修改考点信息"): one make-up site of a subject by hand: its name
// and the schools that sit there, ticked among the schools with candidates of the subject. A
// school that sits at another site cannot be ticked; while the subject has rooms the site is only
// shown.
#include "core/forms/DialogFrm.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TDBGridEhVorendEx;

class THkBkAddKdForm : public TDialogForm {
    Q_OBJECT
public:
    THkBkAddKdForm(const QString& ASubjectCode, const QString& ASchoolYear, const QString& ATerm, const QString& ASiteNumber,
                   const QString& ASiteName, bool AIsNew, bool AEditable, QWidget* parent = nullptr);

    QLineEdit* edtKDBH = nullptr;       // "考点编号", read-only
    QLineEdit* edtKD = nullptr;         // "*考点名称"
    QPlainTextEdit* memKSXX = nullptr;  // the site's schools as stored
    QPushButton* btnSelectAll = nullptr;  // "全选"
    QPushButton* btnSelectNone = nullptr; // "全不选"
    TDBGridEhVorendEx* dbgXX = nullptr;
    TClientDataSet cdsXX;  // the schools: select, XXDM, XXMC, HKXXDM, KD, KDBH
    TClientDataSet cdsKD;  // the site's rows of HK_SC_BKKD, the ones the save changes
    TDataSource dsXX;
    bool Saved = false;

    void btnSelectAllClick();
    void btnSelectNoneClick();
    void actOkExecute();
    void reject() override; // Esc, the close box and "取消" ask first when something is unsaved

private:
    void LoadSchools();
    void CheckTick();
    void RequireEditable() const;
    void TickAll(bool ATicked);
    bool Unsaved() const;
    QString m_subject, m_year, m_term, m_site, m_name;
    bool m_editable;
};

// The single-site dialog; ASaved tells whether the site was saved.
int EditMakeupSite(const QString& ASubjectCode, const QString& ASchoolYear, const QString& ATerm, const QString& ASiteNumber,
                   const QString& ASiteName, bool AIsNew, bool AEditable, bool& ASaved);

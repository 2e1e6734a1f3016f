#pragma once
// THKBKKdDForm ("补考考点设置-" + subject): the sites of a make-up subject. While the subject has no
// rooms, "增加" makes them automatically (every school with candidates a site of its own) or one by
// hand, "删除" deletes the current site and "全部删除" all of them; "修改" (or a double click) opens
// a site with its schools, only to be looked at once the subject has rooms.
#include "core/forms/DialogFrm.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"

class QPushButton;
class TDBGridEhVorendEx;

class THKBKKdDForm : public TDialogForm {
    Q_OBJECT
public:
    THKBKKdDForm(const QString& ASubjectCode, const QString& ASubjectName, const QString& ASchoolYear, const QString& ATerm,
                 bool AEditable, QWidget* parent = nullptr);

    TClientDataSet cdsKD; // the site list (KDBH, KD, KSXX)
    TDataSource dsKD;
    TDBGridEhVorendEx* dbgKD = nullptr;
    QPushButton* btnAdd = nullptr;
    QPushButton* btnEdit = nullptr;
    QPushButton* btnDelete = nullptr;
    QPushButton* btnDeleteAll = nullptr;

    void LoadSites();
    void btnAddClick();
    void btnEditClick();
    void btnDeleteClick();
    void btnDeleteAllClick();
    // Every school with candidates of the subject a site of its own, numbered 01-99 in their
    // order, named after the school; counted before the subject's sites are deleted.
    void MakeSitesAutomatically();

private:
    void DeleteSites(bool all);
    QString m_subject, m_year, m_term;
    bool m_editable;
};

int EditMakeupSites(const QString& ASubjectCode, const QString& ASubjectName, const QString& ASchoolYear, const QString& ATerm,
                    bool AEditable);

#pragma once
// The comprehensive practice's registration pages, one per kind (research learning, social
// practice, community service): a student's activities of the term. Once his credit of the kind
// and year is reviewed his records of the kind are not posted any more (deleting stays); a record
// is copied to classmates as independent records.
#include "courses/XsZhsjSFrm.h"
#include "shell/ManBase4Frm.h"

#include "platform/dataset/ClientDataSet.h"

class QAction;

// What tells the three kinds' pages apart.
struct TZhsjKindPage {
    int KindNo;
    const char* Caption;        // the panel caption
    const char* LockMessage;    // %1 the student's name
    const char* CopyField;      // the record's name in the copy hint
    const char* CopyHint;       // %1 that field
    const char* CopyCaption;
    const char* CopyQuestion;
    const char* ImportCaption;
    int DetailPage;             // the record view's tab
};

class TXsZhsjManForm : public TManBase4Form {
    Q_OBJECT
public:
    TClientDataSet cdsXFSH;    // XH, SFSH: the class's review states of the kind and year
    TClientDataSet cdsStudent; // the class, to copy to
    QAction* actCopyTo = nullptr;
    QAction* actImport = nullptr;
    QAction* actHistroy = nullptr;

    void ReloadData() override;
    void OpenRecords(int APageNo, const QString& ASchoolYear, QByteArray& AData, const QString& ATerm) override;
    void DataSetBeforePost(TClientDataSet& DataSet) override;
    void actCopyToExecute();
    void actImportExecute();
    void actHistroyExecute();

    // "open_xs_zhsj" for the node's class.
    QByteArray OpenPractice(int AOp, const QString& ASchoolYear, const QString& ATerm);

protected:
    TXsZhsjManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet, const teqa::PageDesc* ADesc, const TZhsjKindPage& AKind);

private:
    const TZhsjKindPage& m_kind;
};

class TXsYjxxxManForm : public TXsZhsjManForm {
    Q_OBJECT
public:
    TXsYjxxxManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);
};

class TXsShsjManForm : public TXsZhsjManForm {
    Q_OBJECT
public:
    TXsShsjManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);
};

class TXsSqfwManForm : public TXsZhsjManForm {
    Q_OBJECT
public:
    TXsSqfwManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);
};

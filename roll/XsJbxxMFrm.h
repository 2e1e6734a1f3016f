#pragma once
// TXsJbxxManForm: the student register. The index tree selects a school, a class or a student;
// the page shows and edits the selected student on two tabs, the basic record and the learning
// history, with the photo beside the record. New students get their numbers from the server at
// the first save. What a user may add, delete and edit comes from the server's rights answers,
// which the page keeps for its life; the server enforces them again on every change.
#include "exchange/JbxxManBaseFrm.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"

#include <QString>

class QCheckBox;
class QMenu;
class QPushButton;
class QScrollArea;
class QTabWidget;
class TCcDBDateEdit;
class TCcDBEdit;
class TCcDBImage;
class TCcEdit;
class TDBGridEhVorendEx;
class TXsJbxxNumberActs;

class TXsJbxxManForm : public TJbxxManBaseForm {
    Q_OBJECT
public:
    TXsJbxxManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);
    ~TXsJbxxManForm() override;

    // ---- Data
    TClientDataSet& cdsXsJBXX;
    TDataSource& dsXsJBXX;
    TClientDataSet cdsXsGRJL;
    TDataSource dsXsGRJL{&cdsXsGRJL};
    TClientDataSet cdsXsZP;
    TDataSource dsXsZP{&cdsXsZP};
    TClientDataSet cdsMbNJ;
    // The rights caches: they are appended to, never replaced, while the page lives.
    TClientDataSet GradeRights;   // XXDM, NJM, CanAdd, CanDel
    TClientDataSet FieldRights;   // XXDM, NJM, FIELD, CanEdit
    TClientDataSet PhotoRights;   // XH, CanEditZP
    TClientDataSet StageRequired; // XDM, SFZG, REQFIELDSM
    bool AddAllowed = true;
    bool DeleteAllowed = true;
    bool PhotoAllowed = true;
    // Read once (empty until then).
    QString OnlyGrade11;

    // ---- Layout
    QWidget* tabXXJL = nullptr;
    QScrollArea* sbxJbxx = nullptr;
    QWidget* pnlXXJL = nullptr;
    TDBGridEhVorendEx* dbgXLJL = nullptr;
    TCcDBImage* dbiZP = nullptr;
    QCheckBox* chkShowPhoto = nullptr;
    QMenu* ppmZP = nullptr;
    QPushButton* btnPhoto = nullptr;
    TCcEdit* edtXXJLSFZ = nullptr; // the history tab's student, read-only
    TCcEdit* edtXXJLXM = nullptr;

    // ---- Actions of the page
    QAction* actBZR = nullptr;
    QAction* actXX = nullptr;
    QAction* actPhoto = nullptr;
    QAction* actImport = nullptr;
    QAction* actShowClass = nullptr;
    QAction* actModAll = nullptr;
    // The menus of the three student numbers.
    TXsJbxxNumberActs* NumberActs = nullptr;
    // The photo menu (XsJbxxMPhoto.cpp).
    QAction* actScan = nullptr;
    QAction* actDelZP = nullptr;
    QAction* actPicIn = nullptr;
    QAction* actPicOut = nullptr;
    QAction* actPicView = nullptr;

    // Asks before a number within the class that another pupil of the class holds is stored.
    void WarnOfHeldClassNumber(TClientDataSet& DataSet);
    // "open_xs_jbxx" with the node's school, grade and class kind: the student number at
    // position 4, the class code at 6, A at 11, B at 12, C at 15.
    QByteArray OpenJbxx(int AOp, const QString& AXH, const QString& AValueA, const QString& AValueB,
                        const QString& AValueC, const QString& ABJBH);
    void LoadGradeRights();
    void LoadFieldRights();
    void LoadPhotoRight();
    void MarkStageRequired();
    bool CanEditField(const QString& AGrade, const QString& AField);
    // AKept: edits the caller sets itself.
    void ApplyFieldRights(const QString& AGrade, const QList<QWidget*>& AKept);
    void CheckLearningRecord(TClientDataSet& DataSet);

    void pgcInfoChange();

    // ---- Hooks and actions of the bases
    void DataSetAfterInsert(TClientDataSet& DataSet) override;
    void DataSetBeforePost(TClientDataSet& DataSet) override;
    void MarkRequired() override;
    void UpdatePanelState() override;
    void AfterOpen() override;
    void actInsertExecute() override;
    void actDeleteExecute() override;
    void actCancelExecute() override;

    void actShowPhotoExecute();
    // "照片录入": a picture from the capture dialog becomes the student's photo.
    void actScanExecute();
    void actDelZPExecute();
    void actPicInExecute();
    void actPicOutExecute();
    void actPicViewExecute();
    void actBZRExecute();
    void actXXExecute();
    // "查看本班学生": the roster of the chosen class with its prints.
    void actShowClassExecute();
    // "导入学生": the student import wizard for the chosen class's grade and class type.
    void actImportExecute();
    // "批量修改": chosen fields of the grade's classes in a sheet; the node reloads after a save.
    void actModAllExecute();
    // The record's fields with their labels and check kinds, also at a class node.
    TClientDataSet* StudentFields();
    TClientDataSet RecordLayout;

protected:
    QByteArray OpenRecord(int AOp, const QString& AValue = QString()) override;
    void LoadOtherPage() override;
    void ApplyNodeData() override;
    void HintEmptyIndex() override;
    void RecordLoaded() override
    {
        RestorePhotoTick();
        actShowPhotoExecute();
    }
    // A new pupil is entered with "显示照片" cleared; once he is no longer being entered, the
    // tick the user had comes back.
    void RestorePhotoTick();
    bool m_photoTickSaved = false;
    bool m_photoTickBeforeInsert = true;
    void CloseRecord() override;
    void LeaveNode() override;
    void ApplyEditRights(const QList<QWidget*>& AKept) override { ApplyFieldRights(CurNode.GradeCode, AKept); }
    void SheetChanged() override { pgcInfoChange(); }
    QWidget* RequiredPanel() const override;
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    void BuildBasicTab();
    void BuildHistoryTab();
    void BuildTools();
    void BuildPhotoMenu();
    // The enable rules of the page's actions.
    void AddActionRules();
    bool PhotoBoxEnabled() const;
    void AppendAnswer(TClientDataSet& ACache, const QByteArray& APacket);

    // The record's fields as described, for the required marks before the first packet came.
    TClientDataSet m_layout;
    TDataSource m_layoutSource{&m_layout};
    QString m_markedRequired; // the required fields the edits' captions show
    bool m_requiredMarked = false;
};

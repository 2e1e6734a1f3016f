#pragma once
// The fitness tests' result entry: a class's students of one sex and one test item (index level 3,
// kinds 420 to 422 by the test class), each result checked against the item's format and range
// and scored from the item's standards as it is posted. The third class lists only the students
// who chose the item, added and removed by hand. The school's administrator sets the prescribed
// optional item per grade and sex in a dialog of its own (TPjTncsConfigForm), which also deletes
// a group's stored results (TPjTncsDelForm) so that its choice may change.
#include "core/forms/DialogFrm.h"
#include "evaluation/PjManBaseFrm.h"
#include "protocol/FitnessScoring.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"

#include <QMap>

class QGroupBox;
class QPushButton;
class QRadioButton;
class QTabWidget;

class TPjTncsManForm : public TPjManBaseForm {
    Q_OBJECT
public:
    TPjTncsManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);

    TClientDataSet cdsStandards; // the item's standards for the grade and sex (mode 13)
    TClientDataSet cdsChoices;   // the third class's students who may still take the item (mode 14)
    TClientDataSet cdsImport;    // the physical-health standard results of the class (mode 41)
    TDataSource dsImport{&cdsImport};
    // The hints of a school without classes and of a grade without a prescribed item show until
    // their "下次不再提示" is ticked; both are set again whenever the page is entered.
    bool ShowGradeHint = true;

    QAction* actImport = nullptr;
    QAction* actConfig = nullptr;

    QString ItemCode() const { return m_item; }
    QString SexCode() const { return m_sex; }

    // A result of the current item as a number (minutes'seconds in seconds for a timed item);
    // raises "成绩格式错误！" when it cannot be read.
    double ParseFitnessResult(const QString& AText) const;
    // The format and range check of a result of the current item.
    void ValidateFitnessValue(const QString& AValue);
    // The score and grade of a result from the item's standards of the node's grade and sex.
    void LookupFitnessScore(const QString& AValue, QString& AScore, QString& AGrade);

    void SaveData() override;
    void DataSetBeforePost(TClientDataSet& DataSet) override;
    void actInsertExecute() override;
    void actDeleteExecute() override;
    void actImportExecute();
    void actConfigExecute();

protected:
    void DatumTaken() override;
    std::array<int, 5> IndexLevelsFor() const override;
    void HandedOver() override;
    void LoadNode() override;
    void ApplyNode() override;
    QString NodePanelCaption() const override;

private:
    void ReadItem();
    void BuildTncsDisplay();
    void LoadStandards();

    QString m_item, m_sex;
    protocol::tncs::ItemRule m_rule;
    QString m_unit, m_healthField;
    QString m_standardsKey; // item, grade and sex of the standards loaded
};

// The prescribed optional item of each grade and sex of the school's year: a radio group per
// grade and sex; a group with stored results is disabled until they are deleted.
class TPjTncsConfigForm : public TDialogForm {
    Q_OBJECT
public:
    TPjTncsConfigForm(TClientDataSet& AChoices, TClientDataSet& ATested, const QString& ASchoolCode, const QString& AGradeCode,
                      const QString& ASchoolName, QWidget* parent = nullptr);

    QTabWidget* pgcMain = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnClose = nullptr;
    bool Changed = false; // choices saved or results deleted

    QGroupBox* Group(const QString& AGrade, const QString& ASex) const;
    QRadioButton* Radio(const QString& AItem, const QString& AGrade, const QString& ASex) const;

    void RadioClicked(const QString& AItem, const QString& AGrade, const QString& ASex);
    void btnSaveClick();
    void btnCloseClick();
    void DeleteGroup(const QString& ASex);

protected:
    void reject() override;

private:
    void Save();
    bool Pending() const;
    void UpdateSave();

    TClientDataSet& m_choices;
    QString m_school;
    QMap<QString, QGroupBox*> m_groups;     // grade + sex
    QMap<QString, QRadioButton*> m_radios;  // item + grade + sex
    bool m_closing = false;
};

// The stored prescribed-optional results of one grade and sex, all deleted on "全部删除".
class TPjTncsDelForm : public TDialogForm {
    Q_OBJECT
public:
    TPjTncsDelForm(const QString& ASchoolCode, const QString& AGradeCode, const QString& ASexCode, QWidget* parent = nullptr);

    TClientDataSet cdsResults;
    TDataSource dsResults{&cdsResults};
    TDBGridEhVorendEx* dbgResult = nullptr;
    QAction* actDelete = nullptr; // "确定删除", on the button "全部删除"

    void actDeleteExecute();

private:
    QString m_gradeName;
};

// True when choices were saved or results deleted.
bool ShowTncsConfig(TClientDataSet& AChoices, TClientDataSet& ATested, const QString& ASchoolCode, const QString& AGradeCode,
                    const QString& ASchoolName);
// The deletion dialog's result; ACount the number of results it listed.
int ShowTncsDelete(const QString& ASchoolCode, const QString& AGradeCode, const QString& ASexCode, int& ACount);

// The prescribed optional items the dialog offers, a row per radio button of each sex's group.
struct TTncsChoice {
    const char* Boys;
    const char* BoysCaption;
    const char* Girls;
    const char* GirlsCaption;
};
inline constexpr TTncsChoice kTncsChoices[] = {{"21", "50 米跑", "22", "50 米跑"},
                                               {"23", "100米跑", "24", "100米跑"},
                                               {"25", "立定跳远", "26", "立定跳远"},
                                               {"27", "掷实心球", "28", "掷实心球"},
                                               {"29", "单杠引体向上", "30", "一分钟仰卧起坐"}};

#pragma once
// TPrintBymcConfigForm: the graduation-roll print selection. The user picks a school, a graduation
// year and a stage, ticks the graduated classes and chooses the grades, the students and the order
// the roll lists; opened from a graduation page the class's stage is fixed and its classes of the
// newest year are listed at once.
#include "exchange/PrintGraduatesBaseFrm.h"

class QCheckBox;
class QRadioButton;

class TPrintBymcConfigForm : public TPrintGraduatesBaseForm {
    Q_OBJECT
public:
    TPrintBymcConfigForm(QWidget* Owner, int Kind, const QString& Title, const QString& SchoolCode,
                         const QString& Stage, const QString& Vocational, int NavId, const QString& PresetStage);

    QString PresetStageCode; // empty: the user picks the stage
    TClientDataSet& cdsBJ;
    TClientDataSet cdsMbBJLX;

    QRadioButton *rabXX = nullptr, *rabCZ = nullptr, *rabGZ = nullptr;
    QRadioButton *rabBYCJ = nullptr, *rabQMCJ = nullptr, *rabHKCJ = nullptr, *rabZKCJ = nullptr;
    QRadioButton *rabFS = nullptr, *rabZP = nullptr;
    QRadioButton *rabAll = nullptr, *rabBY = nullptr, *rabJY = nullptr;
    QRadioButton *rabXJFH = nullptr, *RadioButton2 = nullptr;
    QCheckBox* ckbKB = nullptr;

    // The codes of the chosen options, as the print takes them.
    QString StageCode() const;
    QString ScoreSource() const; // "23", "10", "20", "21"
    QString ScoreKind() const;   // "FS", "ZHPJ"
    QString Scope() const;       // "*", "是", "否"
    QString SortOrder() const;   // "XJFH", "BJBH;BNBH"

    void FormShow() override;
    void SchoolChanged() override;
    void PresetStage();
    // The school's graduated classes of the chosen year and stage; none chosen: the list closes.
    void cobXNSelect();
    void actOkExecute() override;
};

// Kind 6 with the caller's title; StagePreset given: that stage fixed, the newest year's classes.
void ShowPrintBymcConfig(int Kind, const QString& Title, const QString& SchoolCode, const QString& Stage,
                         const QString& Vocational, int NavId, const QString& ImeName, const QString& StagePreset);

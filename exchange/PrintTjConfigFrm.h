#pragma once
// TPrintTjConfigForm: prints the documents laid out by school stage (record card, health check
// form, fitness registration card); the user picks the stage whose grades the document covers.
#include "exchange/PrintConfigBaseFrm.h"

class QRadioButton;

class TPrintTjConfigForm : public TPrintConfigBaseForm {
    Q_OBJECT
public:
    TPrintTjConfigForm(QWidget* Owner, int Kind, const QString& Title, const QString& SchoolCode, const QString& Stage,
                       const QString& Vocational, int NavId, const QString& ImeName, const QString& StudentState,
                       const QString& StudentXH, const QString& ClassCode, const QString& ClassName);

    QRadioButton *rabXX = nullptr, *rabCZ = nullptr, *rabGZ = nullptr;
    QRadioButton *rabXX2 = nullptr, *rabCZ2 = nullptr, *rabGZ2 = nullptr;
    QRadioButton *rabXX3 = nullptr, *rabCZ3 = nullptr, *rabGZ3 = nullptr;

    // "1" 小学, "2" 初中, "3" 高中 on the active page.
    QString SelectedStage() const;
    void AfterQuery() override;
    void actOkExecute() override;

private:
    void PageStages(QRadioButton*& xx, QRadioButton*& cz, QRadioButton*& gz) const;
};

void ShowPrintTjConfig(int Kind, const QString& Title, const QString& SchoolCode, const QString& Stage,
                       const QString& Vocational, int NavId, const QString& ImeName, const QString& StudentState,
                       const QString& StudentXH, const QString& ClassCode, const QString& ClassName);

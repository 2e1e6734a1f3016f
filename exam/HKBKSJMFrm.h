#pragma once
// THKBKSJManForm ("补考试卷预定"): the school's make-up paper orders, one row per subject with
// make-up candidates: the school's orders page over the make-up procedure, without answer
// cards, saved only within the make-up period.
#include "exam/HKSjYdMFrm.h"

class THKBKSJManForm : public THKSjYdManForm {
    Q_OBJECT
public:
    THKBKSJManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);

    void LoadData(const TNaviNode* ANode) override;
    // Outside the period nothing typed can be saved: another school reloads without the question.
    void NodeChanged(const TNaviNode* ANode, int AParam) override;

protected:
    bool ReadPeriod() override;
    QByteArray OpenOrders(int AOp, const QString& ASchool) override;
    int CountsOp() const override;
    QString PrintTitle() const override { return QStringLiteral("补考试卷预定表"); }
};

namespace hkbk {
// The make-up orders' fields and panel edits, the school's or the county's: those of the first
// exam's orders without answer cards and grade.
std::vector<teqa::FieldDesc> MakeupOrderFields(bool ACounty);
std::vector<teqa::EditDesc> MakeupOrderEdits(bool ACounty);
// The extras' captions name their units ("信息技术保密狗(个)"), longer than the room left of their
// edits: each such label takes two lines within that room instead of running over the panel's
// edge or the edit before it.
void FitOrderLabels(THKSjYdBaseForm& APage, bool ACounty);
} // namespace hkbk

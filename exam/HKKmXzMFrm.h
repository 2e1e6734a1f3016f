#pragma once
// THKKmXzManForm ("第三步:选择报考科目"): the subjects each senior grade takes in this exam, one
// tick box per grade and subject, of which the term's two groups can be ticked (上: 高二's first
// group and 高三; 下: 高一 and 高二's second group). Saving stores one subject row per grade and
// subject (自选综合: one per category), registers the grade's candidates for each ticked subject
// and deletes the rows of the unticked ones, which takes back their registrations.
#include "exam/HKStepFrm.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"

#include <array>

class QAction;
class QCheckBox;
class QLabel;

class THKKmXzManForm : public THKStepForm {
    Q_OBJECT
public:
    THKKmXzManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);

    // The tick boxes' groups, in the order they are saved within a term.
    enum TGroup { gGrade1, gFirst, gSecond, gGrade3 };
    struct TChoiceSlot {
        const char* Text; // subject code ";" grade code
        TGroup Group;
        const char* Caption;
    };
    static const std::array<TChoiceSlot, 16> ChoiceSlots;

    TClientDataSet cdsChoices; // the school's subject rows of the term
    TDataSource dsChoices;
    TClientDataSet cdsEarlier; // what the current 高二 took in 高一
    std::array<QCheckBox*, 16> Boxes{};
    QLabel* lblNotice = nullptr;
    QAction* actReturn = nullptr;
    bool StoredBefore = false; // the school had chosen before this load

    void UpdatePanelState() override {}
    void actSaveExecute() override;

    // The term's two groups enabled and unticked, the other two disabled.
    void EnableTermGroups();
    void LoadChoices();
    void MarkEarlierChoices();
    // The choices a term 下 may not save; raises the first that fails.
    void CheckChoices();
    // Writes the group's ticks into the stored choices; the ordinary subjects ticked go into
    // ARegister (subject, grade), whose candidates are registered once the choices are saved.
    void ApplyGroup(TGroup AGroup, QList<QPair<QString, QString>>& ARegister);
    void UpsertChoice(int ASlot, const QString& ACategory);

protected:
    void DatumTaken() override;
    void LoadNode() override;
    void CloseStepData() override;

private:
    static QString SlotSubject(int ASlot);
    static QString SlotGrade(int ASlot);
    QList<TGroup> TermGroups() const;
    QByteArray OpenChoices(int AOp, const QString& AKey = QString(), const QString& AExtra = QString());
};

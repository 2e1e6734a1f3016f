#pragma once
// TPjManBaseForm: the evaluation entry page every item and domain total is built on. It shows one
// row per student of the class chosen in the index tree, built from the result sets of the
// domain's procedure (the students, the records shown beside the level, the evaluation rows), and
// saves by merging the display into the evaluation rows: the class's A and E limit first, then
// each level checked by the server, then one change set. A page is a description (PjFormDesc)
// plus the rules of its own item.
#include "evaluation/PjData.h"
#include "shell/ManBase3Frm.h"
#include "shell/PageDesc.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QAction;
class QLabel;

namespace PjForms {

// What a result set of the domain procedure fills.
enum class Use {
    Rows,        // the students: one display row each
    Evaluations, // the evaluation rows the save merges into (the upload dataset)
    Columns,     // display columns copied by XH
    Detail,      // the read-only detail grid under the display
    Criteria,    // the criteria rows of 音乐鉴赏
};

struct ResultSet {
    int Mode;
    const char* Label; // the progress text's "正在获取%s的%s信息..."
    Use Role;
    // Columns: (the set's field, the display's field).
    std::vector<std::pair<const char*, const char*>> Copy = {};
    const char* Item = nullptr; // the item sent; nullptr: the page's own
};

// One column of the batch dialog: its field, the level set offered and the label (nullptr: the
// page's BatchLabel, as a rule its title followed by "等第"; "": the title alone).
struct BatchColumn {
    const char* Field;
    const char* LevelSet = "17";
    const char* Label = nullptr;
    const char* CodeTable = "MB_JFDJ";
};

struct DetailDesc {
    const char* Caption;          // the panel's caption, followed by "(student)" for the current row
    const char* Title = nullptr;  // the caption before any row is current; nullptr: Caption
    std::vector<teqa::ColumnDesc> Columns = {};
    const char* CountField = nullptr; // the display's count of the student's detail rows
    const char* CountUnit = nullptr;  // "次", "条": "%d次", else "无"; nullptr: the bare number
};

// The students' own and their classmates' evaluations, shown in DD_ZP and DD_HP; item: as in
// ResultSet.
ResultSet selfEvaluations(int mode, const char* item = nullptr);
ResultSet peerEvaluations(int mode, const char* item = nullptr);
// The modes of the sets a domain procedure answers for each of its pages.
struct DomainSets {
    int Students;
    int Self;
    int Peer;
    int Evaluations;
};
// The sets in the order a page loads them: the students, the page's own sets, the self and peer
// evaluations, then last (empty: the evaluation rows).
std::vector<ResultSet> pageSets(const DomainSets& modes, std::vector<ResultSet> own, std::vector<ResultSet> last = {});
// The awards of the student shown under the combining pages.
const std::vector<teqa::ColumnDesc>& awardColumns();
// The awards' detail panel, counted in HJQK; title: the caption before any row is current.
DetailDesc awardsDetail(const char* title = nullptr);
// The columns every page ends with: the review flag, the term and the stamps.
std::vector<teqa::ColumnDesc> withStamps(std::vector<teqa::ColumnDesc> own, bool changedFirst = false);

struct FormDesc {
    teqa::PageDesc Page; // the display dataset's fields and grid, the table saved, the index levels
    const protocol::Procedure* Proc;
    char Domain; // '1' arts, '2' sports and health, '3' labour, '4' inquiry: the check procedure and its values
    std::vector<ResultSet> Sets;
    int ProgressMax;
    std::vector<const char*> Editable = {"JFDJSM", "BZ"}; // the grid's entry columns
    std::vector<const char*> Shown = {};  // the evaluation rows' fields shown in the display
    // The display's fields merged into the evaluation rows.
    std::vector<const char*> Merged = {"XH", "JFDJSM", "BZ", "XGR", "XGRQ", "BS", "ISSEND"};
    std::vector<BatchColumn> Batch = {};
    bool Limits = true;           // the class's A and E maxima checked before a save
    bool ItemCoded = true;        // the evaluation rows carry the item (PJFLGZM)
    std::vector<const char*> LevelFields = {"JFDJSM"}; // all cleared: the row goes on save
    const char* Derive = nullptr; // the automatic-level action's caption; nullptr: none
    const char* DeriveHint = "按照标准自动生成等第";
    const char* InitHint = "批量设置"; // the batch action's hint
    const char* Stats = "查看等第比例";
    const char* StatsCaption = "%1评价结果统计(%2)";
    std::optional<DetailDesc> Detail = std::nullopt;
    const char* ItemKind = nullptr; // sports and health: the kind (YDJKM) its rows are kept by
    const char* NoClass = nullptr;  // the no-class hint of a school node; nullptr: the general one
};

// The display fields every page has: the student, the level and remark, the stamps and flags.
std::vector<teqa::FieldDesc> displayFields(std::vector<teqa::FieldDesc> own);
// The evaluation rows' fields shown in the display, who entered them and when among them: every
// page shows those columns, so none leaves them empty until a save.
std::vector<const char*> shownFields();

} // namespace PjForms

class TPjManBaseForm : public TManBase3Form {
    Q_OBJECT
public:
    TPjManBaseForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet, const PjForms::FormDesc& ADesc);
    ~TPjManBaseForm() override;

    TPjData PjData;
    TClientDataSet& cdsDisplay;    // one row per student
    TClientDataSet cdsStudents;    // the class's students, also the batch dialog's list
    TClientDataSet cdsEvaluations; // the evaluation rows: the upload dataset
    TClientDataSet cdsDetail;      // the detail grid's rows
    TClientDataSet cdsCriteria;    // the criteria rows (音乐鉴赏)
    TClientDataSet cdsAnswer;      // the automatic levels' answers
    TDataSource dsDetail{&cdsDetail};
    TDBGridEhVorendEx* dbgDetail = nullptr;
    QLabel* lblDetail = nullptr;
    // The no-class hint shows until its "下次不再提示" is ticked.
    bool ShowClassHint = true;

    QAction* actReturn = nullptr;
    QAction* actInit = nullptr;
    QAction* actZdsc = nullptr;
    QAction* actBL = nullptr;
    QAction* actXsInfo = nullptr;

    const PjForms::FormDesc& Form() const { return m_form; }

    void AfterOpen() override;
    QString CaptionFor() const override { return PjData.Title; }
    void SaveData() override;
    void DataSetAfterInsert(TClientDataSet& DataSet) override;
    void DataSetBeforePost(TClientDataSet& DataSet) override;
    void ShowDataSetState(TClientDataSet* DataSet) override;

    void actInitExecute();
    void actZdscExecute();
    void actBLExecute();
    void actXsInfoExecute();

protected:
    void DatumTaken() override;
    // The columns of the item handed over: its levels, their title, the detail's columns.
    void HandedOver() override;
    void LoadNode() override;
    void ApplyNode() override;
    QString NodePanelCaption() const override;

    // The item a result set is loaded for.
    virtual QString SetItem(const PjForms::ResultSet& ASet) const;
    // The batch dialog's label of a column without its own.
    virtual QString BatchLabel() const;
    // The batch dialog's caption: as a rule the title followed by "批量设置".
    virtual QString BatchCaption() const;
    // The display built, before its changes are merged away (the criteria flags).
    virtual void DisplayBuilt() {}
    // The rows of the last load's set of that mode that fills columns (one the page reads itself
    // when its display is built); nullptr when the last load had none.
    TClientDataSet* LoadedSet(int AMode) const;
    // Written before the evaluation rows (the criteria rows).
    virtual void SaveBefore() {}
    // The grid's title of the level column.
    virtual QString LevelTitle() const { return QString(); }
    // The detail grid's columns for the page's item.
    virtual std::vector<teqa::ColumnDesc> DetailColumns() const;
    // Runs a save of the display: its open edit posted, the grids off and the display unhooked
    // meanwhile, then back on its row; it counts as saved only when ASave returns.
    void RunSave(const std::function<void()>& ASave);

private:
    void BuildDisplay();
    void PrepareUpload();
    void CopyByXh(TClientDataSet& ASource, const std::vector<std::pair<const char*, const char*>>& AFields);
    void CountDetail();
    void FilterDetail();
    TClientDataSet* SetData(const PjForms::ResultSet& ASet);
    QString GradeName() const;

    const PjForms::FormDesc& m_form;
    // The column sets of the last load, each with what it fills.
    std::vector<std::pair<const PjForms::ResultSet*, std::unique_ptr<TClientDataSet>>> m_columnSets;
    std::vector<std::unique_ptr<TClientDataSet>> m_codes;
    bool m_followDetail = true;
};

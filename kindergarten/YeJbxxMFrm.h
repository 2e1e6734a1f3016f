#pragma once
// TYeJbxxManForm: a kindergarten's register of its children. The index tree selects a class or a
// child; the first tab shows and edits the chosen child, the second the whole class. A new child
// gets its numbers from the server when it is first saved. The entry follows the student
// register's without its rights, photo and learning history.
#include "exchange/JbxxManBaseFrm.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"

class TDBGridEhVorendEx;

class TYeJbxxManForm : public TJbxxManBaseForm {
    Q_OBJECT
public:
    TYeJbxxManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);

    TClientDataSet& cdsYeJBXX;
    TDataSource& dsYeJBXX;
    TClientDataSet cdsClass;
    TDataSource dsClass{&cdsClass};

    QWidget* tabClass = nullptr;
    TDBGridEhVorendEx* dbgClass = nullptr;

    // "open_ye_jbxx" for the node: the child's number at 4, the operation value at 10.
    QByteArray OpenYeJbxx(int AOp, const QString& AXH, const QString& AValue = QString());

    void DataSetAfterInsert(TClientDataSet& DataSet) override;
    void DataSetBeforePost(TClientDataSet& DataSet) override;
    void MarkRequired() override;
    void SaveData() override;
    void AfterOpen() override;
    void actDeleteExecute() override;

protected:
    QByteArray OpenRecord(int AOp, const QString& AValue = QString()) override;
    void LoadOtherPage() override;
    void ApplyNodeData() override;
    void HintEmptyIndex() override;
    void LeaveNode() override;
    // No rights: the record may be edited at its own node.
    bool RecordEditable() override;
    void SheetChanged() override;
    QWidget* RequiredPanel() const override;
};

#pragma once
// TDBGridEhStyleSetForm: the grid style dialog. Every control changes the grid at once. The result
// is the caption: "OK" after "确定", "DEFAULT" after "取消" when "缺省设置" was used in the dialog,
// else "CANCEL"; closing by the window's close box leaves the caption as it was.
#include <QDialog>

class QCheckBox;
class QPushButton;
class QSpinBox;
class QTabWidget;
class TDBGridEh;

class TDBGridEhStyleSetForm : public QDialog {
    Q_OBJECT
public:
    explicit TDBGridEhStyleSetForm(QWidget* parent = nullptr);

    // The grid to change and the index of its current column (the column buttons act on it).
    void SetGrid(TDBGridEh* grid, int columnIndex);
    bool DefaultUsed() const { return m_defaultUsed; }

    QTabWidget* PageControl;
    QSpinBox* SpinEditRowHeight;
    QCheckBox* CB_dgRowLines;
    QCheckBox* CB_dgColLines;
    QCheckBox* CB_dgIndicator;
    QCheckBox* CB_Flat;
    QCheckBox* CB_dghFixed3D;
    QPushButton* ButtonTableTitleFont;
    QPushButton* ButtonTableFont;
    QPushButton* ButtonTableBackColor;
    QPushButton* ButtonTableBorderColor;
    QPushButton* ButtonTableTitleBackColor;
    QPushButton* BitBtn1; // title font of the current column
    QPushButton* BitBtn2; // cell font of the current column
    QPushButton* ButtonCellBackColor;
    QPushButton* ButtonCellTitleBackColor;
    QPushButton* ButtonOK;
    QPushButton* ButtonCancel;
    QPushButton* ButtonDefault;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void MirrorGrid();
    void SetDefaults();

    TDBGridEh* m_grid = nullptr;
    int m_column = -1;
    bool m_defaultUsed = false;
};

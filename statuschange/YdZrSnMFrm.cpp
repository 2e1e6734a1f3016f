/*
 * Runs the inherited receiving-side page in province mode and adds the source county's edit.
 */
#include "statuschange/YdZrSnMFrm.h"

TYdZrSnManForm::TYdZrSnManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TYdZrXqnManForm(AControlForm, AIndex, ASheet, true)
{
    cdbeZWSX = AddEdit("cdbeZWSX", "YSXMLook", "*来源县区", 2, 1);
}

TYdZrSnManForm::~TYdZrSnManForm() = default;

#pragma once
// "打印中心" (TPrintSelectForm, 902): one link per printable document of the student record, each
// opening its document's print choice for the signed-in user's school under the link's caption.
namespace teqa {
struct SelectorDesc;
}

extern const teqa::SelectorDesc kPrintCentreSelector;

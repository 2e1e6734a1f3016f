#pragma once
// The function the navigator opened: calls to another county's server that name no function of
// their own (a status change's, an approval's) serve it, and the tickets for them name it.
namespace teqa {

void setOpenFunction(int function);
int openFunction();

} // namespace teqa

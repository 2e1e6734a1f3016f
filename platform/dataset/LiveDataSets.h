#pragma once
// How many client datasets exist right now: a page that is closed and deleted leaves none of
// its own behind, so a count that grows with every open shows memory the client never frees.
int LiveClientDataSets();

#pragma once
// The bulk creation of a class's web accounts.
#include <QString>

// Length characters, each drawn independently and uniformly from the 62 digits and ASCII letters
// with the system's cryptographic random source; 0 or less gives "".
QString RandomPassword(int Length);

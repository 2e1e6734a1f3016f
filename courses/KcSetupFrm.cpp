#include "courses/KcSetupFrm.h"


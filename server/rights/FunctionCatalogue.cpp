#include "Rights.h"

#include "physics/physis_sys.h"

PhysisSys physis_sys;

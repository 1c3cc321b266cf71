#include "data/recruit_res.h"

RecruitRes recruit_res;

/*
 * Provides the single definition of the global recruit_res object.
 */
#include "items/recruit_res.h"

RecruitRes recruit_res;

/*
 * Provides the storage for the global `talk_res`, default-constructed at startup.
 */
#include "ai/talk_res.h"

TalkRes talk_res;

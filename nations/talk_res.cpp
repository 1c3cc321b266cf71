#include "nations/talk_res.h"

TalkRes talk_res;

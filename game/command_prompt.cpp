#include "game/command_prompt.h"

CommandPrompt command_prompt;

/*
 * Holds the storage for the global screen object declared extern.
 */
#include "screens/message_log_interface.h"

MessageLogInterface message_log_interface;

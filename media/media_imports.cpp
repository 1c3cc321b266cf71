/*
 * Defines the one import table that the media code shares.
 */
#include "media/media_imports.h"

MediaImports media_imports;

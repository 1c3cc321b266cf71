/*
 * Holds the definition of the global news array, built without arguments.
 */
#include "ai/news_array.h"

NewsArray news_array;

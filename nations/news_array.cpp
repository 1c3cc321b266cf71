#include "nations/news_array.h"

NewsArray news_array;
